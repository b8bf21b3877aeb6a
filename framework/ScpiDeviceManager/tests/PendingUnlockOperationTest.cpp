// Releases that take effect when the last holder drops the pending operation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "LockingFixture.h"

namespace QvDeviceManagerTest {
namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr uint32_t kGranted = SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED;

TEST_F(LockingTest, PendingReleaseKeepsTheLockUntilTheLastReferenceGoes)
{
    ASSERT_EQ(Exclusive(a, "A", QvLockSourceType_Protocol), kGranted);
    // Taken after the lock was granted, so the one extra reference below belongs to the pending
    // operation alone.
    const uint32_t referencesBefore = a.references;
    uint32_t result = 99;
    IQVInterfaceBase* pending = nullptr;
    ASSERT_TRUE(locking.ReleaseLockPending(0, false, SQvLockSource{&a, QvLockSourceType_Protocol}, &result, &pending));
    // The result already says released, while State() below is still exclusive: it tells what the
    // release will do, and the lock itself goes with the last reference.
    EXPECT_EQ(result, SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(a.references, referencesBefore + 1) << "the operation holds the identity";
    EXPECT_EQ(pending->GetInterface(QvIID_IQVInterfaceBase), pending);
    EXPECT_EQ(pending->GetInterface(QvIID_IQVScpiInstrumentLocking), nullptr);
    EXPECT_TRUE(pending->IsReferenceCounted());
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE);
    // The message about the release must not appear before the release takes effect; it is
    // expected after the final Release().
    EXPECT_THAT(sink.TakeTexts(), Not(Contains("exclusive lock from client A released")));

    // The caller received the operation with one reference, so the count goes 1, 2, 1, 0, and only
    // the step to 0 unlocks.
    EXPECT_EQ(pending->AddRef(), 2u);
    EXPECT_EQ(pending->Release(), 1u);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE);
    EXPECT_EQ(pending->Release(), 0u);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    // The operation lets go of the identity it held, and the count is back at its starting value.
    EXPECT_EQ(a.references, referencesBefore);
    EXPECT_THAT(sink.TakeTexts(), Contains("exclusive lock from client A released"));
}

TEST_F(LockingTest, PendingReleaseOfWhatTheSourceDoesNotHoldIsRefused)
{
    ASSERT_EQ(Shared(a, "A", "grp"), kGranted);
    uint32_t result = 99;
    // Preset to a valid object, so that the check for null proves that a refused call clears the
    // output.
    IQVInterfaceBase* pending = &b;
    // The source holds a shared lock, but the call asks for the exclusive one. The same call with
    // true as second argument succeeds below.
    EXPECT_FALSE(
        locking.ReleaseLockPending(0, false, SQvLockSource{&a, QvLockSourceType_ScpiCommand}, &result, &pending));
    EXPECT_EQ(result, SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED);
    EXPECT_EQ(pending, nullptr);
    EXPECT_TRUE(
        locking.ReleaseLockPending(0, true, SQvLockSource{&a, QvLockSourceType_ScpiCommand}, &result, &pending));
    EXPECT_EQ(result, SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED);
    // Drops the only reference, which ends the shared lock.
    pending->Release();
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
}

TEST_F(LockingTest, PendingReleaseWithoutHolderReleasesAtOnce)
{
    ASSERT_EQ(Exclusive(a, "A"), kGranted);
    uint32_t result = 99;
    // With no place to hand out the operation, nobody can keep a reference to it, so the lock is
    // gone when the call returns.
    EXPECT_TRUE(
        locking.ReleaseLockPending(0, false, SQvLockSource{&a, QvLockSourceType_ScpiCommand}, &result, nullptr));
    EXPECT_EQ(result, SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
}

TEST(PendingUnlockOperation, FactoryDeleteOfAReferencedOperationIsReported)
{
    QvTest::TestHost& host = QvTest::TestHost::Installed();
    host.Take();
    TestDeviceManagerParts parts;
    // Makes the locking reachable for the operation while it exists; the next test ends it early
    // to show the difference.
    TestRootWithParts root(parts);
    CountedSource a;
    uint32_t result = 0;
    parts.Locking().AquireLock(0, 0, nullptr, nullptr, nullptr, false, nullptr,
                               SQvLockSource{&a, QvLockSourceType_Protocol}, "A", "client A", &result);
    IQVInterfaceBase* pending = nullptr;
    ASSERT_TRUE(
        parts.Locking().ReleaseLockPending(0, false, SQvLockSource{&a, QvLockSourceType_Protocol}, &result, &pending));
    // The caller still has a reference, so this only makes a report. The object stays alive, and
    // the Release() below still returns 0 and unlocks.
    pending->ObjectFactoryDelete();
    const std::vector<QvTest::Report> reports = host.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Object still has references.");
    EXPECT_EQ(pending->Release(), 0u);
    uint32_t state = 0;
    parts.Locking().PeekLockState(0, &state);
    EXPECT_EQ(state, SCPI_INSTRUMENT_LOCKING_STATE_NONE);
}

TEST(PendingUnlockOperation, ReleaseWithoutRegisteredLockingIsDropped)
{
    QvTest::TestHost& host = QvTest::TestHost::Installed();
    TestDeviceManagerParts parts;
    CountedSource a;
    IQVInterfaceBase* pending = nullptr;
    {
        // Lives only inside this block, while parts and pending outlast it. The last Release()
        // therefore finds no registered locking, but the lock state can still be read from parts.
        TestRootWithParts root(parts);
        uint32_t result = 0;
        parts.Locking().AquireLock(0, 0, nullptr, nullptr, nullptr, false, nullptr,
                                   SQvLockSource{&a, QvLockSourceType_Protocol}, "A", "client A", &result);
        ASSERT_TRUE(parts.Locking().ReleaseLockPending(0, false, SQvLockSource{&a, QvLockSourceType_Protocol}, &result,
                                                       &pending));
    }
    // Removes earlier reports, so that the empty list below speaks for the Release() alone.
    host.Take();
    EXPECT_EQ(pending->Release(), 0u);
    EXPECT_EQ(a.references, 0u) << "the identity is let go";
    EXPECT_TRUE(host.Take().empty()) << "silently";
    uint32_t state = 0;
    parts.Locking().PeekLockState(0, &state);
    // The release was dropped and not carried out later, so the lock is still held although the
    // identity has no references left.
    EXPECT_EQ(state, SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE);
}

}  // namespace
}  // namespace QvDeviceManagerTest
