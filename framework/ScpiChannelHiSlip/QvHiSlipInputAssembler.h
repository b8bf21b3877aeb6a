#pragma once
// CHiSlipInputAssembler: the SCPI input of one HiSLIP session, assembled from
// the payloads of its Data and DataEnd messages into whole program messages
// (CScpiMessageQueue). No socket: payload bytes go in, whole messages come out.
//   - A message is whole at an NL outside strings and blocks
//     (CScpiMessageScanner), wherever it stands in a Data or DataEnd, and at
//     the DataEnd that ends it (END). An indefinite block "#0" runs to the
//     DataEnd, its NLs being data. A DataEnd without payload ends the message
//     before it; after nothing it is a message of zero bytes (END alone), and
//     after an NL that ended a message it is that message's END.
//   - A message that reaches kMessageLimit bytes without its end is cut: it
//     comes out as a message of zero bytes marked cut, and none of its bytes;
//     the rest of it, up to and including its NL or DataEnd, is dropped. The
//     bytes of definite-length blocks count apart, up to kBlockLimit.
//   - A whole message carries the message ID of the last Data or DataEnd that
//     went into it (the ID its response goes back with).
// Memory: the whole messages waiting plus one partial one within the limits;
// the session takes no more from its socket while a whole one waits.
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

#include "RemoteCommon/QvScpiMessageQueue.h"

namespace QvOrvane {

class CHiSlipInputAssembler {
public:
    static constexpr size_t kMessageLimit = CScpiMessageQueue::kMessageLimit;
    static constexpr size_t kBlockLimit = CScpiMessageQueue::kBlockLimit;

    // Payload bytes of a Data or DataEnd with that message's ID; bEnd: these
    // are the last bytes of a DataEnd (size 0 for an empty DataEnd).
    void Append(const uint8_t* pBytes, size_t size, bool bEnd, uint32_t messageId)
    {
        m_Messages.Feed(reinterpret_cast<const char*>(pBytes), size, bEnd, messageId);
    }
    bool HasWhole() const { return m_Messages.GetWholeCount() > 0; }
    // Whole messages read ahead behind the first fill up the read-ahead: the
    // session takes no more from its socket until the first has been read.
    bool IsReadAheadFull() const { return HasWhole() && m_Messages.GetHeldSize() >= CScpiMessageQueue::kReadAhead; }
    // The unread bytes of the first whole message (0 when none is whole).
    size_t WholeSize() const { return m_Messages.GetFirstSize(); }
    uint32_t WholeMessageId() const { return m_Messages.GetFirstTag(); }
    // The first whole message ended with END (its DataEnd), not at an NL
    // before it nor cut.
    bool WholeEndsWithEnd() const { return HasWhole() && m_Messages.GetFirstEnd() == CScpiMessageQueue::EEnd::End; }
    // True when a part of the first whole message has been read.
    bool IsWholeBegun() const { return m_Messages.IsFirstBegun(); }
    // Copies at most maximum bytes of the first whole message and never bytes
    // of the next; bEnd is true when the copy reaches its end (the message is
    // then gone). A zero-byte message is read as 0 bytes with bEnd.
    size_t Read(uint8_t* pBuffer, size_t maximum, bool& bEnd)
    {
        bool bCut = false;
        return Read(pBuffer, maximum, bEnd, bCut);
    }
    // As Read; bCut tells, with bEnd, that the message was cut (zero bytes).
    size_t Read(uint8_t* pBuffer, size_t maximum, bool& bEnd, bool& bCut);
    // A byte above 0x20 is held after the first whole message when that one
    // has been begun, else in any message held.
    bool HoldsProgramData() const;
    // True while neither a whole message nor a begun one is held, and no
    // message's rest is being dropped.
    bool IsEmpty() const { return !HasWhole() && !m_Messages.HasPartial(); }
    // The memory the held bytes take.
    size_t GetReservedSize() const { return m_Messages.GetReservedSize(); }
    // Forgets every message, whole and partial, and frees the memory.
    void Clear() { m_Messages.Clear(); }

private:
    CScpiMessageQueue m_Messages{CScpiMessageScanner::EIndefiniteEnd::AtEnd};
};

}  // namespace QvOrvane
