#pragma once
// CHiSlipMessageReader: frames one HiSLIP message of a session from the bytes
// of its connection: the 16-byte header, then, when the session reads the
// payload itself (a sub-address, a lock string, a management command), the
// payload up to a limit the session names, or a payload taken and dropped.
// No socket: bytes go in; need-more, a stage complete, or bad comes out, with
// how many bytes were taken. It never takes a byte beyond the current stage,
// so a payload the session leaves (Data, assembled by the session's input)
// stays where it is.
//
//   CHiSlipMessageReader reader;
//   size_t used = 0;
//   reader.Feed(bytes, 16, used);              // HeaderComplete, used 16
//   reader.ExpectPayload(255);                 // NeedMore (5 bytes announced)
//   reader.Feed(bytes + 16, 5, used);          // PayloadComplete, Payload() has them
//   reader.Feed(next, 16, used);               // HeaderComplete (20000 bytes announced)
//   reader.ExpectPayload(255);                 // PayloadTooLong: nothing collected
//   reader.DropPayload();                      // NeedMore
//   reader.Feed(next + 16, 20000, used);       // PayloadDropped, used 20000
//
// Threading: none; a reader belongs to one socket, read on the socket loop.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"

namespace QvOrvane {

enum class EHiSlipReadResult {
    NeedMore,         // the current stage lacks bytes; Wanted() says how many
    HeaderComplete,   // Header() holds a header with prologue "HS"
    PayloadComplete,  // Payload() holds the whole payload of Header()
    BadPrologue,      // the header's first two bytes are not "HS"
    PayloadTooLong,   // the header announces more payload than the limit
    PayloadDropped,   // the whole payload of Header() was taken and dropped
};

class CHiSlipMessageReader {
public:
    // Takes at most Wanted() of the bytes; used says how many. In the header
    // stage the result is NeedMore, HeaderComplete or BadPrologue; in the
    // payload stage NeedMore or PayloadComplete; while dropping NeedMore or
    // PayloadDropped. After a complete, dropped or bad result the next Feed
    // starts a new header.
    EHiSlipReadResult Feed(const uint8_t* pBytes, size_t size, size_t& used);
    // After HeaderComplete: collect the payload of at most limit bytes.
    // PayloadTooLong (nothing is collected; the payload stays unread) when the
    // header announces more, PayloadComplete at once for an empty payload,
    // NeedMore otherwise.
    EHiSlipReadResult ExpectPayload(uint64_t limit);
    // Starts the payload stage of a header the caller read before.
    EHiSlipReadResult ExpectPayload(const SHiSlipMessageHeader& header, uint64_t limit);
    // After HeaderComplete or PayloadTooLong: the payload of Header() is taken
    // as it comes and dropped. PayloadDropped at once for an empty payload,
    // NeedMore otherwise.
    EHiSlipReadResult DropPayload();
    // Bytes still missing in the current stage (16 for a new header).
    size_t Wanted() const;
    const SHiSlipMessageHeader& Header() const { return m_Header; }
    const std::string& Payload() const { return m_sPayload; }
    // Forgets the message; the next Feed starts a header.
    void Reset();

private:
    enum class EStage { Header, Payload, Drop, Done };

    EStage m_eStage = EStage::Header;
    CHiSlipHeaderReader m_HeaderReader;  // the header stage
    SHiSlipMessageHeader m_Header;       // the last header taken
    std::string m_sPayload;              // the payload collected so far
    size_t m_nPayloadLength = 0;         // the payload stage's length (within the limit)
    size_t m_nHeaderCollected = 0;       // header bytes taken so far
    uint64_t m_nDropRemaining = 0;       // payload bytes still to drop
};

}  // namespace QvOrvane
