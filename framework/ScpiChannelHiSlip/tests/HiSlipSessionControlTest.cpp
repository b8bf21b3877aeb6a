// Control messages of a HiSLIP session: the device clear handshake, the
// status byte with its service request, the status query, remote/local
// control and Trigger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiSlipSessionFixture.h"
#include "QvScpiResultCodes.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

using HiSlipSessionControl = HiSlipSessionFixture;

TEST_F(HiSlipSessionControl, DeviceClearRunsOverBothChannelsAndResetsTheMessageIds)
{
    RawSession s;
    Open(s);
    const uint32_t id = Send(s, "*IDN?\n");
    EXPECT_EQ(Reply(s, id), FakeScpiManager::kIdn);
    CHiSlipConnection* pSession = rig.admin.Session(0);
    ASSERT_NE(pSession, nullptr);

    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
    Expect(s.async, EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0);
    // A second one before DeviceClearComplete.
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
    Message again = Expect(s.async, EHiSlipMessageType::Error, 0);
    EXPECT_EQ(again.payload, "HiSLIP protcol error: device clear transaction already in progress");
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
    Expect(s.sync, EHiSlipMessageType::DeviceClearAcknowledge, 0);
    EXPECT_EQ(rig.manager.DeviceClears(), 1);
    uint32_t lastReceived = 0;
    uint32_t response = 0;
    pSession->GetMessageIds(lastReceived, response);
    EXPECT_EQ(lastReceived, kHiSlipNoMessageId);
    EXPECT_EQ(response, kHiSlipNoMessageId);

    // Out of order: DeviceClearComplete without AsyncDeviceClear.
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
    Message none = Expect(s.sync, EHiSlipMessageType::Error, 0);
    EXPECT_EQ(none.payload, "HiSLIP protcol error: no device clear transaction in progress");
    // The session goes on.
    s.messageId = kHiSlipFirstClientMessageId;
    const uint32_t after = Send(s, "*IDN?\n");
    EXPECT_EQ(Reply(s, after), FakeScpiManager::kIdn);
}

TEST_F(HiSlipSessionControl, DeviceClearDropsARequestThatIsBeingReceived)
{
    RawSession s;
    Open(s);
    rig.manager.HoldInput(true);
    Send(s, "*IDN?\n");
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
    Expect(s.async, EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0);
    rig.manager.HoldInput(false);
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
    Expect(s.sync, EHiSlipMessageType::DeviceClearAcknowledge, 0);
    EXPECT_TRUE(rig.manager.Messages().empty());
    s.messageId = kHiSlipFirstClientMessageId;
    const uint32_t id = Send(s, "*IDN?\n");
    EXPECT_EQ(Reply(s, id), FakeScpiManager::kIdn);
}

// The test plays the input thread that read a message before the clear and
// answers it while the clear runs or once it is done: the answer is refused
// and never reaches the client; the first request after the clear is
// answered with its own ID.
TEST_F(HiSlipSessionControl, AReplyToAMessageReadBeforeADeviceClearNeverFollowsTheClear)
{
    RawSession sessions[2];
    for (const bool bAnswerAfterTheClear : {false, true}) {
        SCOPED_TRACE(bAnswerAfterTheClear ? "answered after the clear" : "answered during the clear");
        RawSession& s = sessions[bAnswerAfterTheClear ? 1 : 0];
        Open(s);
        CHiSlipConnection* pSession = rig.admin.Session(bAnswerAfterTheClear ? 1 : 0);
        ASSERT_NE(pSession, nullptr);
        rig.manager.HoldInput(true);
        Send(s, "*IDN?\n");
        uint8_t buffer[64];
        size_t read = 0;
        bool bEnd = false;
        ASSERT_TRUE(
            Eventually([&] { return pSession->ReadInput(sizeof buffer, buffer, &read, &bEnd) == 0 && read > 0; }));
        ASSERT_TRUE(bEnd);
        ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
        Expect(s.async, EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0);
        const std::string stale = "stale reply\n";
        size_t written = 0;
        const auto answer = [&] {
            return pSession->WriteOutputEnd(stale.size(), reinterpret_cast<const uint8_t*>(stale.data()), &written);
        };
        if (!bAnswerAfterTheClear) {
            EXPECT_EQ(answer(), QvScpiInput_DeviceClear);
        }
        ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
        Expect(s.sync, EHiSlipMessageType::DeviceClearAcknowledge, 0);
        if (bAnswerAfterTheClear) {
            EXPECT_EQ(answer(), QvScpiInput_DeviceClear);
        }
        ExpectSilence(s.sync);
        rig.manager.HoldInput(false);
        s.messageId = kHiSlipFirstClientMessageId;
        const uint32_t id = Send(s, "*IDN?\n");
        EXPECT_EQ(Reply(s, id), FakeScpiManager::kIdn);
    }
}

TEST_F(HiSlipSessionControl, DeviceClearThatTheManagerNeverAcknowledgesEndsTheSession)
{
    RawSession s;
    Open(s);
    CHiSlipConnection* pSession = rig.admin.Session(0);
    ASSERT_NE(pSession, nullptr);
    pSession->SetDeviceClearAcknowledgeWait(200);
    rig.manager.HoldDeviceClear(true);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
    Expect(s.async, EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0);
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
    Message async = Expect(s.async, EHiSlipMessageType::FatalError, 0);
    EXPECT_EQ(async.payload, "Fatal HiSLIP server error");
    Message sync = Expect(s.sync, EHiSlipMessageType::FatalError, 0);
    EXPECT_EQ(sync.payload, "Fatal HiSLIP server error");
    EXPECT_TRUE(s.sync.WaitClosed());
}

TEST_F(HiSlipSessionControl, HeldDeviceClearCompletesAreEachAnsweredWhenTheirOwnClearEnds)
{
    RawSession a;
    RawSession b;
    Open(a);
    Open(b);
    CHiSlipConnection* pA = rig.admin.Session(0);
    CHiSlipConnection* pB = rig.admin.Session(1);
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    // The manager has not finished either clear when the clients complete theirs.
    rig.manager.HoldDeviceClear(true);
    uint32_t ids[2] = {0, 0};
    RawSession* sessions[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        RawSession& s = *sessions[i];
        ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
        Expect(s.async, EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0);
        ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
        // A request right behind it waits until the clear is done.
        s.messageId = kHiSlipFirstClientMessageId;
        ids[i] = Send(s, "*IDN?\n");
    }
    ExpectSilence(a.sync);
    ExpectSilence(b.sync);
    // Both held, and both sessions' asynchronous channels answer meanwhile.
    for (RawSession* s : sessions) {
        ASSERT_TRUE(s->async.Send(EHiSlipMessageType::AsyncStatusQuery, 1, 0));
        Expect(s->async, EHiSlipMessageType::AsyncStatusResponse);
    }
    // The test plays the manager that finishes b's clear, on its own thread:
    // only b is answered, and its request behind the clear is served.
    pB->DeviceClearAcknowledge();
    Expect(b.sync, EHiSlipMessageType::DeviceClearAcknowledge, 0);
    EXPECT_EQ(Reply(b, ids[1]), FakeScpiManager::kIdn);
    ExpectSilence(a.sync);
    pA->DeviceClearAcknowledge();
    Expect(a.sync, EHiSlipMessageType::DeviceClearAcknowledge, 0);
    EXPECT_EQ(Reply(a, ids[0]), FakeScpiManager::kIdn);
    EXPECT_EQ(rig.manager.DeviceClears(), 2);
}

TEST_F(HiSlipSessionControl, AHeldDeviceClearCompleteThatTimesOutEndsOnlyItsOwnSession)
{
    RawSession a;
    RawSession b;
    Open(a);
    Open(b);
    CHiSlipConnection* pA = rig.admin.Session(0);
    ASSERT_NE(pA, nullptr);
    pA->SetDeviceClearAcknowledgeWait(200);
    rig.manager.HoldDeviceClear(true);
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
    Expect(a.async, EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0);
    // Bytes behind the DeviceClearComplete are never taken as a request.
    ASSERT_TRUE(a.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
    a.messageId = kHiSlipFirstClientMessageId;
    Send(a, "*IDN?\n");
    Message fatal = Expect(a.sync, EHiSlipMessageType::FatalError, 0);
    EXPECT_EQ(fatal.payload, "Fatal HiSLIP server error");
    EXPECT_TRUE(a.sync.WaitClosed());
    // A late acknowledgement finds nothing to answer.
    pA->DeviceClearAcknowledge();
    const uint32_t id = Send(b, "*IDN?\n");
    EXPECT_EQ(Reply(b, id), FakeScpiManager::kIdn);
    EXPECT_EQ(rig.manager.Messages(), std::vector<std::string>{"*IDN?\n"});
}

TEST_F(HiSlipSessionControl, PendingReplyRequestsServiceOnceAndTheStatusQueryClearsIt)
{
    RawSession s;
    Open(s);
    Send(s, "*SRE 16\n");
    ASSERT_TRUE(rig.manager.WaitForMessages(1));
    ExpectSilence(s.async);
    const uint32_t id = Send(s, "*IDN?\n");
    Message srq = Expect(s.async, EHiSlipMessageType::AsyncServiceRequest);
    EXPECT_EQ(srq.header.controlCode, 0x50);
    EXPECT_EQ(Reply(s, id), FakeScpiManager::kIdn);
    // Another newly enabled bit while bit 6 is set sends nothing more
    // (the test plays the input thread).
    CHiSlipConnection* pSession = rig.admin.Session(0);
    ASSERT_NE(pSession, nullptr);
    pSession->SetStatusByte(0x20, 0x30, false);
    ExpectSilence(s.async);
    // The query answers the byte with bit 6 and clears bit 6.
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncStatusQuery, 0, id));
    Message status = Expect(s.async, EHiSlipMessageType::AsyncStatusResponse);
    EXPECT_EQ(status.header.controlCode, 0x70);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncStatusQuery, 0, id));
    status = Expect(s.async, EHiSlipMessageType::AsyncStatusResponse);
    EXPECT_EQ(status.header.controlCode, 0x30);
    // RMT-delivered: the reply was taken, no message is available.
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncStatusQuery, 1, id));
    status = Expect(s.async, EHiSlipMessageType::AsyncStatusResponse);
    EXPECT_EQ(status.header.controlCode, 0x20);
}

TEST_F(HiSlipSessionControl, StatusQueryWithAPayloadOrABadCodeIsFatal)
{
    struct Case {
        uint8_t control;
        std::string payload;
        uint8_t code;
        const char* text;
    } const cases[] = {
        {0, "x", 1, HiSlipText::kPayloadNotExpected},
        {2, "", 1, HiSlipText::kInvalidControlCode},
    };
    RawSession sessions[2];
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        RawSession& s = sessions[i];
        Open(s);
        ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncStatusQuery, c.control, 0, c.payload));
        Message m = Expect(s.async, EHiSlipMessageType::FatalError, c.code);
        EXPECT_EQ(m.payload, c.text);
        EXPECT_TRUE(s.async.WaitClosed());
    }
}

TEST_F(HiSlipSessionControl, RemoteLocalControlCodes0To6AreAnsweredAnd7IsAnError)
{
    RawSession s;
    Open(s);
    for (uint8_t code = 0; code <= 6; ++code) {
        ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncRemoteLocalControl, code, 0));
        Expect(s.async, EHiSlipMessageType::AsyncRemoteLocalResponse, 0);
    }
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncRemoteLocalControl, 7, 0));
    Message m = Expect(s.async, EHiSlipMessageType::Error, 2);
    EXPECT_EQ(m.payload, "");
    // No response followed the error: the next message answers the next request.
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncRemoteLocalControl, 1, 0));
    Expect(s.async, EHiSlipMessageType::AsyncRemoteLocalResponse, 0);
}

TEST_F(HiSlipSessionControl, TriggerReachesTheManagerAndWithAPayloadIsFatal)
{
    RawSession s;
    Open(s);
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::Trigger, 1, s.messageId));
    s.messageId += 2;
    ASSERT_TRUE(Eventually([&] { return rig.manager.triggers.load() == 1; }));
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::Trigger, 0, s.messageId, "x"));
    Message m = Expect(s.sync, EHiSlipMessageType::FatalError, 1);
    EXPECT_EQ(m.payload, HiSlipText::kPayloadNotExpected);
}

}  // namespace
