// SCPI data of a HiSLIP session: responses split by the client's maximum
// message size, interrupted queries and the maximum message size exchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiSlipSessionFixture.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

using HiSlipSessionData = HiSlipSessionFixture;

TEST_F(HiSlipSessionData, ResponseIsSplitByTheClientMaximumWithTheHeaderCounted)
{
    RawSession s;
    Open(s);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0, SizePayload(1024)));
    Message m = Expect(s.async, EHiSlipMessageType::AsyncMaximumMessageSizeResponse, 0);
    EXPECT_EQ(m.payload, std::string("\x00\x00\x00\x02\x00\x00\x00\x00", 8));

    const uint32_t id = Send(s, "RESP 3000\n");
    const std::vector<std::pair<EHiSlipMessageType, size_t>> expected = {
        {EHiSlipMessageType::Data, 1008}, {EHiSlipMessageType::Data, 1008}, {EHiSlipMessageType::DataEnd, 984}};
    std::string reply;
    for (const auto& [type, size] : expected) {
        Message piece = Expect(s.sync, type, 0);
        EXPECT_EQ(piece.header.messageParameter, id);
        EXPECT_EQ(piece.payload.size(), size);
        EXPECT_LE(piece.payload.size() + kHiSlipHeaderSize, 1024u);
        reply += piece.payload;
    }
    ASSERT_EQ(reply.size(), 3000u);
    EXPECT_EQ(reply.substr(0, 3), "ABC");
    EXPECT_EQ(reply[2999], static_cast<char>('A' + 2999 % 26));
}

TEST_F(HiSlipSessionData, RequestsInPiecesReachTheManagerWhole)
{
    RawSession s;
    Open(s);
    // Data pieces of one message, the last one DataEnd.
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::Data, 1, s.messageId, "*ID"));
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::Data, 0, s.messageId, ""));
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DataEnd, 0, s.messageId, "N?\n"));
    EXPECT_EQ(Reply(s, s.messageId), FakeScpiManager::kIdn);
    ASSERT_TRUE(rig.manager.WaitForMessages(1));
    EXPECT_EQ(rig.manager.Messages()[0], "*IDN?\n");
}

TEST_F(HiSlipSessionData, NewRequestWhileAResponseIsHalfSentInterruptsIt)
{
    RawSession s;
    Open(s);
    const uint32_t first = Send(s, "PART?\n");
    Message part = Expect(s.sync, EHiSlipMessageType::Data, 0);
    EXPECT_EQ(part.header.messageParameter, first);
    EXPECT_EQ(part.payload.size(), FakeScpiManager::kPartSize);

    const uint32_t second = Send(s, "SYST:ERR?\n", 0);
    Message async = Expect(s.async, EHiSlipMessageType::AsyncInterrupted, 0);
    EXPECT_EQ(async.header.messageParameter, second);
    Message sync = Expect(s.sync, EHiSlipMessageType::Interrupted, 0);
    EXPECT_EQ(sync.header.messageParameter, second);
    // The manager ended the interrupted response; the new one goes out.
    EXPECT_EQ(Reply(s, second), "-410,\"Query INTERRUPTED\"\n");
    EXPECT_EQ(rig.manager.Errors(), std::vector<int32_t>{-410});
}

TEST_F(HiSlipSessionData, UnconfirmedCompleteResponseIsInterruptedWithoutMessages)
{
    RawSession s;
    Open(s);
    const uint32_t first = Send(s, "*IDN?\n");
    EXPECT_EQ(Reply(s, first), FakeScpiManager::kIdn);
    // RMT-delivered 0: the client did not take the response.
    const uint32_t second = Send(s, "SYST:ERR?\n", 0);
    Message m = Expect(s.sync, EHiSlipMessageType::DataEnd, 0);
    EXPECT_EQ(m.header.messageParameter, second);
    EXPECT_EQ(m.payload, "-410,\"Query INTERRUPTED\"\n");
    ExpectSilence(s.async);
    // Confirmed: nothing is interrupted.
    const uint32_t third = Send(s, "SYST:ERR?\n", 1);
    EXPECT_EQ(Reply(s, third), "0,\"No error\"\n");
    EXPECT_EQ(rig.manager.Errors(), std::vector<int32_t>{-410});
}

TEST_F(HiSlipSessionData, MaximumMessageSizeBelow1024EndsTheSessionAndKeepsTheStoredSize)
{
    RawSession s;
    Open(s);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0, SizePayload(2048)));
    Expect(s.async, EHiSlipMessageType::AsyncMaximumMessageSizeResponse, 0);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0, SizePayload(1023)));
    Message fatal = Expect(s.async, EHiSlipMessageType::FatalError, 0);
    EXPECT_EQ(fatal.payload, HiSlipText::kPayloadTooSmall);
    EXPECT_TRUE(s.async.WaitClosed());
    Message syncFatal = Expect(s.sync, EHiSlipMessageType::FatalError, 0);
    EXPECT_EQ(syncFatal.payload, HiSlipText::kPayloadTooSmall);
    // The synchronous channel still carries data, in pieces of the old maximum.
    const uint32_t id = Send(s, "RESP 3000\n");
    Message first = Expect(s.sync, EHiSlipMessageType::Data);
    EXPECT_EQ(first.payload.size(), 2048u - kHiSlipHeaderSize);
    EXPECT_EQ(first.header.messageParameter, id);
    Message last = Expect(s.sync, EHiSlipMessageType::DataEnd);
    EXPECT_EQ(last.payload.size(), 3000u - (2048u - kHiSlipHeaderSize));
}

TEST_F(HiSlipSessionData, MaximumMessageSizeWithAPayloadOtherThan8BytesIsAnError)
{
    RawSession s;
    Open(s);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0, "1234"));
    Message m = Expect(s.async, EHiSlipMessageType::Error, 0);
    EXPECT_EQ(m.payload, HiSlipText::kInvalidPayload);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0, SizePayload(1024)));
    Expect(s.async, EHiSlipMessageType::AsyncMaximumMessageSizeResponse, 0);
}

TEST_F(HiSlipSessionData, BadRmtControlCodeIsAFatalError)
{
    RawSession s;
    Open(s);
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DataEnd, 2, s.messageId, "*IDN?\n"));
    Message m = Expect(s.async, EHiSlipMessageType::FatalError, 1);
    EXPECT_EQ(m.payload, HiSlipText::kInvalidControlCode);
    Expect(s.sync, EHiSlipMessageType::FatalError, 1);
    EXPECT_TRUE(s.sync.WaitClosed());
}

TEST(HiSlipMessageIds, CompareInSerialOrder)
{
    struct Case {
        uint32_t a, b;
        int expected;
    } const cases[] = {
        {5, 5, 0},
        {1, 2, -1},
        {2, 1, 1},
        {0xFFFFFF00u, 0x10u, -1},  // wrapped: 0x10 is newer
        {0x10u, 0xFFFFFF00u, 1},
        {0, 0x7FFFFFFEu, -1},
        {0, 0x7FFFFFFFu, 1},
        {0x7FFFFFFEu, 0, 1},
        {0x7FFFFFFFu, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareMessageIds(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

}  // namespace
