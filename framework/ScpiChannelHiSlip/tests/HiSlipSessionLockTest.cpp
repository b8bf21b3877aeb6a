// Locks of HiSLIP sessions through the device manager's instrument locking:
// requests, releases held back until the input has read the request before
// them, lock strings, lock information, and lock waits that leave the
// asynchronous channel free.
#include <gtest/gtest.h>

#include <string>

#include "HiSlipSessionFixture.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

// Each test plays one or two HiSLIP clients by hand against the server of the fixture's rig. Lock
// and its wrappers send one AsyncLock and wait for the answer, so a test that needs a request left
// pending sends the message itself and collects the response later. Results are checked on two
// sides: the control codes the client gets, and State(), which reads the rig's locking directly. A
// release is answered before it takes effect, so State() is mostly polled after one.
class HiSlipSessionLock : public HiSlipSessionFixture {
protected:
    // AsyncLock; the response's control code.
    static int Lock(RawSession& s, uint8_t control, uint32_t parameter, const std::string& lockString = {})
    {
        EXPECT_TRUE(s.async.Send(EHiSlipMessageType::AsyncLock, control, parameter, lockString));
        Message m;
        if (!s.async.Receive(m) || m.header.Type() != EHiSlipMessageType::AsyncLockResponse) {
            ADD_FAILURE() << "no AsyncLockResponse, type " << static_cast<int>(m.header.Type()) << " " << m.payload;
            // -1 lies outside the uint8_t range of control codes, so the caller's comparison fails
            // as well.
            return -1;
        }
        return m.header.controlCode;
    }
    static int Request(RawSession& s, uint32_t timeoutMs, const std::string& lockString = {})
    {
        return Lock(s, 1, timeoutMs, lockString);
    }
    // messageId is the id the next message will use and ids step by two, so messageId - 2 names
    // the last message sent. The server holds the release back until its input has read that far.
    static int Release(RawSession& s) { return Lock(s, 0, s.messageId - 2); }
    // AsyncLockInfo: (exclusive flag, holders).
    static std::pair<int, uint32_t> Info(RawSession& s)
    {
        EXPECT_TRUE(s.async.Send(EHiSlipMessageType::AsyncLockInfo, 0, 0));
        Message m = Expect(s.async, EHiSlipMessageType::AsyncLockInfoResponse);
        return {m.header.controlCode, m.header.messageParameter};
    }
    uint32_t State() { return rig.locking.State(kInstrument); }
};

TEST_F(HiSlipSessionLock, ExclusiveAndSharedLocksOfTwoSessions)
{
    RawSession a;
    RawSession b;
    Open(a);
    Open(b);
    EXPECT_EQ(Request(a, 0), 1);
    EXPECT_EQ(Info(b), std::make_pair(1, 1u));
    // B waits its full 100 ms and then gets 0, the code for a lock not granted; 3 is kept for
    // requests that are wrong in themselves.
    EXPECT_EQ(Request(b, 100), 0) << "the exclusive lock is A's";
    EXPECT_EQ(Request(a, 0, "grp"), 3) << "exclusive held: a request is an error";
    EXPECT_EQ(Release(a), 1);
    // The release is carried out once the input thread took the last request.
    ASSERT_TRUE(Eventually([&] { return State() == SCPI_INSTRUMENT_LOCKING_STATE_NONE; }));
    EXPECT_EQ(Info(b), std::make_pair(0, 0u));

    // From here both sessions share the lock string "grp", and A adds the exclusive lock on top.
    // That is possible although B holds the shared lock too.
    EXPECT_EQ(Request(a, 0, "grp"), 1);
    EXPECT_EQ(Request(a, 0, "grp"), 3) << "shared twice";
    EXPECT_EQ(Request(b, 0, "grp"), 1);
    EXPECT_EQ(Info(a), std::make_pair(0, 2u));
    EXPECT_EQ(Request(a, 100), 1) << "shared and exclusive";
    // The state combines both locks of the session: 3 is shared and exclusive together, while an
    // exclusive lock alone reads 2.
    EXPECT_EQ(rig.admin.Session(0)->GetLockState(), 3u);
    // A counts as one holder although it has two locks, so A and B make 2.
    EXPECT_EQ(Info(b), std::make_pair(1, 2u));
    EXPECT_EQ(Request(a, 0), 3) << "both held";
    EXPECT_EQ(Release(a), 1) << "the exclusive lock goes first";
    ASSERT_TRUE(Eventually([&] { return State() == SCPI_INSTRUMENT_LOCKING_STATE_SHARED; }));
    // The code tells which lock went: 1 for the exclusive, 2 for the shared one, 3 when there was
    // none to release.
    EXPECT_EQ(Release(a), 2);
    EXPECT_EQ(Release(a), 3) << "nothing held";
    EXPECT_EQ(Release(b), 2);
    ASSERT_TRUE(Eventually([&] { return State() == SCPI_INSTRUMENT_LOCKING_STATE_NONE; }));
}

TEST_F(HiSlipSessionLock, LockStringsUpTo20000BytesAreTaken)
{
    RawSession a;
    Open(a);
    EXPECT_EQ(Request(a, 0, std::string(20000, 'g')), 1);
    EXPECT_EQ(Release(a), 2);
    ASSERT_TRUE(Eventually([&] { return State() == SCPI_INSTRUMENT_LOCKING_STATE_NONE; }));
    // One byte over the limit brings an Error, not a FatalError, so the session stays usable for
    // the Info request below.
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncLock, 1, 0, std::string(20001, 'g')));
    Message m = Expect(a.async, EHiSlipMessageType::Error, 0);
    EXPECT_EQ(m.payload, "HiSLIP protocol error: lock string too long");
    // No AsyncLockResponse followed: the next message answers the next request.
    EXPECT_EQ(Info(a), std::make_pair(0, 0u));
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
}

TEST_F(HiSlipSessionLock, ReleaseSentAfterTheLastDataWaitsUntilTheInputReadIt)
{
    RawSession a;
    RawSession b;
    Open(a);
    Open(b);
    ASSERT_EQ(Request(a, 0), 1);
    // With the input held, the *IDN? below stays unread, which keeps the release that names its id
    // pending for as long as the test wants.
    rig.manager.HoldInput(true);
    const uint32_t id = Send(a, "*IDN?\n");
    EXPECT_EQ(Lock(a, 0, id), 1) << "the response comes at once";
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE) << "the request before it is not read yet";
    // The answered but pending release does not let B in: its 100 ms run out.
    EXPECT_EQ(Request(b, 100), 0);
    rig.manager.HoldInput(false);
    EXPECT_EQ(Reply(a, id), FakeScpiManager::kIdn);
    ASSERT_TRUE(Eventually([&] { return State() == SCPI_INSTRUMENT_LOCKING_STATE_NONE; }));
    EXPECT_EQ(Request(b, 1000), 1);
}

TEST_F(HiSlipSessionLock, DeviceClearCarriesOutAHeldBackRelease)
{
    RawSession a;
    Open(a);
    ASSERT_EQ(Request(a, 0), 1);
    // The input stays held until after the last check, so only the device clear can carry out the
    // release.
    rig.manager.HoldInput(true);
    const uint32_t id = Send(a, "*IDN?\n");
    ASSERT_EQ(Lock(a, 0, id), 1);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE);
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
    Expect(a.async, EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0);
    ASSERT_TRUE(a.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
    Expect(a.sync, EHiSlipMessageType::DeviceClearAcknowledge, 0);
    // Checked without polling: the lock must be gone by the time DeviceClearAcknowledge arrives.
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    rig.manager.HoldInput(false);
}

TEST_F(HiSlipSessionLock, WaitingRequestLeavesTheAsynchronousChannelFreeAndDeviceClearEndsIt)
{
    RawSession a;
    RawSession b;
    Open(a);
    Open(b);
    ASSERT_EQ(Request(a, 0), 1);
    // Sent directly, because Request() would block here until the lock response comes.
    ASSERT_TRUE(b.async.Send(EHiSlipMessageType::AsyncLock, 1, 10000));
    // Answered while the request waits.
    EXPECT_EQ(Info(b), std::make_pair(1, 1u));
    ASSERT_TRUE(b.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0));
    bool bAcknowledged = false;
    bool bLockResponse = false;
    // The acknowledge and the lock response may come in either order, so both are collected by
    // type.
    for (int i = 0; i < 2; ++i) {
        Message m;
        // 2000 ms is well below the 10000 ms of the lock request, so a lock that merely timed out
        // could not pass for one ended by the clear.
        ASSERT_TRUE(b.async.Receive(m, 2000)) << "the device clear must not wait for the lock";
        if (m.header.Type() == EHiSlipMessageType::AsyncDeviceClearAcknowledge) {
            bAcknowledged = true;
        } else if (m.header.Type() == EHiSlipMessageType::AsyncLockResponse) {
            EXPECT_EQ(m.header.controlCode, 0);
            bLockResponse = true;
        } else {
            ADD_FAILURE() << "type " << static_cast<int>(m.header.Type());
        }
    }
    EXPECT_TRUE(bAcknowledged);
    EXPECT_TRUE(bLockResponse);
    ASSERT_TRUE(b.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0));
    Expect(b.sync, EHiSlipMessageType::DeviceClearAcknowledge, 0);
    // Ending B's wait leaves A's exclusive lock alone.
    EXPECT_EQ(Info(a), std::make_pair(1, 1u));
}

TEST_F(HiSlipSessionLock, ClosingASessionWithAWaitingRequestEndsTheWait)
{
    RawSession a;
    RawSession b;
    Open(a);
    Open(b);
    ASSERT_EQ(Request(a, 0), 1);
    // 0xFFFFFFFF ms is about 49.7 days, so the wait cannot end by timing out during the test.
    ASSERT_TRUE(b.async.Send(EHiSlipMessageType::AsyncLock, 1, 0xFFFFFFFFu));
    EXPECT_EQ(Info(b), std::make_pair(1, 1u));
    b.async.Close();
    b.sync.Close();
    // A still holds its lock here, so B's connection must go without its request ever being
    // granted.
    ASSERT_TRUE(rig.admin.WaitForConnections(1));
    a.async.Close();
    a.sync.Close();
    ASSERT_TRUE(rig.admin.WaitForConnections(0));
}

TEST_F(HiSlipSessionLock, MalformedLockMessagesAreFatal)
{
    struct Case {
        uint8_t control;
        std::string payload;
        const char* text;
    } const cases[] = {
        {2, "", HiSlipText::kInvalidControlCode},
        {0, "grp", HiSlipText::kPayloadNotExpected},
    };
    // A FatalError closes the channel, so each malformed message needs a session of its own; the
    // third serves AsyncLockInfo, which takes no payload either.
    RawSession sessions[3];
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        RawSession& s = sessions[i];
        Open(s);
        ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncLock, c.control, 0, c.payload));
        Message m = Expect(s.async, EHiSlipMessageType::FatalError, 1);
        EXPECT_EQ(m.payload, c.text);
        EXPECT_TRUE(s.async.WaitClosed());
    }
    RawSession& s = sessions[2];
    Open(s);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncLockInfo, 0, 0, "x"));
    Message m = Expect(s.async, EHiSlipMessageType::FatalError, 1);
    EXPECT_EQ(m.payload, HiSlipText::kPayloadNotExpected);
}

}  // namespace
