#pragma once
// CScpiInputBuffer: the part of an SCPI manager through which the parsers
// read the bytes received on the turn's channel. The bytes, END, the header
// path and the expansion count are the input of the session whose turn runs
// (SSessionInput of the turn, CScpiTurn), so that every connection keeps its
// own between its turns. Parsers read
// at offsets from the first unconsumed byte; bytes not there yet are fetched
// from the channel while the reader waits, and the priority events that the
// input thread must see are handled on the way (a device clear ends a waiting
// read with QvScpiInput_DeviceClear, a connection close or channel change with
// _Closed, a stop with _Stopping). It also keeps the END flag, the header path
// of the parsers, the macro-expansion count and the optional input trace file.
//
// Macro expansions are counted for as long as inserted bytes are held: the
// count (and the refusal already reported) end when everything up to the end
// of the last insertion has been consumed. A channel hands over whole
// messages, each read up to its end (END, its NL, or the zero-byte stand-in
// of a message the channel cut at the limit and dropped), and the buffer holds
// no byte past that end. A message without line feed or END is held only up
// to the read limit and one byte for its terminator. A message is too long
// when its channel cut it, or when a reader passes the read limit inside it;
// the input thread then drops what is left of it, to its end, before the next
// one (SkipOverlongMessage). The input trace file gets every byte the channel
// hands over, and a line feed after each END.
//
// The buffer reads the turn's session and channel from the turn it is given,
// and asks the parts it is connected to for the remote path, to post input it
// holds or inserts and (the input thread) to handle the priority events and
// wait for channel events; its context (the manager) sends the input trace
// notice. All belong to the manager, which must outlive the buffer.
//
// Threading: only the input thread reads, discards and inserts; the turn's
// input (data, fill level, END, pending bytes, paths) is not locked.
// m_TraceLock guards only the trace file fields, which another thread may set
// (the input thread looks at m_bTraceSeen first).

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QvCritSection.h"
#include "QvInterfacePtr.h"
#include "QvObjectData.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiTurn.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiTurnClient.h"

namespace QvOrvane {

class IInputEventPump;
class IPriorityEventSink;
class IScpiRemotePath;

// What the input buffer asks of its manager: the input trace notice, sent
// only while the input trace switch is on. Called on the input thread only.
class IInputBufferContext {
public:
    virtual void TraceInput(bool bEnd, const char* pBytes, uint64_t count) = 0;

protected:
    ~IInputBufferContext() = default;
};

// Whether the client has begun its next message, for the output buffer's
// query-interrupted detection.
class IInputMessageState {
public:
    // Whether an expansion was inserted since the current message began.
    virtual bool MessageHadExpansion() const = 0;
    // Whether a byte above 0x20 waits: a new program message has begun.
    virtual bool HoldsProgramData() const = 0;

protected:
    ~IInputMessageState() = default;
};

// What the device clear does to the input: the unread bytes go and the
// header path starts again.
class IInputDeviceClear {
public:
    virtual void Discard(uint64_t count, uint8_t bClearEnd) = 0;
    virtual void SetHeaderPath(uint64_t lengthPlusOne, const char* pText) = 0;

protected:
    ~IInputDeviceClear() = default;
};

// What the input thread (CScpiManager) does to the input beside the reads,
// discards and header paths of the parsers it hands the buffer to
// (IQVScpiInputBuffer): the ends of messages, and the fallback parser's
// access to the two header paths. Input thread only.
class IInputBufferControl {
public:
    // True when the message is too long: its channel cut it, or a read was
    // asked beyond the read limit while it goes on. Its rest, to its end, is
    // then dropped and the flag cleared.
    virtual bool SkipOverlongMessage() = 0;
    // The message being read is too long (SkipOverlongMessage would drop it).
    virtual bool IsOverlong() const = 0;
    // The input thread ends a message: no expansion counts for the next one.
    virtual void EndOfMessage() = 0;
    // The turn's channel is read once: the input event that brought the
    // turn was taken by the input thread. A read result (negative: closed).
    virtual int32_t FetchTurnInput() = 0;
    virtual const std::string& GetHeaderPathText() const = 0;
    virtual void SetHeaderPathOnly(const std::string& path) = 0;
    virtual void RestoreHeaderPathFromUnitStart() = 0;

protected:
    ~IInputBufferControl() = default;
};

class CScpiInputBuffer : public IQVScpiInputBuffer,
                         public IInputDeviceClear,
                         public IInputMessageState,
                         public IInputBufferControl,
                         public IScpiTurnClient,
                         public CObjectDataReference {
public:
    // Reads begin below this offset.
    static constexpr uint64_t MAX_INPUT_BUFFER_SIZE = 0x100000;
    // Room for a message that reaches the read limit, its terminator and an
    // inserted separator.
    static constexpr uint64_t kArraySize = 0x101000;
    static constexpr uint64_t kDiscardAll = ~uint64_t{0};

    explicit CScpiInputBuffer(IInputBufferContext* pContext);

    // The turn whose session's input is read (from its channel), the remote
    // path of the I/O trace hook, the queue the input is posted to and the
    // input thread that handles the events while a read waits; connected
    // once by the manager, before the first read.
    void Connect(CScpiTurn& turn, IScpiRemotePath& identity, IPriorityEventSink& events, IInputEventPump& inputThread);

    // IQVScpiInputBuffer
    int32_t Read(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead) override;
    int32_t GetPointer(uint64_t offset, uint64_t count, const char** ppData, uint64_t* pRead,
                       uint8_t* pEndOfMessage) override;
    void Discard(uint64_t count, uint8_t bClearEnd) override;
    void ClearEnd() override;
    uint64_t GetMaxSize() override { return MAX_INPUT_BUFFER_SIZE; }
    uint64_t GetFillLevel() override { return In().m_iFill; }
    int32_t ReadLine(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead, uint8_t* pEndOfMessage,
                     uint8_t* pReset) override;
    bool Insert(uint64_t offset, const char* pData, uint64_t length) override;
    int32_t ReadTimeout(uint64_t offset, uint64_t count, uint32_t timeoutMs, char* pDestination,
                        uint64_t* pRead) override;
    void SetHeaderPath(uint64_t lengthPlusOne, const char* pText) override;
    void GetHeaderPath(uint64_t* pLengthPlusOne, const char** ppText) override;

    // Stores the stop event and allocates the data; called once by the manager.
    void SetStopEvent(CQvEvent* pStopEvent);
    // Creates or truncates the file when on; false (and off) when it cannot be
    // opened.
    bool SetInputTraceFile(bool bOn, const std::string& fileName);
    // Turns a channel event code into a read result (1 fetches from the
    // channel).
    int32_t ProcessChannelEvent(uint32_t code);

    // IInputBufferControl; final, so that the buffer's own calls stay direct.
    // The fallback parser's access to the two paths.
    const std::string& GetHeaderPathText() const final { return In().m_sHeaderPath; }
    void SetHeaderPathOnly(const std::string& path) final { In().m_sHeaderPath = path; }
    void RestoreHeaderPathFromUnitStart() final;

    uint64_t GetExpansionCount() const { return In().m_iExpansionCount; }
    // The bytes inserted by the expansions counted.
    uint64_t GetExpandedBytes() const { return In().m_iExpandedBytes; }
    void AddExpansion(uint64_t bytes = 0);
    // True only for the first refusal while the expansions are counted.
    bool NoteExpansionRefused();
    bool MessageHadExpansion() const override { return In().m_bMessageExpanded; }
    void EndOfMessage() final { In().m_bMessageExpanded = false; }
    int32_t FetchTurnInput() final { return ReadFromChannel(); }
    // IScpiTurnClient: the client of the turn whose input this is, for the
    // commands of the parsers handed the buffer.
    IQVScpiChannel* TurnClient() const final { return m_pTurn->Channel(); }
    bool SkipOverlongMessage() final;
    bool IsOverlong() const final { return In().m_bOverlong; }
    bool IsEndSet() const { return In().m_bEnd; }
    bool HoldsProgramData() const override;

protected:
    ~CScpiInputBuffer() override;

private:
    IInputBufferContext* m_pContext;  // the manager
    CScpiTurn* m_pTurn = nullptr;
    IScpiRemotePath* m_pIdentity = nullptr;
    IPriorityEventSink* m_pEvents = nullptr;
    IInputEventPump* m_pInputThread = nullptr;
    int32_t ReadInternal(uint64_t offset, uint64_t count, char* pDestination, const char** ppData, bool bStopAtLineFeed,
                         uint32_t timeoutMs, uint64_t* pRead, uint8_t* pEnd);
    int32_t ReadFromChannel();
    void PrependPending(const char* pBytes, uint64_t count);
    // Removes count bytes (at most fill) from the front of data.
    void DropFront(uint64_t count);
    // Drops the held bytes of the message being read and the rest of it from
    // the channel, through its end.
    void DropRestOfMessage();
    void ResetExpansions();
    // Whether a line feed is held; the bytes known to hold none are not
    // scanned again.
    bool HoldsLineEnd();
    void TraceReceived(const char* pBytes, uint64_t count, bool bEnd);

    // The held bytes begin at m_iHead; appends and inserts move them to the
    // front of the array first (Compact).
    char* Data() const { return In().m_pData.get() + In().m_iHead; }
    void Compact();

    // The input of the session whose turn runs (none between turns).
    SSessionInput& In() const { return m_pTurn->Input(); }
    CQvEvent* m_pStopEvent = nullptr;
    CCritSection m_TraceLock;
    bool m_bTraceOn QV_GUARDED_BY(m_TraceLock) = false;
    std::string m_sTraceFileName QV_GUARDED_BY(m_TraceLock);
    // m_bTraceOn, stored with it: a message with the trace off takes no lock.
    std::atomic<bool> m_bTraceSeen{false};
};

}  // namespace QvOrvane
