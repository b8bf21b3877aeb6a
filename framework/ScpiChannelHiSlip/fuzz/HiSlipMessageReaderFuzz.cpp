// libFuzzer target of a HiSLIP session's message reader: headers and the
// payloads a session collects itself, from bytes that arrive in pieces. The
// first byte chooses the piece size, the second the payload limit; every
// header whose payload fits the limit is followed by its payload, as the
// session reads a sub-address or a lock string, and every longer one is
// dropped as the session drops it. Every step must take no byte beyond its
// stage and hand out exactly the announced payload. The payloads
// of Data and DataEnd also go to a session's input assembler, which must hand
// out only whole messages within its limits, in pieces of the read size: each
// ended by END, or by an NL that the message scanner finds as its only end,
// or cut and then empty.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "RemoteCommon/QvScpiMessageScanner.h"
#include "ScpiChannelHiSlip/QvHiSlipInputAssembler.h"
#include "ScpiChannelHiSlip/QvHiSlipMessageReader.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using QvOrvane::EHiSlipReadResult;
    if (size < 2) {
        return 0;
    }
    const size_t pieceSize = (data[0] & 0x3F) + 1;
    const uint64_t limit = static_cast<uint64_t>(data[1]) * 16;
    QvOrvane::CHiSlipMessageReader reader;
    QvOrvane::CHiSlipInputAssembler input;
    size_t pos = 2;
    while (pos < size) {
        const size_t n = size - pos < pieceSize ? size - pos : pieceSize;
        // An exact-size copy, so that the sanitizer sees any read past it.
        std::vector<uint8_t> piece(data + pos, data + pos + n);
        const size_t wanted = reader.Wanted();
        size_t used = 0;
        const EHiSlipReadResult result = reader.Feed(piece.data(), piece.size(), used);
        Require(used <= n && used <= wanted);
        Require(result != EHiSlipReadResult::NeedMore || used == n);
        pos += used;
        if (result == EHiSlipReadResult::HeaderComplete) {
            Require(reader.Header().HasValidPrologue());
            const EHiSlipReadResult next = reader.ExpectPayload(limit);
            const uint64_t length = reader.Header().payloadLength;
            Require((next == EHiSlipReadResult::PayloadTooLong) == (length > limit));
            Require((next == EHiSlipReadResult::PayloadComplete) == (length == 0));
            Require(next != EHiSlipReadResult::NeedMore || reader.Wanted() == length);
            if (next == EHiSlipReadResult::PayloadTooLong) {
                Require(reader.DropPayload() == EHiSlipReadResult::NeedMore);
                Require(reader.Wanted() == length);
            }
        } else if (result == EHiSlipReadResult::PayloadComplete) {
            Require(reader.Payload().size() == reader.Header().payloadLength);
            const auto type = reader.Header().Type();
            if (type == QvOrvane::EHiSlipMessageType::Data || type == QvOrvane::EHiSlipMessageType::DataEnd) {
                const std::string& payload = reader.Payload();
                input.Append(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                             type == QvOrvane::EHiSlipMessageType::DataEnd, reader.Header().messageParameter);
                while (input.HasWhole()) {
                    const bool bWithEnd = input.WholeEndsWithEnd();
                    std::string message;
                    bool bEnd = false;
                    bool bCut = false;
                    while (!bEnd) {
                        const size_t whole = input.WholeSize();
                        Require(whole <= QvOrvane::CHiSlipInputAssembler::kMessageLimit +
                                             QvOrvane::CHiSlipInputAssembler::kBlockLimit);
                        std::vector<uint8_t> buffer(pieceSize);
                        const size_t got = input.Read(buffer.data(), buffer.size(), bEnd, bCut);
                        Require(got == (whole < pieceSize ? whole : pieceSize));
                        Require(bEnd == (got == whole));
                        message.append(reinterpret_cast<const char*>(buffer.data()), got);
                    }
                    Require(!bCut || (message.empty() && !bWithEnd));
                    if (!bCut && !bWithEnd) {
                        // Ended at an NL: the scanner finds it at the last byte only.
                        QvOrvane::CScpiMessageScanner scanner(QvOrvane::CScpiMessageScanner::EIndefiniteEnd::AtEnd);
                        Require(!message.empty());
                        for (size_t i = 0; i < message.size(); ++i) {
                            Require(scanner.Step(message[i]) == (i + 1 == message.size()));
                        }
                    }
                }
            }
        } else if (result == EHiSlipReadResult::BadPrologue) {
            Require(!reader.Header().HasValidPrologue());
        }
    }
    return 0;
}
