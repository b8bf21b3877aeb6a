/*
 * Collects the bytes that command handlers write as one response and passes them to the channel of
 * the current turn. A write goes either to the active named response buffer, as lines kept in
 * memory, or to the session's array, where queued chunks lie first and the bytes from m_iSentMark
 * to m_iWritePos are not yet queued or sent. FlushPartial empties the array in mid-response, while
 * EndMessageInternal either sends the rest with its terminator or hands queued chunks to the flush
 * thread. Connect has to come before any write, because every access to the response goes through
 * the turn. Errors found on the way go to the error sink, and m_bDiscarding then swallows what is
 * still written for that message.
 */
#include "QvScpiOutputBuffer.h"

#include <algorithm>
#include <cstring>

#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiErrorManagement.h"
#include "QvScpiInputBuffer.h"
#include "QvScpiParserInterfaces.h"
#include "QvScpiTurn.h"
#include "QvSystemError.h"
#include "QvThreadPool.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

namespace {

// These results mean that the message itself is over, so the write methods hand them to their
// caller. Other failures, QvScpiInput_OutputDeadlocked among them, become error -430 instead.
bool IsInputResult(int32_t result)
{
    return result == QvScpiInput_Stopping || result == QvScpiInput_Closed || result == QvScpiInput_DeviceClear;
}

// Longer writes show their first 500 bytes and "...".
constexpr uint64_t kRemoteTraceWhole = 502;
// A write of 502 bytes is shown whole. One of 503 bytes becomes 500 bytes and three dots, so the
// shortened text never exceeds 503 characters.
constexpr uint64_t kRemoteTraceShown = 500;

}  // namespace

// Used in this file only, and on every access of the response: inline.
inline SSessionResponse& CScpiOutputBuffer::R() const
{
    // m_pTurn is null until Connect has run, so nothing that reaches the response may be called
    // before it.
    return m_pTurn->Response();
}

CScpiOutputBuffer::CFlushToChannelThreadObject::CFlushToChannelThreadObject(CScpiOutputBuffer& buffer)
    : m_WorkEvent(true, false), m_IdleEvent(false, false), m_StopEvent(true, true), m_Buffer(buffer)
{
}

// Sends one chunk per pass. The work event stays set until the queue is found empty, so the loop
// comes straight back for the next chunk, and a signal on the stop event ends it.
void CScpiOutputBuffer::CFlushToChannelThreadObject::Run()
{
    for (;;) {
        CQvEvent* events[2] = {&m_WorkEvent, &m_StopEvent};
        const uint32_t result = CQvEvent::WaitForAny(2, events, CQvEvent::Infinite);
        if (result != 0) {
            return;
        }
        // The chunk stays at the front of the queue while it is sent and is removed afterwards
        // under a new lock. Writers may append in between, which leaves the front untouched, and a
        // Clear in between is met by the empty check in RemoveFirstChunkLocked.
        if (m_Buffer.FlushInternal(true) == QvScpiInput_OutputDeadlocked) {
            m_Buffer.AddOutputError(-430, "");
        }
        CCritSectionLocker locker(&m_Buffer.m_Lock, true);
        m_Buffer.RemoveFirstChunkLocked();
        // The queue is tested and both events are changed under m_Lock. EndMessageInternal sets
        // them the other way round under the same lock, so a chunk queued at this moment cannot
        // lose its wake-up.
        if (m_Buffer.m_aChunks.empty()) {
            m_WorkEvent.Reset();
            m_IdleEvent.Set();
        }
    }
}

CScpiOutputBuffer::CScpiOutputBuffer(IOutputBufferContext* pContext) : m_pContext(pContext), m_FlushRunObject(*this) {}

void CScpiOutputBuffer::Connect(const CScpiTurn& turn, IScpiRemotePath& identity, IScpiErrorSink& errors,
                                IInputMessageState& input)
{
    m_pTurn = &turn;
    m_pIdentity = &identity;
    m_pErrors = &errors;
    m_pInput = &input;
}

CScpiOutputBuffer::~CScpiOutputBuffer()
{
    // The flush thread works on this object's lock, queue and events, so it must have ended before
    // the members are destroyed.
    StopFlushThread();
}

void CScpiOutputBuffer::AddOutputError(int16_t code, const char* pInfo)
{
    m_pErrors->AddError(code, pInfo);
}

void CScpiOutputBuffer::TraceWrite(bool bEnd, const char* pBytes, uint64_t count)
{
    if (CPerformanceDiagnose::IsTraceEnabled()) {
        // The remote trace line is passed as a C string and so ends at the first zero byte of
        // binary data. The output notice below gets the pointer and the full count.
        std::string text =
            count <= kRemoteTraceWhole ? std::string(pBytes, count) : std::string(pBytes, kRemoteTraceShown) + "...";
        RemoteTrace(text.c_str());
    }
    if (IsScpiTraceOn_Output()) {
        m_pContext->TraceOutput(bEnd, pBytes, count);
    }
}

bool CScpiOutputBuffer::DeviceClearPending()
{
    return m_pTurn->ClearEvent().IsSet();
}

CScpiOutputBuffer::CResponseBuffer* CScpiOutputBuffer::Active()
{
    return m_pCurrentResponseBuffer;
}

int32_t CScpiOutputBuffer::Write(uint64_t count, const char* pBytes, uint64_t* pWritten, ESeparatorAfter after)
{
    // The separator choice reaches only the output buffer. A response buffer has its own pending
    // flag, which WriteUnit and WriteData set themselves.
    return m_pCurrentResponseBuffer != nullptr ? WriteToResponseBuffer(count, pBytes, pWritten)
                                               : WriteToOutputBuffer(count, pBytes, pWritten, after);
}

// Appends to the session's array and sends a part whenever the array is full at its largest size.
// The nested call for ';' takes the lock again while it is held, so m_Lock has to be re-entrant.
int32_t CScpiOutputBuffer::WriteToOutputBuffer(uint64_t count, const char* pBytes, uint64_t* pWritten,
                                               ESeparatorAfter after)
{
    CCritSectionLocker locker(WriteLock(), true);
    SSessionResponse& r = R();
    *pWritten = 0;
    if (!r.m_pData) {
        // No turn runs: there is no response to write to.
        return QvScpiInput_Closed;
    }
    // The separator is written only when something follows, so a response never ends in a stray
    // ';'. Units "1.5" and "2" give "1.5" with the flag set, then "1.5;2". The flag is cleared
    // before the nested call, which would otherwise call itself without end.
    if (r.m_bSeparatorPending) {
        r.m_bSeparatorPending = false;
        ++r.m_iUnitCount;
        uint64_t written = 0;
        const int32_t result = WriteToOutputBuffer(1, ";", &written, ESeparatorAfter::Keep);
        if (result != 0) {
            return EndWriteLocked(result, after);
        }
    } else if (r.m_iWritePos == r.m_iSentMark) {
        ++r.m_iUnitCount;
    }
    // Matters after SuppressTerminator, which clears the flag and the count: one further unit
    // still goes out without a terminator, while a second one makes it due again.
    if (!r.m_bTerminatorPending && r.m_iUnitCount >= 2) {
        r.m_bTerminatorPending = true;
    }
    // Reports the whole count as written so that the handlers run on as usual, although nothing is
    // stored. Only a pending device clear is passed on, to end a long write early.
    if (r.m_bDiscarding) {
        *pWritten = count;
        return EndWriteLocked(DeviceClearPending() ? QvScpiInput_DeviceClear : 0, after);
    }
    uint64_t copied = 0;
    // Traced for 5,000,000 bytes into an empty array: it grows at once to 4,194,304 bytes, takes
    // 4,194,299 of them, is flushed, and the remaining 805,701 start again at position 0.
    while (copied < count) {
        if (r.m_iWritePos + (count - copied) > r.m_iDataSize - kReserved && r.m_iDataSize < kDataSize) {
            GrowLocked(r.m_iWritePos + (count - copied));
        }
        // The test is >= because the marker of a queued chunk can push the write position past
        // kCapacity, up to kDataSize. The subtraction for n below would wrap in that case.
        if (r.m_iWritePos >= kCapacity) {
            locker.Unlock();
            const int32_t result = FlushPartial();
            locker.Lock();
            if (IsInputResult(result)) {
                // ClearLocked leaves m_bDiscarding alone, so the rest of this message's response
                // is swallowed until the message ends or is reset.
                r.m_bDiscarding = true;
                ClearLocked();
                return EndWriteLocked(result, after);
            }
            // The caller gets 0, since a failed output must not stop the parsing of the message.
            // The error queue alone shows the loss.
            if (result != 0) {
                r.m_bDiscarding = true;
                ClearLocked();
                EndWriteLocked(0, after);
                locker.Unlock();
                AddOutputError(-430, "");
                return 0;
            }
            continue;
        }
        const uint64_t n = std::min(count - copied, r.m_iDataSize - kReserved - r.m_iWritePos);
        std::memcpy(r.m_pData.get() + r.m_iWritePos, pBytes + copied, n);
        r.m_iWritePos += n;
        // Each change of m_iWritePos is followed by this call, because HasData reads the published
        // state from another thread without the lock.
        m_pTurn->PublishResponseHeld();
        copied += n;
        *pWritten = copied;
    }
    return EndWriteLocked(0, after);
}

// Doubles the size until wanted bytes fit before the reserve. From 65,536 bytes with 100,000
// wanted, 65,531 usable bytes are too few and 131,067 suffice, so the new size is 131,072. The
// array must exist already, which both callers check.
void CScpiOutputBuffer::GrowLocked(uint64_t wanted)
{
    SSessionResponse& r = R();
    uint64_t size = r.m_iDataSize;
    while (size < kDataSize && size - kReserved < wanted) {
        size *= 2;
    }
    size = std::min(size, kDataSize);
    // The new array is allocated before the old one is touched, so a std::bad_alloc leaves the
    // response as it was. Pointers into the old array are invalid once it is replaced.
    auto pData = std::unique_ptr<char[]>(new char[size]);
    std::memcpy(pData.get(), r.m_pData.get(), r.m_iWritePos);
    r.m_pData = std::move(pData);
    r.m_iDataSize = size;
}

int32_t CScpiOutputBuffer::EndWriteLocked(int32_t result, ESeparatorAfter after)
{
    // Keep is for writes that must not disturb the flag, such as the nested ';' or a unit that is
    // queued as its own chunk.
    if (after != ESeparatorAfter::Keep) {
        R().m_bSeparatorPending = after == ESeparatorAfter::Set;
    }
    return result;
}

// Appends to the open last line of the active buffer and returns 0 even when the bytes are
// dropped, so a full buffer does not stop the handlers.
int32_t CScpiOutputBuffer::WriteToResponseBuffer(uint64_t count, const char* pBytes, uint64_t* pWritten)
{
    CResponseBuffer* pBuffer = m_pCurrentResponseBuffer;
    if (pBuffer == nullptr) {
        QV_REPORT_ERROR("m_pCurrentResponseBuffer != NULL", "QvOrvane::CScpiOutputBuffer::WriteToResponseBuffer", this,
                        "Missing result buffer pointer. Writing to output buffer.", -1);
        return WriteToOutputBuffer(count, pBytes, pWritten, ESeparatorAfter::Keep);
    }
    *pWritten = 0;
    if (pBuffer->m_bSeparatorPending) {
        pBuffer->m_bSeparatorPending = false;
        uint64_t written = 0;
        WriteToResponseBuffer(1, ";", &written);
    }
    if (!pBuffer->m_bFull) {
        std::vector<char>& open = pBuffer->m_aLines.back();
        // The limit of 16,777,216 bytes covers the closed lines, the open line and the new bytes
        // together.
        if (pBuffer->m_iTotal + open.size() + count <= kResponseBufferLimit) {
            try {
                open.insert(open.end(), pBytes, pBytes + count);
            } catch (const std::bad_alloc&) {
                open.clear();
                pBuffer->m_bFull = true;
                AddOutputError(-321,
                               ("Out of memory appending to result buffer: " + m_sCurrentResponseBufferName).c_str());
            }
        } else {
            // The unfinished line is dropped whole, while closed lines stay readable. m_bFull
            // keeps later writes out and the error from repeating, until ClearResponseBuffer
            // replaces the buffer.
            open.clear();
            pBuffer->m_bFull = true;
            AddOutputError(-430, ("Result buffer full: " + m_sCurrentResponseBufferName).c_str());
        }
    }
    *pWritten = count;
    return 0;
}

// Writes a complete unit and settles how the next one is set off from it: by ';', by a new line in
// the response buffer, or by a chunk of its own.
int32_t CScpiOutputBuffer::WriteUnit(uint64_t count, const char* pBytes, uint64_t* pWritten)
{
    CResponseBuffer* pBuffer = Active();
    if (pBuffer != nullptr) {
        const int32_t result = Write(count, pBytes, pWritten, ESeparatorAfter::Keep);
        // Units "1" and "2" become the single line "1;2" without separate replies, and the two
        // lines "1" and "2" with them. An empty unit closes no line unless a separator was
        // pending.
        if (!m_pContext->GetSeparateReplies()) {
            if (!pBuffer->m_bFull) {
                pBuffer->m_bSeparatorPending = true;
            }
        } else if (!pBuffer->m_aLines.back().empty() || pBuffer->m_bSeparatorPending) {
            pBuffer->m_iTotal += pBuffer->m_aLines.back().size();
            pBuffer->m_aLines.emplace_back();
            pBuffer->m_bSeparatorPending = false;
        }
        return result;
    }
    // A unit of its own (separate replies the channel takes) is queued whole;
    // otherwise the next unit is separated, set with the write's own lock.
    bool separate = false;
    if (m_pContext->GetSeparateReplies()) {
        if (IQVScpiChannel* const channel = m_pTurn->Channel()) {
            channel->GetSeparateRepliesSupport(separate);
        }
    }
    const int32_t result = Write(count, pBytes, pWritten, separate ? ESeparatorAfter::Keep : ESeparatorAfter::Set);
    // The chunk only joins the queue here. EndMessageInternal signals the flush thread for it,
    // unless FlushPartial or EndTurn sends it earlier.
    if (separate) {
        QueueChunk();
    }
    return result;
}

// A separator left by an earlier unit is still written first, but none is left behind.
// WriteUnit("A"), WriteData("B"), WriteData("C") and WriteUnit("D") give "A;BCD".
int32_t CScpiOutputBuffer::WriteData(uint64_t count, const char* pBytes, uint64_t* pWritten)
{
    const int32_t result = Write(count, pBytes, pWritten, ESeparatorAfter::Clear);
    if (CResponseBuffer* pBuffer = Active()) {
        pBuffer->m_bSeparatorPending = false;
    }
    return result;
}

// Hands the caller's bytes to the channel without copying them into the array. Everything
// collected so far has to leave first, or the direct bytes would overtake it.
int32_t CScpiOutputBuffer::WriteDirect(uint64_t count, const char* pBytes, uint64_t* pWritten)
{
    CCritSectionLocker locker(WriteLock(), true);
    *pWritten = count;
    if (R().m_bDiscarding) {
        return DeviceClearPending() ? QvScpiInput_DeviceClear : 0;
    }
    // FlushPartial may wait for the flush thread, which needs the lock.
    locker.Unlock();
    const int32_t flushed = FlushPartial();
    locker.Lock();
    if (flushed != 0) {
        R().m_bDiscarding = true;
        ClearLocked();
        // A result that ends the message goes back to the caller; any other failure is reported as
        // -430 and parsing continues.
        if (IsInputResult(flushed)) {
            return flushed;
        }
        locker.Unlock();
        AddOutputError(-430, "");
        return 0;
    }
    IQVScpiChannel* const channel = m_pTurn->Channel();
    if (channel == nullptr) {
        *pWritten = 0;
        return QvScpiInput_Closed;
    }
    size_t written = 0;
    int32_t result = 0;
    // FlushPartial leaves the pending separator in place, so the ';' between the flushed bytes and
    // the direct ones is sent here in a write of its own.
    if (R().m_bSeparatorPending) {
        R().m_bSeparatorPending = false;
        result = channel->WriteOutput(1, reinterpret_cast<const uint8_t*>(";"), &written);
        if (result == 0) {
            R().m_bResponseBegun = true;
            TraceWrite(false, ";", 1);
        }
    }
    // When the ';' already met the deadlock, the data is held back and the same result leads into
    // the error branch below.
    if (result != QvScpiInput_OutputDeadlocked) {
        result = channel->WriteOutput(count, reinterpret_cast<const uint8_t*>(pBytes), &written);
    }
    if (result != 0) {
        R().m_bDiscarding = true;
        locker.Unlock();
        AddOutputError(-430, "");
        // The connection's output was cleared (IEEE 488.2 deadlock): parsing goes on.
        return result == QvScpiInput_OutputDeadlocked ? 0 : result;
    }
    // The array can be empty at the end of the message now. This flag still makes
    // EndMessageInternal perform the final write with the terminator.
    R().m_bResponseBegun = true;
    TraceWrite(false, pBytes, count);
    return result;
}

int32_t CScpiOutputBuffer::WriteUnitDirect(uint64_t count, const char* pBytes, uint64_t* pWritten)
{
    // The direct path would bypass the active response buffer and the chunk queue, so both cases
    // take the collecting path.
    if (Active() != nullptr || m_pContext->GetSeparateReplies()) {
        return WriteUnit(count, pBytes, pWritten);
    }
    const int32_t result = WriteDirect(count, pBytes, pWritten);
    CCritSectionLocker locker(WriteLock(), true);
    R().m_bSeparatorPending = true;
    return result;
}

int32_t CScpiOutputBuffer::WriteDataDirect(uint64_t count, const char* pBytes, uint64_t* pWritten)
{
    if (Active() != nullptr || m_pContext->GetSeparateReplies()) {
        return WriteData(count, pBytes, pWritten);
    }
    const int32_t result = WriteDirect(count, pBytes, pWritten);
    CCritSectionLocker locker(WriteLock(), true);
    // More data may follow within the same unit, so no ';' may come before it.
    R().m_bSeparatorPending = false;
    return result;
}

// Closes the bytes since m_iSentMark as one chunk and leaves kReserved bytes behind it. For "1.5"
// in an empty array the queue gets 3, the marker goes to index 3, and both positions move to 8.
void CScpiOutputBuffer::QueueChunk()
{
    CCritSectionLocker locker(WriteLock(), true);
    if (!R().m_pData || (R().m_iWritePos == R().m_iSentMark && !R().m_bSeparatorPending)) {
        return;
    }
    m_aChunks.push_back(R().m_iWritePos - R().m_iSentMark);
    // The terminator choice is stored with the chunk, because EndResponseLocked may change the
    // flag before the chunk is sent. FlushLocked later writes the terminator over this marker,
    // within the reserved bytes.
    R().m_pData[R().m_iWritePos] = R().m_bTerminatorPending ? 1 : 0;
    R().m_iWritePos += kReserved;
    m_pTurn->PublishResponseHeld();
    R().m_iSentMark = R().m_iWritePos;
}

void CScpiOutputBuffer::RemoveFirstChunkLocked()
{
    if (m_aChunks.empty()) {
        return;
    }
    // A chunk takes its length plus the reserve: the 3 bytes of "1.5" free 8. Later chunks move to
    // the front, which is why FlushLocked can always send from the start of the array.
    const uint64_t removed = std::min(m_aChunks.front() + kReserved, R().m_iWritePos);
    std::memmove(R().m_pData.get(), R().m_pData.get() + removed, R().m_iWritePos - removed);
    R().m_iWritePos -= removed;
    m_pTurn->PublishResponseHeld();
    R().m_iSentMark -= std::min(removed, R().m_iSentMark);
    m_aChunks.pop_front();
}

void CScpiOutputBuffer::StartFlushThread()
{
    if (m_pFlushThread != nullptr) {
        return;
    }
    // A stop signal still standing would end Run at its first wait.
    m_FlushRunObject.m_StopEvent.Reset();
    // From here on WriteLock returns m_Lock instead of null. The thread must therefore not be
    // started while a locker made with the null lock is still relied on.
    m_pFlushThread =
        CComponentShellThreadPool::AllocateAndStartThread("YKT_SM_OutputBuffer", &m_FlushRunObject, this, false, 15);
}

// Ends the thread without sending what is still queued, so a caller that needs the chunks
// delivered has to wait for the idle event first.
void CScpiOutputBuffer::StopFlushThread()
{
    if (m_pFlushThread == nullptr) {
        return;
    }
    m_FlushRunObject.m_WorkEvent.Reset();
    m_FlushRunObject.m_StopEvent.Set();
    m_FlushRunObject.WaitUntilFinished();
    // Cleared only after the thread has finished, because WriteLock stops locking as soon as the
    // pointer is null.
    m_pFlushThread = nullptr;
}

int32_t CScpiOutputBuffer::EndMessage()
{
    return EndMessageInternal(nullptr);
}

int32_t CScpiOutputBuffer::EndProcessedMessage(bool& bChannelTold)
{
    // Starts as false because several paths, such as separate replies or a message with no
    // response, never let the channel report the end.
    bChannelTold = false;
    return EndMessageInternal(&bChannelTold);
}

// Finishes the response in one of two ways: separate replies are left to the flush thread,
// anything else is written here in one final write. A null pMessageProcessed means that the
// channel is not asked to take the message's end along.
int32_t CScpiOutputBuffer::EndMessageInternal(bool* pMessageProcessed)
{
    // Input thread: the turn's channel stays referenced while the turn runs.
    IQVScpiChannel* const channel = m_pTurn->Channel();
    if (channel == nullptr) {
        return QvScpiInput_Closed;
    }
    bool separate = false;
    if (m_pContext->GetSeparateReplies()) {
        channel->GetSeparateRepliesSupport(separate);
    }
    if (separate) {
        StartFlushThread();
        QueueChunk();
        CCritSectionLocker locker(WriteLock(), true);
        if (!m_aChunks.empty()) {
            // Idle is reset before work is set, both under the lock. In the opposite order a quick
            // flush could set idle first, and the late reset would leave the next waiter blocked.
            m_FlushRunObject.m_IdleEvent.Reset();
            m_FlushRunObject.m_WorkEvent.Set();
        }
        EndResponseLocked();
    } else {
        // The thread is left over from messages with separate replies. Its chunks must be out
        // before this response is written, and the thread is then no longer needed.
        if (m_pFlushThread != nullptr) {
            m_FlushRunObject.m_IdleEvent.Wait();
            StopFlushThread();
        }
        CCritSectionLocker locker(WriteLock(), true);
        // With all bytes already sent in parts the array is empty, but m_bResponseBegun still
        // leads to a final write. With the default terminator due, that write is the single byte
        // "\n".
        if (R().m_iWritePos != R().m_iSentMark || R().m_bSeparatorPending || R().m_bResponseBegun) {
            // Mended: a waiting line feed or other white space is no new
            // program message, so it does not interrupt the query. Mended: a
            // response of which a part has gone out is finished, terminator
            // and END included, whatever input waits. The next message waits
            // in the buffer (handed over with this one) or in the connection.
            if (!R().m_bResponseBegun && m_pContext->IsQueryInterruptedDetectionActive() &&
                !m_pInput->MessageHadExpansion() && (m_pInput->HoldsProgramData() || channel->HoldsNextMessage())) {
                locker.Unlock();
                AddOutputError(-410, "");
                locker.Lock();
            } else if (FlushLocked(*channel, false, pMessageProcessed) == QvScpiInput_OutputDeadlocked) {
                locker.Unlock();
                AddOutputError(-430, "");
                locker.Lock();
            }
            R().m_iWritePos = 0;
            m_pTurn->PublishResponseHeld();
            R().m_iSentMark = 0;
        }
        EndResponseLocked();
    }
    // Closes the open line of each named buffer, not just the active one, so that the finished
    // message counts as a line for GetResponseBufferLineCount.
    for (auto& [name, buffer] : m_ResponseBuffers) {
        if (!buffer.m_aLines.back().empty() || buffer.m_bSeparatorPending) {
            buffer.m_iTotal += buffer.m_aLines.back().size();
            buffer.m_aLines.emplace_back();
            buffer.m_bSeparatorPending = false;
        }
    }
    return 0;
}

void CScpiOutputBuffer::EndResponseLocked()
{
    R().m_bTerminatorPending = true;
    R().m_bSeparatorPending = false;
    // Discarding lasts for one message: after a -430 the next message's response is collected
    // again.
    R().m_bDiscarding = false;
    R().m_bResponseBegun = false;
    R().m_bArbitraryAscii = false;
}

int32_t CScpiOutputBuffer::FlushInternal(bool bFromQueue)
{
    const CInterfacePtr<IQVScpiChannel> channel = m_pTurn->ChannelRef();
    if (channel.Get() == nullptr) {
        return QvScpiInput_Closed;
    }
    // FlushChunksLocked calls this with m_Lock possibly held already, which again relies on the
    // lock being re-entrant.
    CCritSectionLocker locker(&m_Lock, true);
    return FlushLocked(*channel.Get(), bFromQueue);
}

// Sends either the first queued chunk or the whole array as a final write. It leaves the positions
// and the queue unchanged, so the caller has to remove what was sent.
int32_t CScpiOutputBuffer::FlushLocked(IQVScpiChannel& channel, bool bFromQueue, bool* pMessageProcessed)
{
    SSessionResponse& r = R();
    uint64_t length = r.m_iWritePos;
    bool terminate = r.m_bTerminatorPending;
    if (bFromQueue) {
        if (m_aChunks.empty()) {
            return 0;
        }
        length = m_aChunks.front();
        terminate = r.m_pData[length] != 0;
    }
    if (terminate) {
        // The channel's own terminator, or the buffer's.
        std::string own;
        const std::string* pTerminator = &m_sTerminator;
        if (channel.GetTerminator(own)) {
            // The terminator is copied behind the data without another size check, so it is cut to
            // the five bytes kept free there. SetTerminator holds the buffer's own terminator to
            // the same limit.
            own.resize(std::min<size_t>(own.size(), kReserved));
            pTerminator = &own;
        }
        std::memcpy(r.m_pData.get() + length, pTerminator->data(), pTerminator->size());
        length += pTerminator->size();
    }
    const uint32_t remotePath = IsIoTraceHookSet() ? m_pIdentity->GetRemotePath() : 0;
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_BeforeFinalWrite, remotePath, static_cast<int64_t>(length));
    }
    size_t written = 0;
    const auto* const pBytes = reinterpret_cast<const uint8_t*>(r.m_pData.get());
    // The message's end may go with the write only where no trace line or
    // hook comes between them.
    const bool bTraced = CPerformanceDiagnose::IsTraceEnabled() || IsScpiTraceOn_Output() || IsIoTraceHookSet();
    int32_t result = pMessageProcessed != nullptr && !bTraced
                         ? channel.WriteOutputEndOfMessage(length, pBytes, &written, pMessageProcessed)
                         : channel.WriteOutputEnd(length, pBytes, &written);
    if (result == 0) {
        TraceWrite(true, r.m_pData.get(), length);
    }
    if (result != 0 && !IsInputResult(result) && result != QvScpiInput_OutputDeadlocked) {
        QV_REPORT_ERROR("false", "QvOrvane::CScpiOutputBuffer::FlushInternal", this,
                        "Fatal write to scpi interface error", result);
        // Unexpected channel errors are folded into a device clear, so callers see only 0, one of
        // the input results or the deadlock.
        result = QvScpiInput_DeviceClear;
    }
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_AfterFinalWrite, remotePath, -1);
    }
    return result;
}

// Sends the collected bytes without terminator or end of message, queued chunks first. If the
// channel refuses them the array is kept, and WriteToOutputBuffer and WriteDirect clear it
// themselves.
int32_t CScpiOutputBuffer::FlushPartial()
{
    IQVScpiChannel* const channel = m_pTurn->Channel();
    if (channel == nullptr) {
        return QvScpiInput_Closed;
    }
    if (m_pFlushThread != nullptr) {
        // Waited for without the lock, because the flush thread needs m_Lock to remove its last
        // chunk and set this event.
        m_FlushRunObject.m_IdleEvent.Wait();
    }
    CCritSectionLocker locker(WriteLock(), true);
    // Chunks queued since the last EndMessage may not have been signalled to the flush thread yet,
    // so they are sent from here.
    if (FlushChunksLocked()) {
        locker.Unlock();
        AddOutputError(-430, "");
        locker.Lock();
    }
    if (R().m_iWritePos == 0) {
        return 0;
    }
    size_t written = 0;
    const int32_t result =
        channel->WriteOutput(R().m_iWritePos, reinterpret_cast<const uint8_t*>(R().m_pData.get()), &written);
    if (result != 0) {
        return result;
    }
    R().m_bResponseBegun = true;
    TraceWrite(false, R().m_pData.get(), R().m_iWritePos);
    R().m_iWritePos = 0;
    m_pTurn->PublishResponseHeld();
    R().m_iSentMark = 0;
    return 0;
}

void CScpiOutputBuffer::ClearLocked()
{
    // The queue is emptied below, so a thread waiting for idle must not go on waiting for chunks
    // that no longer exist.
    m_FlushRunObject.m_IdleEvent.Set();
    m_aChunks.clear();
    R().m_iWritePos = 0;
    m_pTurn->PublishResponseHeld();
    R().m_iSentMark = 0;
    R().m_bSeparatorPending = false;
    R().m_bResponseBegun = false;
}

void CScpiOutputBuffer::Clear()
{
    // The flush thread should not start another pass for chunks that are about to go. If it is in
    // mid-pass, it finds the queue empty afterwards and removes nothing.
    m_FlushRunObject.m_WorkEvent.Reset();
    CCritSectionLocker locker(WriteLock(), true);
    ClearLocked();
}

void CScpiOutputBuffer::ResetMessage()
{
    m_FlushRunObject.m_WorkEvent.Reset();
    CCritSectionLocker locker(WriteLock(), true);
    ResetMessageLocked();
}

void CScpiOutputBuffer::ResetMessageLocked()
{
    ClearLocked();
    R().m_bDiscarding = false;
    R().m_bTerminatorPending = true;
    R().m_iUnitCount = 0;
    R().m_bArbitraryAscii = false;
}

void CScpiOutputBuffer::EndWithArbitraryAscii()
{
    if (m_pContext->GetSeparateReplies() && Active() == nullptr) {
        bool separate = false;
        if (IQVScpiChannel* const channel = m_pTurn->Channel()) {
            channel->GetSeparateRepliesSupport(separate);
        }
        if (separate) {
            return;  // the unit went as a response message of its own
        }
    }
    m_pTurn->Response().m_bArbitraryAscii = true;
}

bool CScpiOutputBuffer::IsEndedByArbitraryAscii()
{
    return m_pTurn->Response().m_bArbitraryAscii;
}

// Sends and removes the chunks on the calling thread, front first. The deadlock is returned and
// not reported here, so that the caller can release the lock before adding the error.
bool CScpiOutputBuffer::FlushChunksLocked()
{
    bool bDeadlocked = false;
    while (!m_aChunks.empty()) {
        // The flush stands before the || on purpose: with the operands swapped, the chunks after a
        // first deadlock would be removed without being sent.
        bDeadlocked = FlushInternal(true) == QvScpiInput_OutputDeadlocked || bDeadlocked;
        RemoveFirstChunkLocked();
    }
    return bDeadlocked;
}

void CScpiOutputBuffer::EndTurn()
{
    if (m_pFlushThread != nullptr) {
        m_FlushRunObject.m_IdleEvent.Wait();
    }
    // Chunks are queued only while the flush thread runs: otherwise none is left.
    CCritSectionLocker locker(WriteLock(), true);
    const bool bDeadlocked = FlushChunksLocked();
    locker.Unlock();
    if (bDeadlocked) {
        AddOutputError(-430, "");
    }
}

uint64_t CScpiOutputBuffer::GetFreeSpace()
{
    CCritSectionLocker locker(WriteLock(), true);
    // A queued chunk's marker can put the write position above kCapacity. The minimum keeps the
    // unsigned subtraction from wrapping, and the result is then 0.
    return kCapacity - std::min(R().m_iWritePos, kCapacity);
}

// Accepts at most five bytes: "\r\n" fits and a text of six bytes is refused, leaving the old one
// in force. Null means an empty terminator. The value is used only when the channel does not
// supply its own.
bool CScpiOutputBuffer::SetTerminator(const char* pTerminator)
{
    const std::string terminator = pTerminator != nullptr ? pTerminator : "";
    if (terminator.size() > kReserved) {
        return false;
    }
    CCritSectionLocker locker(&m_Lock, true);
    m_sTerminator = terminator;
    return true;
}

void CScpiOutputBuffer::SuppressTerminator()
{
    CCritSectionLocker locker(&m_Lock, true);
    R().m_bTerminatorPending = false;
    // Counting starts over, so that the terminator returns only once two further units have been
    // counted.
    R().m_iUnitCount = 0;
}

// Gives a caller direct access to the free part of the array; SetWritePointer must follow to make
// the bytes count. The result is null when no turn holds an array.
char* CScpiOutputBuffer::GetWritePointer(char** ppPointer)
{
    uint64_t written = 0;
    // A write of no bytes still puts out a pending ';' and counts the unit, so the caller's own
    // bytes start at the right place.
    WriteToOutputBuffer(0, nullptr, &written, ESeparatorAfter::Keep);
    CCritSectionLocker locker(&m_Lock, true);
    if (R().m_pData && R().m_iDataSize < kDataSize) {
        // A direct writer may fill the free space the buffer reports.
        GrowLocked(kCapacity);
    }
    *ppPointer = R().m_pData ? R().m_pData.get() + R().m_iWritePos : nullptr;
    return *ppPointer;
}

void CScpiOutputBuffer::SetWritePointer(char* pPointer)
{
    CCritSectionLocker locker(&m_Lock, true);
    // The new end may not lie before the bytes already collected, nor in the last five bytes kept
    // for the terminator or marker.
    if (pPointer < R().m_pData.get() + R().m_iWritePos ||
        pPointer > R().m_pData.get() + (R().m_iDataSize - kReserved)) {
        QV_SYSTEM_ERROR("pPointer within the output buffer", this, "Fatal setting scpi output pointer error", -1);
    }
    R().m_iWritePos = static_cast<uint64_t>(pPointer - R().m_pData.get());
    m_pTurn->PublishResponseHeld();
    R().m_bSeparatorPending = false;
}

bool CScpiOutputBuffer::HasData()
{
    // Asked by a connection's status poll on its own thread.
    return m_pTurn->IsResponseHeld();
}

void CScpiOutputBuffer::ClearDiscarding()
{
    CCritSectionLocker locker(WriteLock(), true);
    R().m_bDiscarding = false;
}

bool CScpiOutputBuffer::AddResponseBuffer(const char* pName)
{
    const std::string name = pName != nullptr ? pName : "";
    // An existing buffer keeps its lines, since try_emplace changes nothing then. A null name
    // counts as the empty name, here and in the lookups below.
    return m_ResponseBuffers.try_emplace(name).second;
}

bool CScpiOutputBuffer::RemoveResponseBuffer(const char* pName)
{
    const auto it = m_ResponseBuffers.find(pName != nullptr ? pName : "");
    if (it == m_ResponseBuffers.end()) {
        return false;
    }
    // Deactivated before the erase, or m_pCurrentResponseBuffer would point to a destroyed
    // element.
    if (&it->second == m_pCurrentResponseBuffer) {
        DeactivateResponseBuffer();
    }
    m_ResponseBuffers.erase(it);
    return true;
}

void CScpiOutputBuffer::RemoveAllResponseBuffers()
{
    DeactivateResponseBuffer();
    m_ResponseBuffers.clear();
}

bool CScpiOutputBuffer::ActivateResponseBuffer(const char* pName)
{
    const auto it = m_ResponseBuffers.find(pName != nullptr ? pName : "");
    if (it == m_ResponseBuffers.end()) {
        return false;
    }
    // Elements of a std::map keep their address when others are added or removed, so this pointer
    // holds until this very buffer is erased.
    m_pCurrentResponseBuffer = &it->second;
    m_sCurrentResponseBufferName = it->first;
    return true;
}

void CScpiOutputBuffer::DeactivateResponseBuffer()
{
    m_pCurrentResponseBuffer = nullptr;
    m_sCurrentResponseBufferName.clear();
}

std::string CScpiOutputBuffer::GetActiveResponseBufferName()
{
    return m_sCurrentResponseBufferName;
}

int64_t CScpiOutputBuffer::GetResponseBufferLineCount(const char* pName)
{
    const auto it = m_ResponseBuffers.find(pName != nullptr ? pName : "");
    if (it == m_ResponseBuffers.end()) {
        return -1;
    }
    if (it->second.m_aLines.empty()) {
        QV_REPORT_ERROR("uTotalNofLines > 0", "QvOrvane::CScpiOutputBuffer::GetResponseBufferLineCount", this,
                        "Internal error: result buffer should always have at least 1 line.", -1);
        return -1;
    }
    // The last line is the open one and is not counted: a new buffer has one empty open line and
    // reports 0.
    return static_cast<int64_t>(it->second.m_aLines.size()) - 1;
}

int32_t CScpiOutputBuffer::GetResponseBufferLine(const char* pName, uint64_t index, uint64_t* pSize,
                                                 const char** ppData)
{
    if (pSize == nullptr || ppData == nullptr) {
        QV_SYSTEM_ERROR("pSize != NULL && ppData != NULL", this, "Internal coding error.", -3);
    }
    const auto it = m_ResponseBuffers.find(pName != nullptr ? pName : "");
    if (it == m_ResponseBuffers.end()) {
        return -1;
    }
    const auto& lines = it->second.m_aLines;
    if (lines.empty()) {
        QV_REPORT_ERROR("uTotalNofLines > 0", "QvOrvane::CScpiOutputBuffer::GetResponseBufferLine", this,
                        "Internal error: result buffer should always have at least 1 line.", -1);
        return -1;
    }
    // With three lines held, indexes 0 and 1 are closed and readable, while index 2 is the open
    // line and gives -2. The pointer handed out refers to the buffer's own storage and lasts until
    // the buffer is cleared or removed.
    if (index >= lines.size() - 1) {
        return -2;
    }
    *pSize = lines[index].size();
    *ppData = lines[index].data();
    return 1;
}

bool CScpiOutputBuffer::ClearResponseBuffer(const char* pName)
{
    const auto it = m_ResponseBuffers.find(pName != nullptr ? pName : "");
    if (it == m_ResponseBuffers.end()) {
        return false;
    }
    // Assigning to the existing element keeps its address, so an active buffer stays active. The
    // byte total and the full mark start afresh with it.
    it->second = CResponseBuffer();
    return true;
}

}  // namespace QvOrvane
