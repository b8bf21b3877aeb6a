// A session's message reader over byte strings: headers and collected
// payloads in pieces of every size, the limit, a bad prologue, and that no
// byte beyond a stage is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScpiChannelHiSlip/QvHiSlipMessageReader.h"

using namespace QvOrvane;

namespace {

// The wire form of a message: its header and its payload.
std::string Message(EHiSlipMessageType type, const std::string& payload)
{
    SHiSlipMessageHeader h = SHiSlipMessageHeader::Make(type, 0, 0x01020304u);
    h.payloadLength = payload.size();
    uint8_t wire[kHiSlipHeaderSize];
    EncodeHiSlipHeader(h, wire);
    return std::string(reinterpret_cast<const char*>(wire), sizeof wire) + payload;
}

struct Outcome {
    std::vector<EHiSlipReadResult> results;  // every result other than NeedMore, in order
    std::vector<std::string> payloads;       // each PayloadComplete's payload
    size_t taken = 0;                        // bytes the reader took
};

// Feeds the bytes in pieces of the size; every header's payload is collected
// when it fits the limit, as a session collects a sub-address.
Outcome FeedAll(const std::string& bytes, size_t piece, uint64_t limit)
{
    Outcome o;
    CHiSlipMessageReader reader;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t n = std::min(piece, bytes.size() - pos);
        size_t used = 0;
        const EHiSlipReadResult r = reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + pos, n, used);
        pos += used;
        o.taken += used;
        if (r == EHiSlipReadResult::NeedMore) {
            continue;
        }
        o.results.push_back(r);
        if (r == EHiSlipReadResult::PayloadComplete) {
            o.payloads.push_back(reader.Payload());
        } else if (r == EHiSlipReadResult::HeaderComplete) {
            const EHiSlipReadResult next = reader.ExpectPayload(limit);
            if (next == EHiSlipReadResult::PayloadTooLong) {
                o.results.push_back(next);
                break;
            }
            if (next == EHiSlipReadResult::PayloadComplete) {
                o.results.push_back(next);
                o.payloads.push_back(reader.Payload());
            }
        } else {
            break;
        }
    }
    return o;
}

}  // namespace

TEST(HiSlipMessageReader, MessagesInPiecesOfEverySizeGiveTheirHeadersAndPayloads)
{
    const std::string bytes = Message(EHiSlipMessageType::Initialize, "hislip10") +
                              Message(EHiSlipMessageType::AsyncLock, "") +
                              Message(EHiSlipMessageType::AsyncLock, std::string(300, 'x'));
    for (size_t piece = 1; piece <= bytes.size(); ++piece) {
        const Outcome o = FeedAll(bytes, piece, 300);
        const std::vector<EHiSlipReadResult> expected = {
            EHiSlipReadResult::HeaderComplete,  EHiSlipReadResult::PayloadComplete, EHiSlipReadResult::HeaderComplete,
            EHiSlipReadResult::PayloadComplete, EHiSlipReadResult::HeaderComplete,  EHiSlipReadResult::PayloadComplete};
        ASSERT_EQ(o.results, expected) << "piece " << piece;
        EXPECT_EQ(o.payloads, (std::vector<std::string>{"hislip10", "", std::string(300, 'x')})) << piece;
        EXPECT_EQ(o.taken, bytes.size()) << piece;
    }
}

struct BadCase {
    const char* name;
    std::string bytes;
    uint64_t limit;
    std::vector<EHiSlipReadResult> results;
    size_t taken;  // nothing beyond the stage that ended
};

class HiSlipMessageReaderBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(HiSlipMessageReaderBad, StopsWhereTheMessageGoesWrong)
{
    const BadCase& c = GetParam();
    for (size_t piece : {size_t{1}, size_t{7}, c.bytes.size()}) {
        const Outcome o = FeedAll(c.bytes, piece, c.limit);
        EXPECT_EQ(o.results, c.results) << "piece " << piece;
        EXPECT_EQ(o.taken, c.taken) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HiSlipMessageReaderBad,
    ::testing::Values(BadCase{"BadPrologueAfterSixteenBytes",
                              "XS" + Message(EHiSlipMessageType::Data, "abc").substr(2),
                              100,
                              {EHiSlipReadResult::BadPrologue},
                              16},
                      BadCase{"PayloadAboveTheLimitStaysUnread",
                              Message(EHiSlipMessageType::Initialize, std::string(11, 'a')),
                              10,
                              {EHiSlipReadResult::HeaderComplete, EHiSlipReadResult::PayloadTooLong},
                              16},
                      BadCase{"PayloadAtTheLimitIsRead",
                              Message(EHiSlipMessageType::Initialize, std::string(10, 'a')),
                              10,
                              {EHiSlipReadResult::HeaderComplete, EHiSlipReadResult::PayloadComplete},
                              26},
                      BadCase{"ShortHeaderNeedsMore", Message(EHiSlipMessageType::Data, "").substr(0, 15), 10, {}, 15}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(HiSlipMessageReader, TakesNoByteBeyondTheHeaderUntilToldToCollect)
{
    const std::string bytes = Message(EHiSlipMessageType::Data, "*IDN?\n");
    CHiSlipMessageReader reader;
    size_t used = 0;
    EXPECT_EQ(reader.Wanted(), kHiSlipHeaderSize);
    EXPECT_EQ(reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), used),
              EHiSlipReadResult::HeaderComplete);
    EXPECT_EQ(used, kHiSlipHeaderSize);
    EXPECT_EQ(reader.Header().Type(), EHiSlipMessageType::Data);
    EXPECT_EQ(reader.Header().messageParameter, 0x01020304u);
    EXPECT_EQ(reader.Header().payloadLength, 6u);
    // A header read elsewhere: only its payload is collected.
    EXPECT_EQ(reader.ExpectPayload(reader.Header(), 6), EHiSlipReadResult::NeedMore);
    EXPECT_EQ(reader.Wanted(), 6u);
    EXPECT_EQ(reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + used, 100, used),
              EHiSlipReadResult::PayloadComplete);
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(reader.Payload(), "*IDN?\n");
    // The next Feed starts a new header.
    EXPECT_EQ(reader.Wanted(), kHiSlipHeaderSize);
}

TEST(HiSlipMessageReader, APayloadBeyondTheLimitIsDroppedInPiecesAndTheNextHeaderFollows)
{
    const std::string bytes = Message(EHiSlipMessageType::AsyncLock, std::string(300, 'x')) +
                              Message(EHiSlipMessageType::AsyncStatusQuery, "") +
                              Message(EHiSlipMessageType::Error, "");
    for (size_t piece = 1; piece <= bytes.size(); ++piece) {
        CHiSlipMessageReader reader;
        std::vector<EHiSlipReadResult> results;
        std::vector<EHiSlipMessageType> types;
        size_t pos = 0;
        while (pos < bytes.size()) {
            const size_t n = std::min(piece, bytes.size() - pos);
            size_t used = 0;
            EHiSlipReadResult r = reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + pos, n, used);
            ASSERT_LE(used, n);
            pos += used;
            if (r == EHiSlipReadResult::HeaderComplete) {
                types.push_back(reader.Header().Type());
                r = reader.ExpectPayload(10);
                if (r == EHiSlipReadResult::PayloadTooLong) {
                    results.push_back(r);
                    r = reader.DropPayload();
                    EXPECT_EQ(reader.Wanted(), 300u) << piece;
                }
            }
            if (r != EHiSlipReadResult::NeedMore) {
                results.push_back(r);
            }
        }
        const std::vector<EHiSlipReadResult> expected = {
            EHiSlipReadResult::PayloadTooLong, EHiSlipReadResult::PayloadDropped, EHiSlipReadResult::PayloadComplete,
            EHiSlipReadResult::PayloadComplete};
        EXPECT_EQ(results, expected) << "piece " << piece;
        EXPECT_EQ(types,
                  (std::vector<EHiSlipMessageType>{EHiSlipMessageType::AsyncLock, EHiSlipMessageType::AsyncStatusQuery,
                                                   EHiSlipMessageType::Error}))
            << piece;
    }
    CHiSlipMessageReader empty;
    EXPECT_EQ(empty.DropPayload(), EHiSlipReadResult::PayloadDropped) << "nothing announced, nothing to drop";
}
