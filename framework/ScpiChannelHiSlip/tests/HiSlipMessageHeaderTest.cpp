// The HiSLIP header on the wire, the framing of headers that arrive in
// pieces, and the server's identity values.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"

using namespace QvOrvane;

namespace {

std::vector<uint8_t> Wire(const SHiSlipMessageHeader& h)
{
    uint8_t wire[kHiSlipHeaderSize];
    EncodeHiSlipHeader(h, wire);
    return std::vector<uint8_t>(wire, wire + sizeof wire);
}

}  // namespace

TEST(HiSlipMessageHeader, DataEndExampleIsByteExact)
{
    SHiSlipMessageHeader h = SHiSlipMessageHeader::Make(EHiSlipMessageType::DataEnd, 1, 258);
    EXPECT_EQ(h.payloadLength, 0u);
    h.payloadLength = 5;
    const std::vector<uint8_t> expected = {0x48, 0x53, 0x07, 0x01, 0x00, 0x00, 0x01, 0x02,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05};
    EXPECT_EQ(Wire(h), expected);
}

TEST(HiSlipMessageHeader, DecodeGivesBackWhatWasEncoded)
{
    SHiSlipMessageHeader h = SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncLock, 1, 0xA1B2C3D4u);
    h.payloadLength = 0x0102030405060708ull;
    const std::vector<uint8_t> wire = Wire(h);
    EXPECT_EQ(wire[8], 0x01);  // high half first
    EXPECT_EQ(wire[15], 0x08);
    SHiSlipMessageHeader back;
    ASSERT_EQ(DecodeHiSlipHeader(wire.data(), back), EHiSlipHeaderResult::Complete);
    EXPECT_EQ(back.Type(), EHiSlipMessageType::AsyncLock);
    EXPECT_EQ(back.controlCode, 1);
    EXPECT_EQ(back.messageParameter, 0xA1B2C3D4u);
    EXPECT_EQ(back.payloadLength, 0x0102030405060708ull);
}

TEST(HiSlipMessageHeader, MaximumMessageSizePayloadIsTwoToTheThirtyThird)
{
    const uint64_t wire = HiSlipHostToNetwork64(kHiSlipMaximumMessageSize);
    uint8_t bytes[8];
    std::memcpy(bytes, &wire, sizeof bytes);
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), expected);
    EXPECT_EQ(HiSlipNetworkToHost64(wire), kHiSlipMaximumMessageSize);
}

TEST(HiSlipMessageHeader, IdentityValues)
{
    EXPECT_EQ(HiSlipInitializeResponseParameter(1, 0, 1), 0x01000001u);
    EXPECT_EQ(HiSlipInitializeResponseParameter(1, 0, 0xFFFF), 0x0100FFFFu);
    EXPECT_EQ(kHiSlipVendorId, 0x5156);
}

TEST(HiSlipMessageHeader, VersionNegotiationAnswersOnePointZero)
{
    struct Case {
        uint16_t client;
        bool ok;
    };
    const Case cases[] = {{0x0100, true},  {0x0101, true},  {0x0200, true},
                          {0x0009, false}, {0x0000, false}, {0x00FF, false}};
    for (const Case& c : cases) {
        uint8_t major = 9;
        uint8_t minor = 9;
        EXPECT_EQ(NegotiateHiSlipVersion(c.client, major, minor), c.ok) << std::hex << c.client;
        if (c.ok) {
            EXPECT_EQ(major, 1);
            EXPECT_EQ(minor, 0);
        }
    }
}

TEST(HiSlipHeaderReader, HeaderInSegmentsOfTenAndSixIsRead)
{
    SHiSlipMessageHeader h = SHiSlipMessageHeader::Make(EHiSlipMessageType::Data, 0, 77);
    h.payloadLength = 12;
    const std::vector<uint8_t> wire = Wire(h);
    CHiSlipHeaderReader reader;
    size_t used = 0;
    EXPECT_EQ(reader.Feed(wire.data(), 10, used), EHiSlipHeaderResult::NeedMore);
    EXPECT_EQ(used, 10u);
    EXPECT_EQ(reader.Feed(wire.data() + 10, 6, used), EHiSlipHeaderResult::Complete);
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(reader.Header().messageParameter, 77u);
    EXPECT_EQ(reader.Header().payloadLength, 12u);
}

TEST(HiSlipHeaderReader, TakesNoMoreThanTheHeader)
{
    std::vector<uint8_t> bytes = Wire(SHiSlipMessageHeader::Make(EHiSlipMessageType::Trigger, 1, 5));
    bytes.push_back('x');
    CHiSlipHeaderReader reader;
    size_t used = 0;
    EXPECT_EQ(reader.Feed(bytes.data(), bytes.size(), used), EHiSlipHeaderResult::Complete);
    EXPECT_EQ(used, kHiSlipHeaderSize);
}

TEST(HiSlipHeaderReader, BadPrologueIsRefused)
{
    std::vector<uint8_t> wire = Wire(SHiSlipMessageHeader::Make(EHiSlipMessageType::Data, 0, 0));
    wire[1] = 'X';
    CHiSlipHeaderReader reader;
    size_t used = 0;
    EXPECT_EQ(reader.Feed(wire.data(), wire.size(), used), EHiSlipHeaderResult::BadPrologue);
}

// Every split of a stream of headers gives the same headers.
TEST(HiSlipHeaderReader, AnySplitGivesTheSameHeaders)
{
    std::mt19937 random(42);
    std::vector<uint8_t> stream;
    std::vector<uint32_t> parameters;
    for (uint32_t i = 0; i < 50; ++i) {
        const uint32_t parameter = static_cast<uint32_t>(random());
        parameters.push_back(parameter);
        const std::vector<uint8_t> w = Wire(SHiSlipMessageHeader::Make(EHiSlipMessageType::DataEnd, 1, parameter));
        stream.insert(stream.end(), w.begin(), w.end());
    }
    CHiSlipHeaderReader reader;
    std::vector<uint32_t> seen;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t piece = std::min<size_t>(1 + random() % 20, stream.size() - at);
        size_t offset = 0;
        while (offset < piece) {
            size_t used = 0;
            const EHiSlipHeaderResult r = reader.Feed(stream.data() + at + offset, piece - offset, used);
            ASSERT_NE(r, EHiSlipHeaderResult::BadPrologue);
            offset += used;
            if (r == EHiSlipHeaderResult::Complete) {
                seen.push_back(reader.Header().messageParameter);
            }
        }
        at += piece;
    }
    EXPECT_EQ(seen, parameters);
}
