#pragma once
// CScpiErrorManagement: the error part of an SCPI manager (IQVScpiErrorManagement,
// -911) over its CScpiErrorQueue. Adding an error looks its text up (the
// device manager's registered texts first, then the built-in table); a code
// that neither knows becomes -300 "Device specific error" (-399..-300 and
// positive codes) or -200 "Execution error". The SYSTem:ERRor replies are
// written into the manager's output buffer as one response message unit.
//
// The IQVInterfaceBase slots belong to the manager that owns this part.
// Threading: thread-safe; see CScpiErrorQueue for the lock order. The
// lock-wait switch is an atomic.

#include <atomic>
#include <cstdint>
#include <string>

#include "QvScpiErrorManagementContext.h"
#include "QvScpiErrorQueue.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiTurn;
class IResponseUnitWriter;
class IStatusConditionBit;

// Where the other parts report an SCPI error; its text is looked up.
class IScpiErrorSink {
public:
    virtual void AddError(int16_t code, const char* pInfo) = 0;

protected:
    ~IScpiErrorSink() = default;
};

// The error queue emptied (*CLS).
class IErrorQueueClearing {
public:
    virtual void ClearErrorQueue() = 0;

protected:
    ~IErrorQueueClearing() = default;
};

// What the input thread (CScpiManager) does with the error queue: its own
// and its events' errors added, the queue emptied when the thread stops and
// after the last connection closed, and the info length the fallback parser
// cuts an unknown command's text at. Any thread.
class IErrorQueueControl {
public:
    virtual void AddError(int16_t code, const char* pInfo) = 0;
    virtual void ClearErrorQueue() = 0;
    virtual void GetQueueSizes(uint64_t* pQueueSize, uint64_t* pInfoLength) = 0;
    // An error of the client's message (null: of none).
    virtual void AddClientError(IQVScpiChannel* pClient, int16_t code, const char* pInfo) = 0;

protected:
    ~IErrorQueueControl() = default;
};

class CScpiErrorManagement : public IQVScpiErrorManagement,
                             public IScpiErrorSink,
                             public IErrorQueueClearing,
                             public IErrorQueueControl {
public:
    // The context must outlive this part.
    CScpiErrorManagement(IErrorManagementContext* pContext, uint64_t queueSize, uint64_t infoLength);
    virtual ~CScpiErrorManagement() = default;

    // The status part the queue sets its bits in, the output buffer the
    // SYSTem:ERRor replies go to and the turn whose client an error added
    // through IQVScpiErrorManagement is of; null: none. Connected once,
    // before the first error; all must outlive this part.
    void Connect(IStatusConditionBit* pStatus, IResponseUnitWriter* pOutput, const CScpiTurn* pTurn = nullptr);

    void AddError(int16_t code, const char* pInfo) override;
    void AddErrorNoNotify(int16_t code, const char* pInfo) override;
    void GetNextError(int16_t* pCode, Text& text) override;
    void ClearErrorQueue() override;
    uint64_t GetErrorCount() override;
    int32_t WriteErrorResponse(bool bCodesOnly, bool bAll) override;
    void AddErrorEx(int16_t code, const char* pInfo, const QvUuid& identifier, const char* pExtra) override;
    void GetNextErrorEx(int16_t* pCode, Text& text, QvUuid& identifier, Text& extra) override;
    void GetQueueSizes(uint64_t* pQueueSize, uint64_t* pInfoLength) override;
    void AddClientError(IQVScpiChannel* pClient, int16_t code, const char* pInfo) override;
    void SetQueueSizes(uint64_t queueSize, uint64_t infoLength) override;
    bool IsLockWaitAllowed() override;
    void SetLockWaitAllowed(bool bAllowed) override;
    const std::atomic<bool>* GetLockWaitWord() override { return &m_bLockWaitAllowed; }

    // -310 "Critical system error" at the front; a full queue drops its newest
    // entry instead of ending with -350.
    void AddCriticalSystemError();

    CScpiErrorQueue& GetQueue() { return m_Queue; }

private:
    void AddLookedUp(IQVScpiChannel* pClient, int16_t code, const char* pInfo, bool bNotify, const QvUuid& identifier,
                     const char* pExtra);
    // The client of the running turn, held for the report.
    CInterfacePtr<IQVScpiChannel> TurnClient() const;

    IErrorManagementContext* m_pContext;
    const CScpiTurn* m_pTurn = nullptr;
    IResponseUnitWriter* m_pOutput = nullptr;
    CScpiErrorQueue m_Queue;
    std::atomic<bool> m_bLockWaitAllowed{true};
};

}  // namespace QvOrvane
