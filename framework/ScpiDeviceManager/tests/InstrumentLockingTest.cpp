// Granting, nesting, releasing and querying instrument locks without waits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LockingFixture.h"
#include "Platform/QvDebugOutput.h"
#include "QvPerformanceDiagnose.h"

namespace QvDeviceManagerTest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint32_t kUndefined = SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED;
constexpr uint32_t kGranted = SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED;
constexpr uint32_t kRefused = SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED;
constexpr uint32_t kTimeout = SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT;
constexpr uint32_t kExclusiveReleased = SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED;
constexpr uint32_t kSharedReleased = SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED;

TEST_F(LockingTest, ContradictoryLockStringsGiveUndefinedWithoutNotification)
{
    struct Case {
        bool shared;
        const char* key;
    };
    for (const Case& c : {Case{false, "key"}, Case{true, ""}, Case{true, nullptr}}) {
        EXPECT_EQ(Acquire(a, QvLockSourceType_ScpiCommand, "A", SRequest{c.shared, c.key}), kUndefined);
        EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    }
    EXPECT_TRUE(sink.Take().empty());
}

TEST_F(LockingTest, ExclusiveWithoutStringAndSharedWithStringAreGranted)
{
    EXPECT_EQ(Exclusive(a, "A"), kGranted);
    EXPECT_EQ(Shared(b, "B", "grp", QvLockSourceType_Protocol), kTimeout) << "another's exclusive lock";
    EXPECT_EQ(Release(a, false), kExclusiveReleased);
    EXPECT_EQ(Shared(b, "B", "grp"), kGranted);
    EXPECT_THAT(sink.TakeTexts(), ElementsAre("exclusive lock request by client A", "exclusive lock granted",
                                              "shared lock request by client B", "shared lock request: timeout",
                                              "exclusive lock from client A released",
                                              "shared lock request by client B", "shared lock granted"));
}

TEST_F(LockingTest, InstrumentOutOfRangeIsRefusedAndEveryQueryFails)
{
    EXPECT_EQ(Acquire(a, QvLockSourceType_ScpiCommand, "A", SRequest{false, nullptr, 0, 32}), kRefused);
    const SQvLockSource source{&a, QvLockSourceType_ScpiCommand};
    uint32_t result = 99;
    EXPECT_FALSE(locking.ReleaseLock(32, false, source, &result));
    EXPECT_EQ(result, kRefused);
    IQVInterfaceBase* pending = &a;
    EXPECT_FALSE(locking.ReleaseLockPending(32, false, source, &result, &pending));
    EXPECT_EQ(pending, nullptr);
    EXPECT_FALSE(locking.ReleaseAllLocks(32, source, &result));
    CQvEvent* event = reinterpret_cast<CQvEvent*>(&a);
    EXPECT_FALSE(locking.GetUnlockEvents(32, source, &event));
    EXPECT_EQ(event, nullptr);
    SQvLockInfo info;
    info.m_nTotal = 42;
    EXPECT_FALSE(locking.GetLockInfo(32, source, &info));
    EXPECT_EQ(info.m_nTotal, 42u) << "the record stays untouched";
    uint32_t state = 99;
    EXPECT_FALSE(locking.PeekLockState(32, &state));
    EXPECT_EQ(state, SCPI_INSTRUMENT_LOCKING_STATE_UNDEFINED);
    bool out = true;
    EXPECT_FALSE(locking.IsLockedOut(32, source, &out));
    EXPECT_FALSE(out);
    EXPECT_THAT(sink.TakeTexts(), ElementsAre("exclusive lock request by client A"));
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(State(i), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    }
}

TEST_F(LockingTest, OwnersSecondExclusiveRequestNestsAndNeedsTwoReleases)
{
    EXPECT_EQ(Exclusive(a, "A"), kGranted);
    EXPECT_EQ(Exclusive(a, "A"), kGranted);
    EXPECT_EQ(Release(a, false), kExclusiveReleased);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE) << "the first release keeps the lock";
    EXPECT_TRUE(LockedOut(b));
    EXPECT_EQ(Release(a, false), kExclusiveReleased);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    EXPECT_EQ(Release(a, false), kRefused) << "nothing left to release";
}

TEST_F(LockingTest, SharedGroupKeepsItsStringUntilTheLastOwnerLeaves)
{
    EXPECT_EQ(Shared(a, "A", "grp"), kGranted);
    EXPECT_EQ(Shared(b, "B", "grp"), kGranted);
    EXPECT_EQ(Shared(c, "C", "oth"), kTimeout);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_SHARED);
    EXPECT_TRUE(LockedOut(c));
    EXPECT_FALSE(LockedOut(a));
    EXPECT_EQ(Release(a, true), kSharedReleased);
    EXPECT_EQ(Release(b, true), kSharedReleased);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    EXPECT_EQ(Shared(c, "C", "oth"), kGranted) << "any string starts a new group";
    EXPECT_EQ(Shared(a, "A", "grp"), kTimeout);
}

TEST_F(LockingTest, SharedOwnerTakesTheExclusiveLockAndOthersWaitForItsRelease)
{
    ASSERT_EQ(Shared(a, "A", "grp"), kGranted);
    ASSERT_EQ(Shared(b, "B", "grp"), kGranted);
    EXPECT_EQ(Exclusive(a, "A"), kGranted);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE_SHARED);
    EXPECT_FALSE(LockedOut(a));
    EXPECT_TRUE(LockedOut(b));
    CQvEvent* forShared = UnlockEvent(b);
    CQvEvent* forOthers = UnlockEvent(c);
    ASSERT_NE(forShared, nullptr);
    ASSERT_NE(forOthers, nullptr);
    EXPECT_NE(forShared, forOthers) << "a shared owner waits for the exclusive release only";
    EXPECT_EQ(UnlockEvent(a), nullptr);
    EXPECT_FALSE(forShared->IsSet());
    EXPECT_EQ(Release(a, true), kRefused) << "the exclusive lock goes first";
    EXPECT_EQ(Release(a, false), kExclusiveReleased);
    EXPECT_TRUE(forShared->IsSet());
    EXPECT_FALSE(forOthers->IsSet()) << "shared locks remain";
    EXPECT_EQ(UnlockEvent(b), nullptr);
}

TEST_F(LockingTest, CommandOwnerOfTheExclusiveLockAskingForSharedIsRefusedAtOnce)
{
    ASSERT_EQ(Exclusive(a, "A"), kGranted);
    EXPECT_EQ(Acquire(a, QvLockSourceType_ScpiCommand, "A", SRequest{true, "grp", 60000}), kRefused);
    EXPECT_THAT(sink.TakeTexts(), ::testing::Contains("shared lock refused"));
}

TEST_F(LockingTest, ProtocolOwnerOfTheExclusiveLockAskingForSharedWaits)
{
    ASSERT_EQ(Exclusive(a, "A", QvLockSourceType_Protocol), kGranted);
    EXPECT_EQ(Acquire(a, QvLockSourceType_Protocol, "A", SRequest{true, "grp", 20}), kTimeout);
}

TEST_F(LockingTest, ReleaseAllLocksAnswersTheStateBeforeTheCall)
{
    const SQvLockSource sourceA{&a, QvLockSourceType_ScpiCommand};
    const SQvLockSource sourceB{&b, QvLockSourceType_ScpiCommand};
    uint32_t result = 99;
    EXPECT_TRUE(locking.ReleaseAllLocks(0, sourceA, &result));
    EXPECT_EQ(result, SCPI_INSTRUMENT_LOCKING_RESULT_ALREADY_RELEASED);

    ASSERT_EQ(Exclusive(a, "A"), kGranted);
    EXPECT_TRUE(locking.ReleaseAllLocks(0, sourceB, &result));
    EXPECT_EQ(result, kExclusiveReleased) << "another's lock: its state, nothing released";
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE);

    ASSERT_EQ(Shared(a, "A", "grp"), kTimeout) << "a command owner cannot also share";
    ASSERT_EQ(Exclusive(a, "A"), kGranted);
    EXPECT_TRUE(locking.ReleaseAllLocks(0, sourceA, &result));
    EXPECT_EQ(result, kExclusiveReleased);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE) << "every nesting level goes";

    ASSERT_EQ(Shared(a, "A", "grp"), kGranted);
    ASSERT_EQ(Exclusive(a, "A"), kGranted);
    EXPECT_TRUE(locking.ReleaseAllLocks(0, sourceA, &result));
    EXPECT_EQ(result, SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_EXCLUSIVE_RELEASED);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    EXPECT_THAT(sink.TakeTexts(), ::testing::Contains("released all locks from UNKNOWN"));
}

TEST_F(LockingTest, RemoveLockSourceDropsProtocolAndCommandLocksOfTheIdentity)
{
    ASSERT_EQ(Exclusive(a, "A", QvLockSourceType_Protocol), kGranted);
    ASSERT_EQ(Acquire(a, QvLockSourceType_ScpiCommand, "A", SRequest{true, "grp", 0, 1}), kGranted);
    ASSERT_EQ(Acquire(b, QvLockSourceType_ScpiCommand, "B", SRequest{true, "grp", 0, 1}), kGranted);
    locking.RemoveLockSource(&a);
    EXPECT_EQ(State(0), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    EXPECT_EQ(State(1), SCPI_INSTRUMENT_LOCKING_STATE_SHARED);
    EXPECT_FALSE(LockedOut(b, QvLockSourceType_Any, 1));
    EXPECT_TRUE(LockedOut(a, QvLockSourceType_Any, 1));
}

TEST_F(LockingTest, LockInfoDescribesHoldersAsTheAskingSourceSeesThem)
{
    SQvLockInfo info;
    ASSERT_TRUE(locking.GetLockInfo(0, SQvLockSource{&a, QvLockSourceType_Protocol}, &info));
    EXPECT_EQ(info.m_nTotal, 0u);
    EXPECT_EQ(info.m_eOwnState, SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    EXPECT_EQ(info.m_sHolderNames, "\"NONE\"");
    EXPECT_EQ(info.m_sHolderNamesDetailed, "\"NONE\"");

    ASSERT_EQ(Shared(a, "A", "grp"), kGranted);
    ASSERT_EQ(Shared(b, "A", "grp"), kGranted);
    ASSERT_EQ(Shared(c, "C", "grp"), kGranted);
    ASSERT_TRUE(locking.GetLockInfo(0, SQvLockSource{&b, QvLockSourceType_ScpiCommand}, &info));
    EXPECT_EQ(info.m_nTotal, 3u);
    EXPECT_EQ(info.m_nSharedOnly, 3u);
    EXPECT_EQ(info.m_nExclusiveOnly, 0u);
    EXPECT_EQ(info.m_eOwnState, SCPI_INSTRUMENT_LOCKING_STATE_SHARED);
    EXPECT_EQ(info.m_sLockString, "grp");
    EXPECT_EQ(info.m_sHolderNames, "\"A\",\"C\"") << "distinct names in order of first appearance";
    EXPECT_EQ(info.m_sHolderNamesDetailed, "client A,client A,client C");

    ASSERT_EQ(Exclusive(c, "C"), kGranted);
    ASSERT_TRUE(locking.GetLockInfo(0, SQvLockSource{&c, QvLockSourceType_ScpiCommand}, &info));
    EXPECT_EQ(info.m_nExclusiveOnly, 0u);
    EXPECT_EQ(info.m_nExclusiveAndShared, 1u);
    EXPECT_EQ(info.m_nSharedOnly, 2u);
    EXPECT_EQ(info.m_nTotal, 3u);
    EXPECT_EQ(info.m_eOwnState, SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE_SHARED);
    EXPECT_EQ(info.m_sHolderNames, "\"C\"");
    EXPECT_EQ(info.m_sHolderNamesDetailed, "client C");
}

TEST_F(LockingTest, LockInfoXmlOfFreeInstrumentsListsEveryInstrument)
{
    std::string xml;
    locking.GetLockInfoXml(xml);
    std::string expected = "<XML>";
    for (int n = 0; n < 32; ++n) {
        expected +=
            "<INSTRUMENT><NO>" + std::to_string(n) + "</NO><SOURCES><LOCKSTRING></LOCKSTRING></SOURCES></INSTRUMENT>";
    }
    expected += "</XML>";
    EXPECT_EQ(xml, expected);
}

TEST_F(LockingTest, LockInfoXmlEscapesNamesNumbersSourcesAndHidesLockStrings)
{
    const std::string detailed = "<a&b>\"'";
    uint32_t result = 0;
    locking.AquireLock(0, 0, nullptr, nullptr, nullptr, true, "s3cret", SQvLockSource{&a, QvLockSourceType_Protocol},
                       "A", detailed.c_str(), &result);
    ASSERT_EQ(result, kGranted);
    locking.AquireLock(1, 0, nullptr, nullptr, nullptr, false, nullptr, SQvLockSource{&b, QvLockSourceType_ScpiCommand},
                       "B", "bee", &result);
    ASSERT_EQ(result, kGranted);
    ASSERT_EQ(Exclusive(a, "A", QvLockSourceType_Protocol), kGranted);
    std::string xml;
    locking.GetLockInfoXml(xml);
    const std::string sourceA = "<ID>1</ID><TYPE>PROTOCOL</TYPE>";
    EXPECT_THAT(xml,
                HasSubstr("<INSTRUMENT><NO>0</NO><SOURCES><SOURCE>" + sourceA +
                          "<MODE>EXCLUSIVE</MODE><NESTING>1</NESTING><NAME>client A</NAME></SOURCE><SOURCE>" + sourceA +
                          "<MODE>SHARED</MODE><NESTING>1</NESTING><NAME>&lt;a&amp;b&gt;&quot;&apos;</NAME>"
                          "</SOURCE><LOCKSTRING></LOCKSTRING></SOURCES></INSTRUMENT>"));
    EXPECT_THAT(xml, HasSubstr("<NO>1</NO><SOURCES><SOURCE><ID>2</ID><TYPE>SCPICOMMAND</TYPE><MODE>EXCLUSIVE</MODE>"));
    EXPECT_THAT(xml, ::testing::Not(HasSubstr("s3cret")));
    EXPECT_THAT(xml, ::testing::Not(HasSubstr("0x")));
}

TEST_F(LockingTest, NestedRequestAtTheLimitIsRefusedAtOnce)
{
    parts.Configuration().UnregisterTraceSink(&sink);
    for (uint32_t i = 0; i < CScpiInstrumentLocking::MaxNesting; ++i) {
        ASSERT_EQ(Exclusive(a, "A"), kGranted) << i;
    }
    ASSERT_EQ(Shared(b, "B", "grp"), kTimeout);
    EXPECT_EQ(Acquire(a, QvLockSourceType_ScpiCommand, "A", SRequest{false, nullptr, -1}), kRefused);
    EXPECT_EQ(Acquire(a, QvLockSourceType_ScpiCommand, "A", SRequest{false, nullptr, 0}), kRefused);
    EXPECT_EQ(Release(a, false), kExclusiveReleased);
    EXPECT_EQ(Exclusive(a, "A"), kGranted) << "below the limit again";
}

TEST_F(LockingTest, ResetLockFreesEveryInstrument)
{
    ASSERT_EQ(Exclusive(a, "A"), kGranted);
    ASSERT_EQ(Acquire(b, QvLockSourceType_ScpiCommand, "B", SRequest{true, "grp", 0, 5}), kGranted);
    sink.Take();
    locking.ResetLock();
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(State(i), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    }
    const std::vector<SNotice> notices = sink.Take();
    ASSERT_EQ(notices.size(), 32u);
    EXPECT_EQ(notices[5].text, "lock reset");
    EXPECT_EQ(notices[5].instrument, 5u);
    EXPECT_EQ(notices[5].cookie, 7u);
}

TEST_F(LockingTest, UnlockEventsFollowEveryChangeOfOwners)
{
    // After each step every source's unlock event is given exactly when it is
    // locked out, on the changed instrument and on another one.
    const SQvLockSource sourceA{&a, QvLockSourceType_ScpiCommand};
    uint32_t result = 0;
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"nothing held", [] {}},
        {"exclusive lock of A", [&] { ASSERT_EQ(Exclusive(a, "A"), kGranted); }},
        {"nested exclusive lock of A", [&] { ASSERT_EQ(Exclusive(a, "A"), kGranted); }},
        {"one release", [&] { ASSERT_EQ(Release(a, false), kExclusiveReleased); }},
        {"last release", [&] { ASSERT_EQ(Release(a, false), kExclusiveReleased); }},
        {"shared lock of B", [&] { ASSERT_EQ(Shared(b, "B", "grp"), kGranted); }},
        {"shared lock of C", [&] { ASSERT_EQ(Shared(c, "C", "grp"), kGranted); }},
        {"B releases", [&] { ASSERT_EQ(Release(b, true), kSharedReleased); }},
        {"C removed", [&] { locking.RemoveLockSource(&c); }},
        {"A shared and exclusive",
         [&] {
             ASSERT_EQ(Shared(a, "A", "grp"), kGranted);
             ASSERT_EQ(Exclusive(a, "A"), kGranted);
         }},
        {"A releases all", [&] { EXPECT_TRUE(locking.ReleaseAllLocks(0, sourceA, &result)); }},
        {"exclusive lock of A again", [&] { ASSERT_EQ(Exclusive(a, "A"), kGranted); }},
        {"pending release", [&] { EXPECT_TRUE(locking.ReleaseLockPending(0, false, sourceA, &result, nullptr)); }},
        {"shared lock of B again", [&] { ASSERT_EQ(Shared(b, "B", "grp"), kGranted); }},
        {"reset", [&] { locking.ResetLock(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        for (uint32_t instrument : {0u, 3u}) {
            for (CountedSource* who : {&a, &b, &c}) {
                CQvEvent* event = reinterpret_cast<CQvEvent*>(who);
                EXPECT_TRUE(locking.GetUnlockEvents(instrument, SQvLockSource{who, QvLockSourceType_Any}, &event));
                EXPECT_EQ(event != nullptr, LockedOut(*who, QvLockSourceType_Any, instrument))
                    << "instrument " << instrument;
            }
        }
        CQvEvent* event = reinterpret_cast<CQvEvent*>(&a);
        EXPECT_FALSE(locking.GetUnlockEvents(32, SQvLockSource{&b, QvLockSourceType_Any}, &event));
        EXPECT_EQ(event, nullptr);
    }
}

// The call traces of the remote diagnostics.
class LockingTraceTest : public LockingTest {
protected:
    LockingTraceTest()
    {
        m_previous = QvPlatform::SetDebugOutputSink([this](std::string_view line) { lines.emplace_back(line); });
        QvPlatform::SetDebugOutputEnabled(true);
        SetDebugTraceEnabled(true);
    }
    ~LockingTraceTest() override
    {
        GetDebugTraceSwitches().m_bRpc = false;
        SetDebugTraceEnabled(false);
        QvPlatform::SetDebugOutputEnabled(false);
        QvPlatform::SetDebugOutputSink(std::move(m_previous));
    }
    std::vector<std::string> lines;

private:
    QvPlatform::DebugOutputSink m_previous;
};

TEST_F(LockingTraceTest, LinesAreWrittenOnlyWhileTheRpcSwitchIsOn)
{
    uint32_t result = 0;
    locking.ReleaseAllLocks(0, SQvLockSource{&a, QvLockSourceType_Protocol}, &result);
    EXPECT_TRUE(lines.empty());

    GetDebugTraceSwitches().m_bRpc = true;
    locking.ReleaseAllLocks(0, SQvLockSource{&a, QvLockSourceType_Protocol}, &result);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::StartsWith("[LOCKING] ReleaseAllLocks(iInstrument = 0, p_LockSource = 0x"));
    EXPECT_EQ(lines[1], "[LOCKING] ReleaseAllLocks => SCPI_INSTRUMENT_LOCKING_RESULT_ALREADY_RELEASED\n");

    lines.clear();
    SetDebugTraceEnabled(false);
    locking.ResetLock();
    EXPECT_TRUE(lines.empty()) << "the master switch gates the flag";
}

TEST_F(LockingTraceTest, AquireLockTraceHidesTheLockStringAndControlCharacters)
{
    GetDebugTraceSwitches().m_bRpc = true;
    uint32_t result = 0;
    locking.AquireLock(0, 0, nullptr, nullptr, nullptr, true, "s3cret", SQvLockSource{&a, QvLockSourceType_Protocol},
                       "A\n[LOCKING] forged", "client A", &result);
    ASSERT_EQ(result, kGranted);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[LOCKING] AquireLock(iInstrument = 0, iTimeout = 0,\n");
    EXPECT_THAT(lines[1], ::testing::StartsWith("           hAbortHandle = 0x"));
    EXPECT_EQ(lines[2], "           bSharedAccess = 1, csLockString = ***,\n");
    EXPECT_THAT(lines[3], ::testing::EndsWith(", eSourceType = 1, csLockSourceName = A?[LOCKING] forged, "
                                              "csLockSourceNameDetailed = client A)\n"));
    EXPECT_EQ(lines[4], "[LOCKING] AquireLock => SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED\n");
    for (const std::string& line : lines) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("s3cret")));
    }
}

}  // namespace
}  // namespace QvDeviceManagerTest
