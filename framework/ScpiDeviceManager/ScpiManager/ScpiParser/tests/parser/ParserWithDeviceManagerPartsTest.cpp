// The parser against the real instrument locking, parser-language settings
// and trace hub, found at the root as the device manager will publish them.
#include <string>
#include <vector>

#include "ParserFixture.h"
#include "TestDeviceManagerParts.h"

namespace QvParserTest {
namespace {

using ::testing::ElementsAre;
using ::testing::Invoke;
using ::testing::Return;

class ParserWithPartsTest : public ParserTest {
protected:
    ParserWithPartsTest()
    {
        parser.reset();
        root.reset();
        root = std::make_unique<TestRoot>(static_cast<IQVScpiInstrumentLocking*>(&parts),
                                          static_cast<IQVScpiParserLanguage*>(&parts));
        parser = std::make_unique<CQVScpiParser>();
        parser->SetInstrumentNumber(7);
        AddSet("Fixture", tree, sink);
        ON_CALL(deviceManagement, GetStopEvent()).WillByDefault(Return(&stop));
        ON_CALL(deviceManagement, GetDeviceClearEvent()).WillByDefault(Return(&abort));
        ON_CALL(deviceManagement, GetLockTimeout()).WillByDefault(Return(50));
    }
    ~ParserWithPartsTest() override
    {
        parts.Configuration().RemoveAllTraceSinks();
        parser.reset();
        root.reset();
    }

    // Another connection's exclusive lock on the connection's sub-instrument (3).
    uint32_t LockOut()
    {
        uint32_t result = 0;
        parts.Locking().AquireLock(3, 0, nullptr, nullptr, nullptr, false, nullptr,
                                   SQvLockSource{&owner, QvLockSourceType_ScpiCommand}, "other", "other client",
                                   &result);
        return result;
    }

    QvDeviceManagerTest::TestDeviceManagerParts parts;
    QvDeviceManagerTest::CountedSource owner;
    CQvEvent stop{true, false};
    CQvEvent abort{true, false};
};

TEST_F(ParserWithPartsTest, LockedOutCommandWaitsTheLockTimeOutAndQueuesInstrumentLocked)
{
    ASSERT_EQ(LockOut(), SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
    lockFlag = true;
    EXPECT_EQ(RunLast("SYST:TIME 5\n"), QvScpiParser_MessageComplete);
    EXPECT_THAT(TakeErrors(), ElementsAre(SQueuedError{-200, "Instrument locked"}));
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_FALSE(lockFlag);
}

TEST_F(ParserWithPartsTest, CommandRunsOnceTheLockIsReleasedDuringTheWait)
{
    ASSERT_EQ(LockOut(), SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
    lockFlag = true;
    // The last call before the wait releases the other connection's lock.
    ON_CALL(deviceManagement, GetLockTimeout()).WillByDefault(Invoke([this] {
        uint32_t result = 0;
        parts.Locking().ReleaseLock(3, false, SQvLockSource{&owner, QvLockSourceType_ScpiCommand}, &result);
        return 60000u;
    }));
    EXPECT_EQ(RunLast("SYST:TIME 5\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_TRUE(lockFlag);
}

TEST_F(ParserWithPartsTest, LockTakenOrReleasedByACommandHoldsForTheNextUnitsOfItsMessage)
{
    // The first command takes the other connection's lock, the second is
    // locked out, and the lock released before the next message lets its
    // commands run again.
    lockFlag = true;
    sink.onExecute = [this](IQVScpiParser*) {
        if (sink.calls.size() == 1) {
            ASSERT_EQ(LockOut(), SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
        }
    };
    EXPECT_EQ(RunLast("SYST:TIME 5;TIME 6\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(sink.calls.size(), 1u);
    EXPECT_THAT(TakeErrors(), ElementsAre(SQueuedError{-200, "Instrument locked"}));
    EXPECT_FALSE(lockFlag);
    uint32_t result = 0;
    ASSERT_TRUE(parts.Locking().ReleaseLock(3, false, SQvLockSource{&owner, QvLockSourceType_ScpiCommand}, &result));
    EXPECT_EQ(RunLast("SYST:TIME 7;TIME 8\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(sink.calls.size(), 3u);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_TRUE(lockFlag);
}

TEST_F(ParserWithPartsTest, ExecutedCommandIsTracedThroughTheHubWithItsStamp)
{
    QvDeviceManagerTest::RecordingTraceSink recording({12});
    parts.Configuration().RegisterTraceSink(&recording, 4);
    EXPECT_EQ(RunLast("SYST:TIME?\n"), QvScpiParser_MessageComplete);
    const std::vector<QvDeviceManagerTest::SNotice> notices = recording.Take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].operation, "TraceCommandExecuted");
    EXPECT_EQ(notices[0].cookie, 4u);
    EXPECT_EQ(notices[0].instrument, 3u);
    EXPECT_EQ(notices[0].stamp, "2024-01-31T23:59:59:999");
    EXPECT_NE(notices[0].text.find("SYST:TIME?"), std::string::npos) << notices[0].text;
}

}  // namespace
}  // namespace QvParserTest
