#pragma once
// CRawMessageFramer: the program messages of a raw-socket data connection,
// cut out of the bytes it receives. No socket: bytes go in, whole messages
// come out in arrival order; a message not yet ended stays kept.
//
// A message ends with an LF that is not inside a quoted string ("..." or
// '...', a doubled quote staying inside) nor inside a definite-length block
// "#<d><d digits><length bytes>". An indefinite block "#0" ends at the next
// LF, which over the raw socket stands for END. A "#" whose next byte does not
// begin a block header is plain text, and so is a header cut by a non-digit.
// A message that reaches the limit without its end is whole as it stands; the
// rest of it, up to and including its terminator, is dropped as it arrives.
// The bytes of definite blocks do not count against the limit, since their
// reader consumes them as it goes; they are bounded by kBlockLimit.
//
//   CRawMessageFramer framer;
//   framer.Feed("*IDN?\nSYST:E", 12);   // one whole message, one partial
//   framer.FirstSize();                  // 6
//   char text[16];
//   bool end = false;
//   framer.Read(text, sizeof text, end); // 6, "*IDN?\n", end true
//
// Threading: none; the owning connection serialises all calls.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "RemoteCommon/QvScpiMessageScanner.h"

namespace QvOrvane {

class CRawMessageFramer {
public:
    // The manager's read limit and one byte for a terminator.
    static constexpr size_t DefaultLimit = 0x100000 + 1;
    // The bytes of definite blocks one message may hold.
    static constexpr size_t kBlockLimit = 0x1000000;

    explicit CRawMessageFramer(size_t limit = DefaultLimit);

    // Takes the bytes; returns how many messages they made whole.
    size_t Feed(const char* pBytes, size_t count);
    // Whole messages not read to their end.
    size_t GetWholeCount() const { return m_aEnds.size(); }
    // The unread bytes of the first whole message; 0 when none is whole.
    size_t GetFirstSize() const { return m_aEnds.empty() ? 0 : m_aEnds.front() - m_iStart; }
    // Copies at most maximum bytes of the first whole message, never past its
    // end; bEnd: the copy reached its end, and then bCut: that message was
    // cut at the limit. Returns the count copied.
    size_t Read(char* pBuffer, size_t maximum, bool& bEnd, bool& bCut);
    size_t Read(char* pBuffer, size_t maximum, bool& bEnd)
    {
        bool bCut = false;
        return Read(pBuffer, maximum, bEnd, bCut);
    }
    // Bytes kept: whole messages and the partial one.
    size_t GetHeldSize() const { return m_sHeld.size() - m_iStart; }
    // A byte above 0x20 is kept after the first whole message (bSkipFirst:
    // it is being read) or anywhere (it has been read to its end).
    bool HoldsProgramData(bool bSkipFirst) const;
    // Bytes of a message that has not ended yet are kept (or being dropped).
    bool HasPartial() const { return m_nPartial > 0 || m_bDropping; }
    // Forgets everything kept and any message in progress.
    void Clear();

private:
    const size_t m_nLimit;
    std::string m_sHeld;         // kept bytes from m_iStart on
    size_t m_iStart = 0;         // read up to here
    std::deque<size_t> m_aEnds;  // end offsets in m_sHeld of the whole messages
    std::deque<bool> m_aCut;     // for each whole message: cut at the limit
    size_t m_nPartial = 0;       // bytes kept of the message in progress, blocks' bytes apart
    size_t m_nBlockBytes = 0;    // bytes kept of definite blocks of the message in progress
    bool m_bDropping = false;    // the message in progress reached the limit
    CScpiMessageScanner m_Scanner;
};

}  // namespace QvOrvane
