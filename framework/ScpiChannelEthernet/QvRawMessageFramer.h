#pragma once
// CRawMessageFramer: the program messages of a raw-socket data connection,
// cut out of the bytes it receives (CScpiMessageQueue). No socket: bytes go
// in, whole messages come out in arrival order; a message not yet ended stays
// kept.
//
// A message ends with an NL outside strings and blocks (CScpiMessageScanner);
// the raw socket has no END, so that NL also ends an indefinite block "#0".
// A message that reaches the limit without its end is cut: it comes out as a
// message of zero bytes marked cut, and none of its bytes, while its rest up
// to its terminator is dropped as it arrives.
//
//   CRawMessageFramer framer;
//   framer.Feed("*IDN?\nSYST:E", 12);   // one whole message, one partial
//   framer.GetFirstSize();               // 6
//   char text[16];
//   bool end = false;
//   framer.Read(text, sizeof text, end); // 6, "*IDN?\n", end true
//
// Threading: none; the owning connection serialises all calls.

#include <cstddef>

#include "RemoteCommon/QvScpiMessageQueue.h"

namespace QvOrvane {

class CRawMessageFramer {
public:
    static constexpr size_t DefaultLimit = CScpiMessageQueue::kMessageLimit;
    static constexpr size_t kBlockLimit = CScpiMessageQueue::kBlockLimit;

    explicit CRawMessageFramer(size_t limit = DefaultLimit)
        : m_Messages(CScpiMessageScanner::EIndefiniteEnd::AtLf, limit)
    {
    }

    // Takes the bytes; returns how many messages they made whole (a cut one
    // counts).
    size_t Feed(const char* pBytes, size_t count) { return m_Messages.Feed(pBytes, count, false, 0); }
    // Whole messages not read to their end.
    size_t GetWholeCount() const { return m_Messages.GetWholeCount(); }
    // The unread bytes of the first whole message; 0 when none is whole.
    size_t GetFirstSize() const { return m_Messages.GetFirstSize(); }
    // Copies at most maximum bytes of the first whole message, never past its
    // end; bEnd: the copy reached its end, and then bCut: that message was
    // cut (zero bytes). Returns the count copied.
    size_t Read(char* pBuffer, size_t maximum, bool& bEnd, bool& bCut);
    size_t Read(char* pBuffer, size_t maximum, bool& bEnd)
    {
        bool bCut = false;
        return Read(pBuffer, maximum, bEnd, bCut);
    }
    // Bytes kept: whole messages and the partial one.
    size_t GetHeldSize() const { return m_Messages.GetHeldSize(); }
    // The memory the kept bytes take.
    size_t GetReservedSize() const { return m_Messages.GetReservedSize(); }
    // A byte above 0x20 is kept after the first whole message (bSkipFirst:
    // it is being read) or anywhere (it has been read to its end).
    bool HoldsProgramData(bool bSkipFirst) const { return m_Messages.HoldsProgramData(bSkipFirst); }
    // Bytes of a message that has not ended yet are kept (or being dropped).
    bool HasPartial() const { return m_Messages.HasPartial(); }
    // Forgets everything kept and any message in progress, and frees the memory.
    void Clear() { m_Messages.Clear(); }

private:
    CScpiMessageQueue m_Messages;
};

}  // namespace QvOrvane
