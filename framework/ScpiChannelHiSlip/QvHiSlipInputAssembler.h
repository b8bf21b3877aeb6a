#pragma once
// CHiSlipInputAssembler: the SCPI input of one HiSLIP session, assembled from
// the payloads of its Data and DataEnd messages into whole program messages.
// No socket: payload bytes go in, whole messages come out.
//   - A message is whole at the DataEnd that ends it; the Data before it
//     accumulate. A DataEnd without payload after nothing is a message of
//     zero bytes (END alone).
//   - A message that reaches kMessageLimit bytes without its DataEnd is whole
//     as it stands, marked as ended; the rest of it, up to and including its
//     DataEnd, is dropped. The bytes of definite-length blocks do not count
//     against that limit, since their reader consumes them as it goes; they
//     are bounded by kBlockLimit.
//   - A whole message carries the message ID of the last Data or DataEnd that
//     went into it (the ID its response goes back with).
// Memory: the whole messages waiting plus one partial one of at most the
// limits; the session takes no more from its socket while a whole one waits.
//
//   CHiSlipInputAssembler input;
//   input.Append(p, 3, false, 7);         // "*ID", a Data
//   input.Append(q, 3, true, 9);          // "N?\n", the DataEnd
//   input.WholeSize();                    // 6, WholeMessageId() 9
//   input.Read(buffer, 64, bEnd);         // 6 bytes, bEnd true
//
// Threading: none; the session guards it with its input lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "RemoteCommon/QvScpiMessageScanner.h"

namespace QvOrvane {

class CHiSlipInputAssembler {
public:
    // The SCPI manager's read limit plus one byte.
    static constexpr size_t kMessageLimit = 0x100000 + 1;
    // The bytes of definite blocks one message may hold.
    static constexpr size_t kBlockLimit = 0x1000000;

    // Payload bytes of a Data or DataEnd with that message's ID; bEnd: these
    // are the last bytes of a DataEnd (size 0 for an empty DataEnd).
    void Append(const uint8_t* pBytes, size_t size, bool bEnd, uint32_t messageId);
    bool HasWhole() const { return !m_Whole.empty(); }
    // The unread bytes of the first whole message (0 when none is whole).
    size_t WholeSize() const;
    uint32_t WholeMessageId() const;
    // True when a part of the first whole message has been read.
    bool IsWholeBegun() const { return !m_Whole.empty() && m_Whole.front().readOffset > 0; }
    // Copies at most maximum bytes of the first whole message and never bytes
    // of the next; bEnd is true when the copy reaches its end (the message is
    // then gone). A zero-byte message is read as 0 bytes with bEnd.
    size_t Read(uint8_t* pBuffer, size_t maximum, bool& bEnd);
    // As Read; bCut tells, with bEnd, that the message was cut at the limit.
    size_t Read(uint8_t* pBuffer, size_t maximum, bool& bEnd, bool& bCut);
    // A byte above 0x20 is held after the first whole message when that one
    // has been begun, else in any message held.
    bool HoldsProgramData() const;
    // True while neither a whole message nor a begun one is held, and no
    // message's rest is being dropped.
    bool IsEmpty() const { return m_Whole.empty() && m_sPartial.empty() && !m_bDropping && !m_bBegun; }
    // Forgets every message, whole and partial.
    void Clear();

private:
    struct SMessage {
        std::string bytes;
        size_t readOffset = 0;
        uint32_t messageId = 0;
        bool bCut = false;  // handed over at the limit
    };
    void HandOver(uint32_t messageId, bool bCut = false);

    std::deque<SMessage> m_Whole;  // whole, in arrival order
    std::string m_sPartial;        // the message being assembled
    bool m_bBegun = false;         // a Data of the partial message arrived (it may be empty)
    bool m_bDropping = false;      // the rest of a message cut at the limit goes
    size_t m_nCounted = 0;         // bytes of the partial message, blocks' bytes apart
    size_t m_nBlockBytes = 0;      // bytes of definite blocks of the partial message
    CScpiMessageScanner m_Scanner{CScpiMessageScanner::EIndefiniteEnd::AtEnd};
};

}  // namespace QvOrvane
