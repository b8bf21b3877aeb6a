#pragma once
// CScpiErrorQueue: the SCPI error queue of one manager. Adding an error lets
// the observers filter it, sets the event-status bit of its class and the
// status-byte bit of a non-empty queue, keeps the queue at its size (the
// oldest entries stay, the last becomes -350 "Queue overflow") and tells the
// observers. Texts are looked up by the caller (CScpiErrorManagement).
//
// The observer filter and the error trace are told the client whose message
// reported the error, an argument of Add: the queue asks nobody who it is.
//
// Threading: thread-safe. m_lock guards m_aEntries and both sizes. The
// observer filter runs before the lock is taken; the status updates and the
// added/removed signals run with it held, so the queue lock comes before
// every status-register lock and the observer list's lock.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "QvCritSection.h"
#include "QvInterfacePtr.h"
#include "QvScpiChannelInterfaces.h"
#include "QvUuid.h"

namespace QvOrvane {

class IErrorManagementContext;
class IStatusConditionBit;

struct SScpiErrorEntry {
    int16_t m_iCode = 0;
    std::string m_sText;
    std::string m_sInfo;  // trimmed, as an error detail with quotes doubled, at most the info length
    QvUuid m_Identifier = QvNullUuid;
    std::string m_sExtra;

    // code,"text" or code,"text;info"
    std::string ResponseForm() const;
};

class CScpiErrorQueue {
public:
    static constexpr uint64_t s_iMinSize = 5;
    static constexpr uint64_t s_iMinLength = 30;

    // Sizes below the minimums are reported and raised. The owner must
    // outlive the queue.
    CScpiErrorQueue(IErrorManagementContext* pOwner, uint64_t queueSize, uint64_t infoLength);
    // The status part the bits go to (null: none); set once, before the
    // first error, and outlives the queue.
    void Connect(IStatusConditionBit* pStatus) { m_pStatus = pStatus; }
    virtual ~CScpiErrorQueue() = default;
    CScpiErrorQueue(const CScpiErrorQueue&) = delete;
    CScpiErrorQueue& operator=(const CScpiErrorQueue&) = delete;

    // Code 0 does nothing; null texts count as empty. With bKeepCodeOnOverflow
    // a full queue drops its newest entry and keeps this code; with
    // bAppendAtBack false the entry goes to the front. The client is the one
    // whose message reported it (null: none); the caller holds it.
    void Add(IQVScpiChannel* pClient, int16_t code, const char* pText, const char* pInfo, bool bNotify,
             const QvUuid& identifier, const char* pExtra, bool bKeepCodeOnOverflow, bool bAppendAtBack);
    // The front entry; code 0 "No error" when the queue is empty.
    void Pop(SScpiErrorEntry& entry);
    void Clear();
    uint64_t Count();
    // A copy of the entries, oldest first.
    std::vector<SScpiErrorEntry> GetEntries();
    void SetQueueSize(uint64_t size);
    uint64_t GetQueueSize();
    void SetDevDepInfoSize(uint64_t length);
    uint64_t GetDevDepInfoSize();
    // True when an entry is -200 with the info "Instrument locked".
    bool HasInstrumentLockedError();

    // The info text as the queue stores it: the error detail of the trimmed
    // text (QvScpiErrorDetail.h) with quotes doubled, at most maxLength bytes.
    static std::string StoredInfo(const std::string& trimmed, uint64_t maxLength);
    // The info without trailing control characters (bytes below 0x20 and 0x7F).
    static std::string TrimmedInfo(const char* pInfo);
    // The event-status bit of an error class.
    static uint32_t EventStatusBit(int16_t code);

private:
    // The error-queue bit of the status byte, set or cleared. Caller holds m_lock.
    void UpdateStatusByteBit(bool bSet) QV_REQUIRES(m_lock);

    IErrorManagementContext* m_pOwner;
    IStatusConditionBit* m_pStatus = nullptr;
    CCritSection m_lock;
    std::deque<SScpiErrorEntry> m_aEntries QV_GUARDED_BY(m_lock);  // oldest first
    uint64_t m_iScpiQueueSize QV_GUARDED_BY(m_lock);
    uint64_t m_iDevDepInfoSize QV_GUARDED_BY(m_lock);
};

}  // namespace QvOrvane
