/*
 * Buffers the input bytes of the session whose turn it is and hands them out by offset from the
 * front, without consuming them. The bytes lie in a window of a fixed array, m_iFill bytes from
 * m_iHead on; what does not fit waits in m_aPending, and an END counts only behind the last
 * pending byte. The read methods all go through ReadInternal, which handles events and waits until
 * ReadFromChannel has refilled the window, from the pending bytes first and then from the channel.
 * Discard consumes from the front, and Insert puts further text into the unread input. Connect
 * must come before any read, since the turn and the input thread are used unchecked.
 */
#include "QvScpiInputBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "QvFrameworkStatics.h"
#include "QvPriorityQueue.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiInputThreadServices.h"
#include "QvScpiParserInterfaces.h"
#include "QvSystemError.h"
#include "QvTickCount.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

CScpiInputBuffer::CScpiInputBuffer(IInputBufferContext* pContext) : m_pContext(pContext) {}

// Only the addresses are kept, so the four objects must stay alive as long as the buffer is used.
void CScpiInputBuffer::Connect(CScpiTurn& turn, IScpiRemotePath& identity, IPriorityEventSink& events,
                               IInputEventPump& inputThread)
{
    m_pTurn = &turn;
    m_pIdentity = &identity;
    m_pEvents = &events;
    m_pInputThread = &inputThread;
}

CScpiInputBuffer::~CScpiInputBuffer() = default;

void CScpiInputBuffer::SetStopEvent(CQvEvent* pStopEvent)
{
    m_pStopEvent = pStopEvent;
}

// Opening with trunc empties the file and proves that it can be written; TraceReceived later
// appends to it. If the file cannot be opened the trace stays off and the result is false.
// Switching off always succeeds.
bool CScpiInputBuffer::SetInputTraceFile(bool bOn, const std::string& fileName)
{
    CCritSectionLocker locker(&m_TraceLock, true);
    m_bTraceOn = bOn;
    m_sTraceFileName = fileName;
    if (bOn && !std::ofstream(fileName, std::ios::binary | std::ios::trunc)) {
        m_bTraceOn = false;
    }
    // Copy of the flag that TraceReceived reads without the lock, so that input costs no locking
    // while the trace is off.
    m_bTraceSeen.store(m_bTraceOn, std::memory_order_release);
    return m_bTraceOn || !bOn;
}

int32_t CScpiInputBuffer::ProcessChannelEvent(uint32_t code)
{
    switch (code) {
    case ChannelEvent_None: return 0;
    // The event itself carries no data: it only starts a refill, after which ReadInternal looks at
    // the buffer again.
    case ChannelEvent_Input: return ReadFromChannel();
    case ChannelEvent_Stop: return QvScpiInput_Stopping;
    case ChannelEvent_Abort: return QvScpiInput_DeviceClear;
    case ChannelEvent_Reset: return QvScpiInput_Closed;
    default: QV_SYSTEM_ERROR("false", this, "internal error : invalid channel event", -1);
    }
}

// Serves up to count bytes from offset, copied to pDestination, or by pointer through ppData. It
// ends at count, at a line feed if asked, at END, at the timeout or at the buffer limit. All of
// these return 0, so the caller must look at *pRead and *pEnd. A negative event or channel result
// ends the read with the bytes so far in *pRead.
int32_t CScpiInputBuffer::ReadInternal(uint64_t offset, uint64_t count, char* pDestination, const char** ppData,
                                       bool bStopAtLineFeed, uint32_t timeoutMs, uint64_t* pRead, uint8_t* pEnd)
{
    *pRead = 0;
    if (ppData != nullptr) {
        *ppData = nullptr;
    }
    // Urgent events first: a device clear ends the read before it begins.
    for (;;) {
        const uint32_t code = m_pInputThread->ProcessPrioEvent(CPriorityEvent::PRIORITY_FIRST, 0);
        if (code == ChannelEvent_None) {
            break;
        }
        const int32_t result = ProcessChannelEvent(code);
        if (result < 0) {
            return result;
        }
    }
    // The turn's input, looked up again after each wait (which may run a
    // turn of another session's event while no turn runs).
    SSessionInput* in = &In();
    bool end = false;
    if (count == 0 || offset >= MAX_INPUT_BUFFER_SIZE) {
        // A message that ended at or before offset is not too long: with END set, nothing pending
        // and m_iFill equal to the limit, it just fits. Otherwise the mark makes
        // SkipOverlongMessage drop it.
        if (count != 0 && !(in->m_bEnd && in->m_aPending.empty() && in->m_iFill <= offset)) {
            // The reader has scanned the limit without finding the end.
            in->m_bOverlong = true;
        }
        *pEnd = 0;
        return 0;
    }
    const bool finite = timeoutMs != CQvEvent::Infinite;
    const uint32_t start = finite ? GetTickCountMs() : 0;
    uint64_t read = 0;
    while (offset + read < MAX_INPUT_BUFFER_SIZE) {
        const uint64_t position = offset + read;
        // The byte at position is not buffered yet. The order of the sources matters: pending
        // bytes, then END, then waiting for the channel.
        if (position >= in->m_iFill) {
            if (!in->m_aPending.empty()) {
                // Held bytes come before any END: it follows the last of them.
                const int32_t result = ReadFromChannel();
                if (result < 0) {
                    *pRead = read;
                    return result;
                }
                continue;
            }
            if (in->m_bEnd) {
                end = true;
                break;
            }
            uint32_t remaining = CQvEvent::Infinite;
            if (finite) {
                // Measured from the start of the read, so that events arriving in between do not
                // restart the timeout.
                const uint32_t elapsed = TicksSince(start);
                if (elapsed >= timeoutMs) {
                    break;
                }
                remaining = timeoutMs - elapsed;
            }
            const int32_t result = ProcessChannelEvent(m_pInputThread->WaitForChannelEvent(remaining));
            in = &In();
            if (result < 0) {
                *pRead = read;
                return result;
            }
            continue;
        }
        // Computed anew in each round, since a refill may compact the array and move the front.
        const char* const data = in->m_pData.get() + in->m_iHead;
        uint64_t n = std::min(count - read, in->m_iFill - position);
        if (bStopAtLineFeed) {
            const void* lf = std::memchr(data + position, '\n', n);
            if (lf != nullptr) {
                // The line feed belongs to the line: for "AB\nC" it is found at 2 and n becomes 3.
                n = static_cast<uint64_t>(static_cast<const char*>(lf) - (data + position)) + 1;
                if (pDestination != nullptr) {
                    std::memcpy(pDestination + read, data + position, n);
                }
                read += n;
                break;
            }
        }
        if (pDestination != nullptr) {
            std::memcpy(pDestination + read, data + position, n);
        }
        read += n;
        if (read == count) {
            break;
        }
    }
    *pRead = read;
    // The pointer goes into the array itself. It holds until a later refill, insertion or discard
    // moves or replaces the bytes.
    if (ppData != nullptr) {
        *ppData = in->m_pData.get() + in->m_iHead + offset;
    }
    *pEnd = (end || (in->m_bEnd && in->m_aPending.empty() && offset + read >= in->m_iFill)) ? 1 : 0;
    return 0;
}

// Waits without a time limit. END is not reported; it shows only as *pRead smaller than count.
int32_t CScpiInputBuffer::Read(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead)
{
    uint8_t end = 0;
    return ReadInternal(offset, count, pDestination, nullptr, false, CQvEvent::Infinite, pRead, &end);
}

int32_t CScpiInputBuffer::GetPointer(uint64_t offset, uint64_t count, const char** ppData, uint64_t* pRead,
                                     uint8_t* pEndOfMessage)
{
    return ReadInternal(offset, count, nullptr, ppData, false, CQvEvent::Infinite, pRead, pEndOfMessage);
}

// *pReset tells a closed input apart from the other results that end a read.
int32_t CScpiInputBuffer::ReadLine(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead,
                                   uint8_t* pEndOfMessage, uint8_t* pReset)
{
    const int32_t result =
        ReadInternal(offset, count, pDestination, nullptr, true, CQvEvent::Infinite, pRead, pEndOfMessage);
    *pReset = result == QvScpiInput_Closed ? 1 : 0;
    return result;
}

// Running out of time is not an error: the result is 0 with fewer bytes than asked, just as at
// END.
int32_t CScpiInputBuffer::ReadTimeout(uint64_t offset, uint64_t count, uint32_t timeoutMs, char* pDestination,
                                      uint64_t* pRead)
{
    uint8_t end = 0;
    return ReadInternal(offset, count, pDestination, nullptr, false, timeoutMs, pRead, &end);
}

// kDiscardAll also drops the pending bytes and all expansion state. A plain count reaches only the
// bytes in the array, and END is then cleared only if they are all gone and none is pending,
// because END belongs behind the last byte.
void CScpiInputBuffer::Discard(uint64_t count, uint8_t bClearEnd)
{
    if (count == kDiscardAll) {
        In().m_iFill = 0;
        In().m_iHead = 0;
        In().m_iLineFeedFree = 0;
        In().m_aPending.clear();
        ResetExpansions();
        In().m_bMessageExpanded = false;
        In().m_bOverlong = false;
        if (bClearEnd != 0) {
            In().m_bEnd = false;
        }
        return;
    }
    // Must be found out before DropFront, which lowers m_iFill.
    const bool everything = count >= In().m_iFill;
    DropFront(count);
    if (everything && bClearEnd != 0 && In().m_aPending.empty()) {
        In().m_bEnd = false;
    }
}

// A count beyond the fill is cut down to it; pending bytes are not touched.
void CScpiInputBuffer::DropFront(uint64_t count)
{
    const uint64_t removed = std::min(count, In().m_iFill);
    // The front moves instead of the bytes: consuming a message unit by unit
    // costs no copy of the rest each time.
    In().m_iHead = removed < In().m_iFill ? In().m_iHead + removed : 0;
    In().m_iFill -= removed;
    // The two marks below count from the front, so they move down with it and stop at 0: a mark of
    // 10 becomes 6 after 4 bytes and 0 after 12.
    In().m_iLineFeedFree -= std::min(removed, In().m_iLineFeedFree);
    if (In().m_iExpansionEnd != 0) {
        In().m_iExpansionEnd -= std::min(removed, In().m_iExpansionEnd);
        if (In().m_iExpansionEnd == 0) {
            // Every inserted byte has been consumed.
            ResetExpansions();
        }
    }
}

// Moves the unread bytes to the start of the array, which frees the room behind them. The ranges
// may overlap, hence memmove.
void CScpiInputBuffer::Compact()
{
    if (In().m_iHead != 0) {
        std::memmove(In().m_pData.get(), Data(), In().m_iFill);
        In().m_iHead = 0;
    }
}

// m_bMessageExpanded is left alone: it still tells that the message was expanded after the
// inserted bytes are consumed.
void CScpiInputBuffer::ResetExpansions()
{
    In().m_iExpansionCount = 0;
    In().m_iExpandedBytes = 0;
    In().m_iExpansionEnd = 0;
    In().m_bExpansionRefused = false;
}

// Keeps only the counts. The end position of the inserted bytes is kept by Insert.
void CScpiInputBuffer::AddExpansion(uint64_t bytes)
{
    ++In().m_iExpansionCount;
    In().m_iExpandedBytes += bytes;
    In().m_bMessageExpanded = true;
}

// True only for the first call since the last reset, so a caller can act once on repeated
// refusals.
bool CScpiInputBuffer::NoteExpansionRefused()
{
    return !std::exchange(In().m_bExpansionRefused, true);
}

// True when a message was marked too long and its rest has been dropped here.
bool CScpiInputBuffer::SkipOverlongMessage()
{
    if (!In().m_bOverlong) {
        return false;
    }
    In().m_bOverlong = false;
    DropRestOfMessage();
    return true;
}

// m_iLineFeedFree is the number of front bytes known to hold no line feed, so each byte is
// searched once. With 100 bytes searched and 20 new ones only those 20 are scanned; a line feed
// found at 110 sets the mark to 110, below the fill of 120, and later calls answer without a scan.
bool CScpiInputBuffer::HoldsLineEnd()
{
    if (In().m_iLineFeedFree < In().m_iFill) {
        const void* lf = std::memchr(Data() + In().m_iLineFeedFree, '\n', In().m_iFill - In().m_iLineFeedFree);
        In().m_iLineFeedFree =
            lf != nullptr ? static_cast<uint64_t>(static_cast<const char*>(lf) - Data()) : In().m_iFill;
    }
    return In().m_iLineFeedFree < In().m_iFill;
}

void CScpiInputBuffer::DropRestOfMessage()
{
    // The channel hands over whole messages only: the rest of this one is
    // there already, and its end is the last byte to go.
    for (;;) {
        DropFront(In().m_iFill);
        In().m_aPending.clear();
        // Stops when the end of the message has been read, when reading fails, or when a read
        // brought neither bytes nor an end, which would otherwise loop for ever.
        if (In().m_bMessageEndRead || ReadFromChannel() < 0 || (In().m_iFill == 0 && !In().m_bMessageEndRead)) {
            break;
        }
    }
    DropFront(In().m_iFill);
    ResetExpansions();
    // END goes with its message; left set, it would end the next read before any new byte is
    // waited for.
    In().m_bEnd = false;
}

void CScpiInputBuffer::ClearEnd()
{
    In().m_bEnd = false;
}

// The pending bytes follow those in the array, so what is pushed out of the array must go in front
// of them. Of two calls in a row, the bytes of the later one come first.
void CScpiInputBuffer::PrependPending(const char* pBytes, uint64_t count)
{
    In().m_aPending.insert(In().m_aPending.begin(), pBytes, pBytes + count);
}

// Puts text in front of the unread byte at offset and separates it with ';': "AB" inserted at 0
// before "CD" gives "AB;CD". At or behind the end of the array bytes it is appended there without
// a separator. What no longer fits goes to the front of the pending bytes.
bool CScpiInputBuffer::Insert(uint64_t offset, const char* pData, uint64_t length)
{
    if (length == 0) {
        return true;
    }
    if (offset >= MAX_INPUT_BUFFER_SIZE) {
        QV_SYSTEM_ERROR("iOffset < MAX_INPUT_BUFFER_SIZE", this, "Inserting data beyond end of input buffer!", -1);
    }
    // With the front at 0, offsets are array indexes and the whole array can be used.
    Compact();
    char* data = In().m_pData.get();
    // Inserted bytes count from the front of the input (data, then pending).
    const uint64_t position = std::min(offset, In().m_iFill);
    const uint64_t inserted = offset < In().m_iFill ? length + 1 : length;
    // The inserted text may hold a line feed, so nothing from its position on counts as searched.
    In().m_iLineFeedFree = std::min(In().m_iLineFeedFree, position);
    // An insertion inside earlier inserted bytes pushes their end back, one behind them sets a new
    // end. With the end at 10 and 6 bytes inserted, position 4 gives 16 and position 12 gives 18.
    In().m_iExpansionEnd = In().m_iExpansionEnd > position ? In().m_iExpansionEnd + inserted : position + inserted;
    if (offset < In().m_iFill) {
        // First case: text and separator both fit behind offset, and only old bytes can be pushed
        // out. For an array of 100 with 95 filled and a shift of 10, kept is 90 and the last 5
        // bytes become pending.
        if (length <= kArraySize - 1 - offset) {
            const uint64_t shift = length + 1;
            uint64_t kept = In().m_iFill;
            if (In().m_iFill + shift > kArraySize) {
                // Old bytes that would pass the end wait in front of the pending bytes.
                kept = kArraySize - shift;
                PrependPending(data + kept, In().m_iFill - kept);
            }
            std::memmove(data + offset + shift, data + offset, kept - offset);
            In().m_iFill = std::min(In().m_iFill + shift, kArraySize);
            std::memcpy(data + offset, pData, length);
            data[offset + length] = ';';
        } else {
            // Second case: the text alone fills the array to its end. The separator and the old
            // tail are made pending first, then the rest of the text in front of them, which gives
            // the right order.
            std::vector<char> tail;
            tail.reserve(In().m_iFill - offset + 1);
            tail.push_back(';');
            tail.insert(tail.end(), data + offset, data + In().m_iFill);
            PrependPending(tail.data(), tail.size());
            const uint64_t fits = kArraySize - offset;
            PrependPending(pData + fits, length - fits);
            std::memcpy(data + offset, pData, fits);
            In().m_iFill = kArraySize;
        }
    } else {
        const uint64_t fits = std::min(length, kArraySize - In().m_iFill);
        std::memcpy(data + In().m_iFill, pData, fits);
        if (fits < length) {
            PrependPending(pData + fits, length - fits);
        }
        In().m_iFill += fits;
    }
    // Inserted bytes do not arrive through the channel, so the input event for them is raised
    // here.
    m_pEvents->Push(PrioEvent_Input, 1, m_pTurn->Channel());
    return true;
}

// The length counts one more than the characters: 5 for a path of four. 0, 1 or a null text clears
// both paths. Setting a path also makes it the one RestoreHeaderPathFromUnitStart goes back to.
void CScpiInputBuffer::SetHeaderPath(uint64_t lengthPlusOne, const char* pText)
{
    if (lengthPlusOne <= 1 || pText == nullptr) {
        In().m_sHeaderPath.clear();
        In().m_sUnitStartPath.clear();
        return;
    }
    In().m_sHeaderPath.assign(pText, lengthPlusOne - 1);
    In().m_sUnitStartPath = In().m_sHeaderPath;
}

// The pointer goes into the stored string and holds only until the path is changed.
void CScpiInputBuffer::GetHeaderPath(uint64_t* pLengthPlusOne, const char** ppText)
{
    *pLengthPlusOne = In().m_sHeaderPath.size() + 1;
    *ppText = In().m_sHeaderPath.c_str();
}

// Works once per SetHeaderPath: the saved path is cleared, so a second call leaves an empty path.
void CScpiInputBuffer::RestoreHeaderPathFromUnitStart()
{
    In().m_sHeaderPath = In().m_sUnitStartPath;
    In().m_sUnitStartPath.clear();
}

bool CScpiInputBuffer::HoldsProgramData() const
{
    // Bytes up to 0x20 are blanks or control characters. The cast keeps bytes from 0x80 on from
    // comparing as negative where char is signed. Pending bytes are not looked at.
    for (uint64_t i = 0; i < In().m_iFill; ++i) {
        if (static_cast<unsigned char>(Data()[i]) > 0x20) {
            return true;
        }
    }
    return false;
}

// Moves one batch into the array, from the pending bytes if there are any, otherwise from the
// channel. A result of 0 does not mean that bytes came: callers look at m_iFill and the end flags.
int32_t CScpiInputBuffer::ReadFromChannel()
{
    // The turn's session holds its channel while the turn runs.
    IQVScpiChannel* const channel = m_pTurn->Channel();
    if (channel == nullptr) {
        return QvScpiInput_Closed;
    }
    SSessionInput& in = In();
    uint64_t wanted = !in.m_aPending.empty() ? in.m_aPending.size() : channel->GetInputSize();
    // A message that has not ended within the read limit is held only up to
    // the limit and one byte for its terminator, so that every reader finds
    // its end at the same place, however the bytes arrived.
    const uint64_t held = !in.m_bEnd && !HoldsLineEnd() ? MAX_INPUT_BUFFER_SIZE + 1 : kArraySize;
    const uint64_t room = held > in.m_iFill ? held - in.m_iFill : 0;
    if (wanted == 0) {
        // Mended: the channel is read even when it counts no byte, so that a
        // message of END alone (an empty message) is seen.
        if (room == 0) {
            return 0;
        }
        wanted = room;
    } else if (wanted > room) {
        // Takes what fits and raises another input event, so that the rest is fetched later.
        wanted = room;
        m_pEvents->Push(PrioEvent_Input, 1, channel);
    }
    // Compacts only when the space behind the window is too short, which spares the move in most
    // calls.
    if (in.m_iHead + in.m_iFill + wanted > kArraySize) {
        Compact();
    }
    char* target = in.m_pData.get() + in.m_iHead + in.m_iFill;
    if (!in.m_aPending.empty()) {
        std::memcpy(target, in.m_aPending.data(), wanted);
        in.m_aPending.erase(in.m_aPending.begin(), in.m_aPending.begin() + static_cast<std::ptrdiff_t>(wanted));
        in.m_iFill += wanted;
        return 0;
    }
    const uint32_t remotePath = IsIoTraceHookSet() ? m_pIdentity->GetRemotePath() : 0;
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_BeforeChannelRead, remotePath, static_cast<int64_t>(wanted));
    }
    size_t read = 0;
    bool end = false;
    int32_t result = channel->ReadInput(wanted, reinterpret_cast<uint8_t*>(target), &read, &end);
    // A message ends with END, at its NL without END, or cut and dropped by
    // its channel; a cut message is too long, and ends as one with -223.
    const bool cut = result == QvScpiInput_MessageCut && end;
    const bool terminated = result == QvScpiInput_MessageTerminated && end;
    // Both are regular ends of a message, so the result is cleared; otherwise the next test would
    // drop the bytes just read.
    if (cut || terminated) {
        result = 0;
    }
    if (result != 0 || read > wanted) {
        read = 0;
    }
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_AfterChannelRead, remotePath, static_cast<int64_t>(read));
    }
    in.m_iFill += read;
    const bool bMessageEnd = result == 0 && end;
    // True for a real END only. The traces use it, so a message ended by its line feed is not
    // shown with an END as well.
    const bool bEndSignal = bMessageEnd && !cut && !terminated;
    if (bMessageEnd) {
        in.m_bEnd = true;
        if (cut) {
            in.m_bOverlong = true;
        }
    }
    // A read that brought nothing leaves the flag as it was. DropRestOfMessage relies on it to
    // know whether the channel still holds part of the message.
    if (read != 0 || bMessageEnd) {
        in.m_bMessageEndRead = bMessageEnd;
    }
    if ((read != 0 || bEndSignal) && IsScpiTraceOn_Input()) {
        m_pContext->TraceInput(bEndSignal, target, read);
    }
    if (read == 0 && !in.m_bEnd) {
        return 0;
    }
    TraceReceived(target, read, bEndSignal);
    return 0;
}

void CScpiInputBuffer::TraceReceived(const char* pBytes, uint64_t count, bool bEnd)
{
    if (!m_bTraceSeen.load(std::memory_order_acquire)) {
        return;
    }
    CCritSectionLocker locker(&m_TraceLock, true);
    // Tested again under the lock, because the trace may have been switched off since the first
    // test.
    if (!m_bTraceOn) {
        return;
    }
    std::ofstream file(m_sTraceFileName, std::ios::binary | std::ios::app);
    file.write(pBytes, static_cast<std::streamsize>(count));
    // END has no byte of its own, so the file shows it as a line feed.
    if (bEnd) {
        file.put('\n');
    }
    // A failed write switches the trace off until SetInputTraceFile is called again; reading input
    // goes on.
    if (!file) {
        m_bTraceOn = false;
        m_bTraceSeen.store(false, std::memory_order_release);
    }
}

}  // namespace QvOrvane
