#pragma once
// CScpiOutputBuffer: the part of an SCPI manager that collects the response of
// a program message and sends it to the turn's channel. Units are separated by
// ';'; EndMessage sends the collected bytes with the terminator in one final
// write. A response that outgrows the buffer is sent in parts of up to the
// capacity. A response still unsent when the client has already begun the next
// message is dropped with -410 while query-interrupted detection is on. A
// channel write that finds the connection's output at its bound
// (QvScpiInput_OutputDeadlocked: the channel has cleared its output) adds -430,
// and the rest of the message's response is discarded while parsing goes on
// (IEEE 488.2 deadlock). While a named response buffer is active, responses are
// kept there line by line instead. With separate replies on (and a channel that
// takes them) every unit is a message of its own, sent by the flush thread
// "YKT_SM_OutputBuffer". The buffer writes the response of the turn it is
// given (CScpiTurn), which its session keeps (SSessionResponse), and to that
// session's channel; what it queued goes out before the turn ends (EndTurn).
// It asks the parts it is connected to for the remote path, the turn's
// clear signal, whether the client has begun its next message (the input
// buffer) and takes its errors to the error part; its context (the manager)
// gives the reply values of the device manager and sends the output trace
// notice. All belong to the manager, which must outlive the buffer.
//
// Threading: writes come from the input thread (command handlers run there),
// which alone starts and stops the flush thread. m_Lock guards the data, the
// positions, the flags and the chunk queue while the flush thread runs; while
// it does not, the input thread is the only one to touch them and takes no
// lock (WriteLock). The channel is written with m_Lock held (channels never
// call back into it; the trace notices of the writes are sent with it held
// too). The flush thread sends queued chunks only; the input thread waits for
// the idle event before it sends anything itself, so chunks leave in order.
// The response-buffer map is used only on the input thread.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvInterfacePtr.h"
#include "QvObjectData.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvThread.h"

namespace QvOrvane {

class CScpiTurn;
class IInputMessageState;
class IScpiErrorSink;
class IScpiRemotePath;

// What the output buffer asks of its manager: the reply values of the device
// manager and the output trace notice (sent only while the output trace
// switch is on). Called on the input thread and, for the trace, on the flush
// thread, with m_Lock held.
class IOutputBufferContext {
public:
    virtual bool GetSeparateReplies() = 0;
    virtual bool IsQueryInterruptedDetectionActive() = 0;
    virtual void TraceOutput(bool bEnd, const char* pBytes, uint64_t count) = 0;

protected:
    ~IOutputBufferContext() = default;
};

// The output buffer with its named response buffers.
class CIScpiOutputBuffer : public IQVScpiOutputBuffer {
public:
    // slot 14: false when the name exists.
    virtual bool AddResponseBuffer(const char* pName) = 0;
    // slot 15: false when absent; the active one is deactivated first.
    virtual bool RemoveResponseBuffer(const char* pName) = 0;
    // slot 16
    virtual void RemoveAllResponseBuffers() = 0;
    // slot 17: false when absent; otherwise it receives all writes.
    virtual bool ActivateResponseBuffer(const char* pName) = 0;
    // slot 18
    virtual void DeactivateResponseBuffer() = 0;
    // slot 19: empty when none is active.
    virtual std::string GetActiveResponseBufferName() = 0;
    // slot 20: closed lines; -1 when absent.
    virtual int64_t GetResponseBufferLineCount(const char* pName) = 0;
    // slot 21: 1 and the bytes of closed line index; -2 past the lines, -1 when
    // absent.
    virtual int32_t GetResponseBufferLine(const char* pName, uint64_t index, uint64_t* pSize, const char** ppData) = 0;
    // slot 22: one empty open line again; false when absent.
    virtual bool ClearResponseBuffer(const char* pName) = 0;

protected:
    ~CIScpiOutputBuffer() = default;
};

// Where a part writes a response unit of its own (the SYSTem:ERRor replies).
class IResponseUnitWriter {
public:
    virtual int32_t WriteUnit(uint64_t count, const char* pBytes, uint64_t* pWritten) = 0;

protected:
    ~IResponseUnitWriter() = default;
};

// Where the FORMat part writes its values: whole units, and data within the
// unit under way.
class IResponseWriter : public IResponseUnitWriter {
public:
    virtual int32_t WriteData(uint64_t count, const char* pBytes, uint64_t* pWritten) = 0;

protected:
    ~IResponseWriter() = default;
};

// The response of the message under way goes, for a message that ends
// without EndMessage: what the input thread (CScpiManager) does to the
// output beside the writes of the parsers it hands the buffer to
// (IQVScpiOutputBuffer), and the first thing a device clear does to it.
class IOutputMessageReset {
public:
    virtual void ResetMessage() = 0;

protected:
    ~IOutputMessageReset() = default;
};

// The response of one connection's message (its session): the bytes
// collected and what the next unit's write needs to know (unit count,
// separator, terminator, discarding, a part sent). The output buffer writes
// the response of the session whose turn runs (CScpiTurn); every other
// session keeps its own, so that a message that waits aside goes on with its
// response where it was. A session holds its byte array only while it has
// bytes of a response; the array begins at kInitialDataSize and grows with
// the response up to kDataSize.
struct SSessionResponse {
    std::unique_ptr<char[]> m_pData;
    uint64_t m_iDataSize = 0;  // the bytes of m_pData
    uint64_t m_iWritePos = 0;
    uint64_t m_iSentMark = 0;
    uint32_t m_iUnitCount = 0;
    bool m_bTerminatorPending = true;
    bool m_bSeparatorPending = false;
    bool m_bDiscarding = false;
    bool m_bResponseBegun = false;  // a part went out
    // The response ended with arbitrary ASCII data (input thread only).
    bool m_bArbitraryAscii = false;
};

// What the input thread does to the output at the end of a turn: separate
// replies still queued go to the turn's channel first (they are whole and
// belong to it), so that nothing of the turn is sent after it. Input thread
// only.
class IOutputMessageControl : public IOutputMessageReset {
public:
    virtual void EndTurn() = 0;
    // EndMessage of a message handled completely: bChannelTold when the
    // turn's channel took the message's end with the response's last part
    // (IQVScpiChannel::WriteOutputEndOfMessage), so that it is not told again.
    virtual int32_t EndProcessedMessage(bool& bChannelTold) = 0;

protected:
    ~IOutputMessageControl() = default;
};

// What the device clear does to the output: the message under way and the
// response buffers go; after the clear the output stops discarding.
class IOutputDeviceClear : public IOutputMessageReset {
public:
    virtual void RemoveAllResponseBuffers() = 0;
    virtual void ClearDiscarding() = 0;

protected:
    ~IOutputDeviceClear() = default;
};

class CScpiOutputBuffer : public CIScpiOutputBuffer,
                          public IResponseWriter,
                          public IOutputDeviceClear,
                          public IOutputMessageControl,
                          public IQVScpiResponseMessage,
                          public CObjectDataReference {
public:
    // A response's array: kInitialDataSize as its turn begins, doubled as the
    // response needs, at most kDataSize; past that the response goes out in
    // parts.
    static constexpr uint64_t kInitialDataSize = 0x10000;
    static constexpr uint64_t kDataSize = 0x400000;
    // The last 5 bytes stay free for the terminator or a chunk's marker.
    static constexpr uint64_t kReserved = 5;
    static constexpr uint64_t kCapacity = kDataSize - kReserved;
    static constexpr uint64_t kResponseBufferLimit = 0x1000000;

    explicit CScpiOutputBuffer(IOutputBufferContext* pContext);

    // The turn whose channel is written to (and whose session's clear signal
    // ends a discarding write), the remote path of the I/O trace hook, the
    // error part and the input buffer; connected once by the manager, before
    // the first write. The input
    // thread takes the turn's channel with no lock (CScpiTurn::Channel), the
    // flush thread with its reference; the input buffer is asked only on the
    // input thread.
    void Connect(const CScpiTurn& turn, IScpiRemotePath& identity, IScpiErrorSink& errors, IInputMessageState& input);

    // IQVScpiOutputBuffer
    int32_t WriteUnit(uint64_t count, const char* pBytes, uint64_t* pWritten) override;
    int32_t WriteData(uint64_t count, const char* pBytes, uint64_t* pWritten) override;
    int32_t WriteUnitDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) override;
    int32_t WriteDataDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) override;
    int32_t EndMessage() override;
    int32_t FlushPartial() override;
    void Clear() override;
    uint64_t GetCapacity() override { return kCapacity; }
    uint64_t GetFreeSpace() override;
    bool SetTerminator(const char* pTerminator) override;
    void SuppressTerminator() override;
    char* GetWritePointer(char** ppPointer) override;
    void SetWritePointer(char* pPointer) override;
    bool HasData() override;

    // CIScpiOutputBuffer
    bool AddResponseBuffer(const char* pName) override;
    bool RemoveResponseBuffer(const char* pName) override;
    void RemoveAllResponseBuffers() override;
    bool ActivateResponseBuffer(const char* pName) override;
    void DeactivateResponseBuffer() override;
    std::string GetActiveResponseBufferName() override;
    int64_t GetResponseBufferLineCount(const char* pName) override;
    int32_t GetResponseBufferLine(const char* pName, uint64_t index, uint64_t* pSize, const char** ppData) override;
    bool ClearResponseBuffer(const char* pName) override;

    // IQVScpiResponseMessage
    void EndWithArbitraryAscii() override;
    bool IsEndedByArbitraryAscii() override;

    void ClearDiscarding() override;
    // Clear, and the state of the message under way as a new message finds
    // it: nothing discarded, the terminator due, no unit counted. For a
    // message that ends without EndMessage (its connection gone, another
    // connection's turn).
    void ResetMessage() override;
    // Separate replies already queued go to the turn's channel first.
    void EndTurn() override;
    int32_t EndProcessedMessage(bool& bChannelTold) override;
    void StopFlushThread();

protected:
    ~CScpiOutputBuffer() override;

private:
    class CResponseBuffer {
    public:
        virtual ~CResponseBuffer() = default;
        std::vector<std::vector<char>> m_aLines{1};  // closed lines, then the open one
        uint64_t m_iTotal = 0;                       // bytes in the closed lines
        bool m_bSeparatorPending = false;
        bool m_bFull = false;
    };

    // Sends queued chunks on its own thread.
    class CFlushToChannelThreadObject : public CThreadRunObject {
    public:
        explicit CFlushToChannelThreadObject(CScpiOutputBuffer& buffer);
        void Run() override;
        CQvEvent m_WorkEvent;  // manual reset, set while chunks are queued
        CQvEvent m_IdleEvent;  // manual reset, set while none is queued
        CQvEvent m_StopEvent;  // automatic reset

    private:
        CScpiOutputBuffer& m_Buffer;
    };

    IOutputBufferContext* m_pContext;  // the manager
    const CScpiTurn* m_pTurn = nullptr;
    IScpiRemotePath* m_pIdentity = nullptr;
    IScpiErrorSink* m_pErrors = nullptr;
    IInputMessageState* m_pInput = nullptr;
    // To the error part.
    void AddOutputError(int16_t code, const char* pInfo);
    // What a write leaves of the separator of the next unit, set under the
    // write's lock (to the output buffer only).
    enum class ESeparatorAfter { Keep, Set, Clear };
    int32_t Write(uint64_t count, const char* pBytes, uint64_t* pWritten, ESeparatorAfter after);
    int32_t WriteToOutputBuffer(uint64_t count, const char* pBytes, uint64_t* pWritten, ESeparatorAfter after);
    int32_t EndWriteLocked(int32_t result, ESeparatorAfter after) QV_REQUIRES(m_Lock);
    // Grows the response's array to hold at least wanted bytes before its
    // reserve (at most kCapacity); may throw std::bad_alloc.
    void GrowLocked(uint64_t wanted) QV_REQUIRES(m_Lock);
    int32_t WriteToResponseBuffer(uint64_t count, const char* pBytes, uint64_t* pWritten);
    int32_t WriteDirect(uint64_t count, const char* pBytes, uint64_t* pWritten);
    // The turn's channel (taken with its reference) written with m_Lock held.
    int32_t FlushInternal(bool bFromQueue);
    int32_t FlushLocked(IQVScpiChannel& channel, bool bFromQueue, bool* pMessageProcessed = nullptr)
        QV_REQUIRES(m_Lock);
    int32_t EndMessageInternal(bool* pMessageProcessed);
    // The next message's response begins anew.
    void EndResponseLocked() QV_REQUIRES(m_Lock);
    // The remote-trace line and the output notice of a channel write, each
    // while its switch is on.
    void TraceWrite(bool bEnd, const char* pBytes, uint64_t count);
    void RemoveFirstChunkLocked() QV_REQUIRES(m_Lock);
    void QueueChunk();
    void ClearLocked() QV_REQUIRES(m_Lock);
    // ClearLocked, and the next unit starts a new response.
    void ResetMessageLocked() QV_REQUIRES(m_Lock);
    // Writes the queued chunks out; true when one met the deadlock rule (-430
    // due).
    bool FlushChunksLocked() QV_REQUIRES(m_Lock);
    bool DeviceClearPending();
    void StartFlushThread();
    CResponseBuffer* Active();

    CCritSection m_Lock;
    // m_Lock while the flush thread runs, otherwise none (the locker then does
    // nothing): on the input thread, or on the flush thread itself.
    CCritSection* WriteLock() QV_RETURN_CAPABILITY(m_Lock) { return m_pFlushThread != nullptr ? &m_Lock : nullptr; }
    // The response of the turn's session: its data, positions and flags are
    // touched with m_Lock held (the flush thread sends and removes chunks of
    // it); the turn's session holds it while the turn runs.
    SSessionResponse& R() const QV_REQUIRES(m_Lock);
    std::string m_sTerminator QV_GUARDED_BY(m_Lock) = "\n";
    std::list<uint64_t> m_aChunks QV_GUARDED_BY(m_Lock);

    std::map<std::string, CResponseBuffer> m_ResponseBuffers;
    CResponseBuffer* m_pCurrentResponseBuffer = nullptr;
    std::string m_sCurrentResponseBufferName;

    CThread* m_pFlushThread = nullptr;
    CFlushToChannelThreadObject m_FlushRunObject;
};

}  // namespace QvOrvane
