// What one session's misbehaviour leaves to the others: a half message, a
// drip, END alone, an over-long message, a device clear and a client that
// reads no replies, each beside well-behaved sessions that must be answered
// within the usual bound with their own replies whole and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HiSlipSessionFixture.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

class HiSlipSessionIsolation : public HiSlipSessionFixture {
protected:
    // Two well-behaved sessions ask in turn while the misbehaving one is at it.
    void ExpectOthersServed(RawSession& b, RawSession& c, int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i) {
            for (RawSession* s : {&b, &c}) {
                const uint32_t id = Send(*s, "*IDN?\n");
                EXPECT_EQ(Reply(*s, id), FakeScpiManager::kIdn);
            }
        }
    }
};

struct SMisbehaviour {
    const char* name;
    // Done by session a before and while b and c ask; returns what a still sends to end its message.
    std::function<std::string(RawSession& a)> begin;
};

}  // namespace

TEST_F(HiSlipSessionIsolation, HalfMessagesHoldNobodyAndArriveWhole)
{
    const std::vector<SMisbehaviour> cases = {
        {"Data without DataEnd",
         [](RawSession& a) {
             EXPECT_TRUE(a.sync.Send(EHiSlipMessageType::Data, 1, a.messageId, "*ID"));
             return RawPeer::Encode(EHiSlipMessageType::DataEnd, 0, a.messageId, "N?\n");
         }},
        {"half a header",
         [](RawSession& a) {
             const std::string bytes = RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, a.messageId, "*IDN?\n");
             EXPECT_TRUE(a.sync.SendBytes(bytes.substr(0, 7)));
             return bytes.substr(7);
         }},
        {"half a payload",
         [](RawSession& a) {
             const std::string bytes = RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, a.messageId, "*IDN?\n");
             EXPECT_TRUE(a.sync.SendBytes(bytes.substr(0, kHiSlipHeaderSize + 2)));
             return bytes.substr(kHiSlipHeaderSize + 2);
         }},
    };
    for (const SMisbehaviour& c : cases) {
        SCOPED_TRACE(c.name);
        RawSession a;
        RawSession b;
        RawSession d;
        ASSERT_TRUE(a.Open(port, "hislip10"));
        ASSERT_TRUE(b.Open(port, "hislip10"));
        ASSERT_TRUE(d.Open(port, "hislip10"));
        const uint32_t id = a.messageId;
        const std::string rest = c.begin(a);
        ExpectOthersServed(b, d);
        ASSERT_TRUE(a.sync.SendBytes(rest));
        a.messageId += 2;
        EXPECT_EQ(Reply(a, id), FakeScpiManager::kIdn);
    }
    EXPECT_EQ(rig.manager.partialReads.load(), 0) << "the manager saw only whole messages";
}

TEST_F(HiSlipSessionIsolation, DripperHoldsNobodyAndItsMessageArrivesWhole)
{
    RawSession a;
    RawSession b;
    RawSession c;
    Open(a);
    Open(b);
    Open(c);
    const uint32_t id = a.messageId;
    const std::string bytes = RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, id, "*IDN?\n");
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        ASSERT_TRUE(a.sync.SendBytes(bytes.substr(i, 1)));
        if (i % 4 == 0) {
            ExpectOthersServed(b, c, 1);
        }
    }
    ASSERT_TRUE(a.sync.SendBytes(bytes.substr(bytes.size() - 1)));
    EXPECT_EQ(Reply(a, id), FakeScpiManager::kIdn);
    EXPECT_EQ(rig.manager.partialReads.load(), 0);
}

TEST_F(HiSlipSessionIsolation, EndAloneEndsTheMessageBeforeIt)
{
    RawSession s;
    Open(s);
    // "*IDN?" ended by an empty DataEnd is one message without LF; an empty
    // DataEnd alone is a message of zero bytes; the next query is its own.
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::Data, 1, s.messageId, "*IDN?"));
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DataEnd, 0, s.messageId + 2, ""));
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DataEnd, 0, s.messageId + 4, ""));
    s.messageId += 6;
    const uint32_t id = Send(s, "*IDN?\n");
    EXPECT_EQ(Reply(s, id), FakeScpiManager::kIdn);
    ASSERT_TRUE(rig.manager.WaitForMessages(3));
    EXPECT_EQ(rig.manager.Messages(), (std::vector<std::string>{"*IDN?", "", "*IDN?\n"}));
}

TEST_F(HiSlipSessionIsolation, MessageBeyondTheReadLimitIsCutAndTheNextOneIsWhole)
{
    RawSession a;
    RawSession b;
    Open(a);
    Open(b);
    const size_t limit = CHiSlipInputAssembler::kMessageLimit;
    ASSERT_TRUE(a.sync.Send(EHiSlipMessageType::Data, 1, a.messageId, std::string(limit + 100, 'x')));
    ExpectOthersServed(b, b, 1);
    ASSERT_TRUE(a.sync.Send(EHiSlipMessageType::DataEnd, 1, a.messageId + 2, "more\n"));
    a.messageId += 4;
    const uint32_t id = Send(a, "*IDN?\n");
    EXPECT_EQ(Reply(a, id), FakeScpiManager::kIdn);
    // b's two queries, a's message cut at the limit, a's query; nothing of the rest.
    const std::vector<std::string> messages = rig.manager.Messages();
    ASSERT_EQ(messages.size(), 4u);
    const auto cut = std::find_if(messages.begin(), messages.end(), [](const std::string& m) { return m.empty(); });
    ASSERT_NE(cut, messages.end()) << "the cut message comes as one of zero bytes: none of it runs";
    EXPECT_EQ(messages.back(), "*IDN?\n") << "the rest up to its DataEnd went";
}

TEST_F(HiSlipSessionIsolation, DeviceClearOfOneSessionLeavesAnotherSessionsHalfMessage)
{
    RawSession a;
    RawSession b;
    Open(a);
    Open(b);
    // b's message is half received when a clears.
    ASSERT_TRUE(b.sync.Send(EHiSlipMessageType::Data, 1, b.messageId, "*ID"));
    ASSERT_TRUE(a.sync.Send(EHiSlipMessageType::Data, 1, a.messageId, "*ID"));
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
    Expect(a.async, EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0);
    ASSERT_TRUE(a.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
    Expect(a.sync, EHiSlipMessageType::DeviceClearAcknowledge, 0);
    ASSERT_TRUE(b.sync.Send(EHiSlipMessageType::DataEnd, 0, b.messageId, "N?\n"));
    EXPECT_EQ(Reply(b, b.messageId), FakeScpiManager::kIdn);
    // a's half message went with its clear: its next query stands alone.
    a.messageId = kHiSlipFirstClientMessageId;
    const uint32_t id = Send(a, "*IDN?\n");
    EXPECT_EQ(Reply(a, id), FakeScpiManager::kIdn);
    EXPECT_EQ(rig.manager.Messages(), (std::vector<std::string>{"*IDN?\n", "*IDN?\n"}));
}

TEST_F(HiSlipSessionIsolation, PipelinedMessagesReachTheManagerOneAtATime)
{
    RawSession s;
    Open(s);
    rig.manager.HoldInput(true);
    std::string bytes;
    for (int i = 0; i < 3; ++i) {
        bytes +=
            RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, s.messageId + 2 * i, "*SRE " + std::to_string(i) + "\n");
    }
    ASSERT_TRUE(s.sync.SendBytes(bytes));
    CHiSlipConnection* pSession = rig.admin.Session(0);
    ASSERT_NE(pSession, nullptr);
    ASSERT_TRUE(Eventually([&] { return pSession->GetInputSize() == 7; }));
    EXPECT_EQ(pSession->GetInputSize(), 7u) << "only the first of three";
    rig.manager.HoldInput(false);
    ASSERT_TRUE(rig.manager.WaitForMessages(3));
    EXPECT_EQ(rig.manager.Messages(), (std::vector<std::string>{"*SRE 0\n", "*SRE 1\n", "*SRE 2\n"}));
}

TEST_F(HiSlipSessionIsolation, ClientThatReadsNoRepliesHoldsNobodyAndCanStillClear)
{
    RawSession a;
    RawSession b;
    RawSession c;
    Open(a);
    Open(b);
    Open(c);
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0, SizePayload(65536)));
    Expect(a.async, EHiSlipMessageType::AsyncMaximumMessageSizeResponse);
    // 20 MB in pieces of 64 KiB that a never reads.
    const size_t size = 20 * 1024 * 1024;
    Send(a, "RESP " + std::to_string(size) + "?\n");
    ExpectOthersServed(b, c);
    // Its own next message waits for its reply; its asynchronous channel answers.
    Send(a, "*IDN?\n");
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncStatusQuery, 1, 0));
    Expect(a.async, EHiSlipMessageType::AsyncStatusResponse);
    ExpectOthersServed(b, c, 1);
    // The device clear drops the reply pieces not written yet and the waiting message.
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
    Expect(a.async, EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0);
    ASSERT_TRUE(a.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
    size_t discarded = 0;
    Message m;
    while (a.sync.Receive(m) && m.header.Type() == EHiSlipMessageType::Data) {
        discarded += m.payload.size();
    }
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::DeviceClearAcknowledge);
    EXPECT_LT(discarded, size / 2) << "the queued pieces went with the clear";
    a.messageId = kHiSlipFirstClientMessageId;
    const uint32_t id = Send(a, "*IDN?\n");
    EXPECT_EQ(Reply(a, id), FakeScpiManager::kIdn);
    ExpectOthersServed(b, c, 1);
}

TEST_F(HiSlipSessionIsolation, ClosingTheChannelEndsASessionThatReadsNoReplies)
{
    RawSession a;
    Open(a);
    Send(a, "RESP 20000000?\n");
    ASSERT_TRUE(Eventually([&] { return rig.manager.Messages().size() == 1; }));
    rig.admin.Session(0)->Stop();
    // What reached the client before the close, then the end.
    Message m;
    while (a.sync.Receive(m)) {
    }
    EXPECT_TRUE(a.sync.WaitClosed()) << "no close waits for the unread reply";
}
