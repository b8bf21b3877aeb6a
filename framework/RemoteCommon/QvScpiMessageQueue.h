#pragma once
// CScpiMessageQueue: the program messages of one connection, cut out of the
// bytes it receives by the message scanner, as both transports' framers hold
// them. Bytes go in; whole messages come out in arrival order, each read in
// parts and never past its end, with how it ended.
//
// A message is whole at the NL that ends it (CScpiMessageScanner), or at END
// when the transport has one (Feed with bEnd). A message that reaches
// kMessageLimit bytes without its end (the bytes of its definite blocks count
// apart, up to kBlockLimit of them) is cut: none of its bytes is handed out,
// and the rest of it, up to and including its end (found by the scanner
// through its strings and blocks), is dropped as it arrives. In its place
// comes a message of zero bytes marked Cut, so that its reader reports it.
//
// Memory: the unread bytes of the whole messages and of the one in progress,
// in a CByteQueue (grown as bytes arrive, never ahead of them by more than a
// segment); Clear gives it all back.
//
//   CScpiMessageQueue queue(CScpiMessageScanner::EIndefiniteEnd::AtLf);
//   queue.Feed("*IDN?\nSYST:E", 12, false, 0);  // 1: one whole, one partial
//   char text[16];
//   CScpiMessageQueue::SRead read = queue.Read(text, sizeof text);  // 6, bEnd, EEnd::Nl
//
// Threading: none; the owning connection serialises all calls.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "RemoteCommon/QvByteQueue.h"
#include "RemoteCommon/QvScpiMessageScanner.h"

namespace QvOrvane {

class CScpiMessageQueue {
public:
    // The bytes one message may hold without its end: the SCPI manager's read
    // limit and one byte for a terminator; the bytes of definite blocks apart.
    static constexpr size_t kMessageLimit = 0x100000 + 1;
    // The bytes of definite blocks one message may hold.
    static constexpr size_t kBlockLimit = 0x1000000;
    // What a connection reads ahead of a whole message before it leaves the
    // rest in its socket until that message has been read.
    static constexpr size_t kReadAhead = 65536;

    // How a whole message ended.
    enum class EEnd : uint8_t {
        Nl,   // at its NL, without END
        End,  // with END (its last byte, or none, came with END)
        Cut,  // cut at a limit and dropped; zero bytes
    };
    struct SRead {
        size_t nCount = 0;     // bytes copied
        bool bEnd = false;     // the copy reached the end of the message (it is gone)
        EEnd eEnd = EEnd::Nl;  // with bEnd: how it ended
    };

    explicit CScpiMessageQueue(CScpiMessageScanner::EIndefiniteEnd indefiniteEnd, size_t limit = kMessageLimit);

    // Takes the bytes; bEnd: END came with the last of them (or alone, for
    // zero bytes): it ends the message in progress, and alone after nothing
    // it is a message of zero bytes, unless the bytes before ended at an NL
    // (END then belongs to that message). A call with zero bytes and without
    // END begins a message. tag goes with every message that ends in the call
    // (the transport's message ID). Returns how many messages became whole.
    size_t Feed(const char* pBytes, size_t count, bool bEnd, uint32_t tag);
    // Whole messages not read to their end.
    size_t GetWholeCount() const { return m_aWhole.size(); }
    // The unread bytes of the first whole message; 0 when none is whole.
    size_t GetFirstSize() const { return m_aWhole.empty() ? 0 : m_aWhole.front().nLeft; }
    uint32_t GetFirstTag() const { return m_aWhole.empty() ? 0 : m_aWhole.front().tag; }
    // How the first whole message ended (Nl when there is none).
    EEnd GetFirstEnd() const { return m_aWhole.empty() ? EEnd::Nl : m_aWhole.front().eEnd; }
    // A part of the first whole message has been read.
    bool IsFirstBegun() const { return !m_aWhole.empty() && m_aWhole.front().bBegun; }
    // Copies at most maximum bytes of the first whole message, never past its end.
    SRead Read(char* pBuffer, size_t maximum);
    // Bytes kept: the whole messages' unread ones and the partial one's.
    size_t GetHeldSize() const { return m_Held.Size(); }
    // The memory the kept bytes take.
    size_t GetReservedSize() const { return m_Held.Reserved(); }
    // Program data (a byte above 0x20) is held after the first whole message
    // (bSkipFirst: it is being read) or anywhere.
    bool HoldsProgramData(bool bSkipFirst) const
    {
        return m_Held.HasByteAbove(bSkipFirst && !m_aWhole.empty() ? m_aWhole.front().nLeft : 0, 0x20);
    }
    // A message has begun and not ended (or its rest is being dropped).
    bool HasPartial() const { return m_nPartialHeld > 0 || m_bBegun || m_bDropping; }
    // Forgets every message, whole and partial, and gives the memory back.
    void Clear();

private:
    struct SWhole {
        size_t nLeft;  // unread bytes
        uint32_t tag;
        EEnd eEnd;
        bool bBegun;  // a part has been read
    };
    // The message in progress is whole with its held bytes.
    void HandOver(uint32_t tag, EEnd eEnd);
    // The message in progress reached a limit: its bytes go, a Cut marker
    // stands for it and its rest is dropped.
    void Cut(uint32_t tag);
    void ResetPartial();

    const size_t m_nLimit;
    CScpiMessageScanner m_Scanner;
    CByteQueue m_Held;            // the whole messages' unread bytes, then the partial one's
    std::deque<SWhole> m_aWhole;  // in arrival order
    size_t m_nPartialHeld = 0;    // bytes held of the message in progress
    size_t m_nCounted = 0;        // of them, those outside definite blocks
    size_t m_nBlockBytes = 0;     // of them, those of definite blocks
    bool m_bBegun = false;        // a zero-byte piece began the message in progress
    bool m_bDropping = false;     // the rest of a cut message goes
    bool m_bAfterNl = false;      // the last byte taken was an NL that ended a message
};

}  // namespace QvOrvane
