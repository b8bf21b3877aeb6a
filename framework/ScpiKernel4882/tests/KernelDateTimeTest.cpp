// SYSTem:DATE, SYSTem:TIME, SYSTem:TZONe and SYSTem:TIME:DSTime of the kernel on
// the instrument's own clock, with the host clock replaced by a fixed one.
#include "KernelFixture.h"

#include <atomic>
#include <chrono>

#include "QvPerformanceDiagnose.h"
#include "QvSystemDateTime.h"

namespace QvKernel4882Test {
namespace {

using Replies = std::vector<std::string>;
using Codes = std::vector<int16_t>;

// A host clock standing at 2024-06-15 12:00:00.250 UTC that may refuse changes.
class FixedClock : public IQvClockBackend {
public:
    static std::chrono::system_clock::time_point At()
    {
        // Starts from whole seconds since the epoch. The extra 250 ms do not show in the
        // SYST:TIME? replies below, which read 12,0,0.
        return std::chrono::system_clock::time_point(std::chrono::seconds(1718452800)) + std::chrono::milliseconds(250);
    }
    std::chrono::system_clock::time_point HostNow() override { return At(); }
    bool MayChange() override { return m_bMayChange.load(); }
    // Atomic, so the test thread can flip it while another thread asks MayChange.
    std::atomic<bool> m_bMayChange{true};
};

class KernelDateTimeTest : public KernelTest {
protected:
    // The base constructor has already started the kernel and connected the channel, so the fixed
    // clock is in place before the first Send but not during startup. The zone is set after the
    // clock, while the clock still permits changes, and gives every test a known offset of 0,0.
    KernelDateTimeTest()
    {
        SetClockBackend(clock);
        EXPECT_EQ(SetTimeZoneByName("UTC"), kDateTimeOk);
    }
    // Runs before the base destructor, so the fixed clock is taken out while the kernel still
    // exists.
    ~KernelDateTimeTest() override { SetClockBackend(nullptr); }

    // Initialised before the constructor body runs, which hands it to SetClockBackend.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
};

TEST_F(KernelDateTimeTest, DateIsSetOnTheInstrumentClockOnly)
{
    const auto hostBefore = std::chrono::system_clock::now();
    // A leap day, accepted because 2024 is a leap year; the next test sends the same day for 2023
    // and expects a refusal.
    Send("SYST:DATE 2024,2,29\n");
    Send("SYST:DATE?;:SYST:DATE:UTC?;:SYST:TIME?\n");
    // Only the date moved: the time part is still the 12:00:00 of the fixed clock.
    EXPECT_EQ(TakeReplies(), (Replies{"2024,2,29;2024,2,29;12,0,0\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
    EXPECT_EQ(clock->HostNow(), FixedClock::At());
    // The real host clock has not jumped to 2024.
    EXPECT_GE(std::chrono::system_clock::now(), hostBefore);
}

TEST_F(KernelDateTimeTest, OutOfRangeDatesTimesAndZonesAreRefused)
{
    // Most entries sit just past a limit: month 13 and 0, day 0 and 32, hour 24, minute 60. The
    // zone limits are not symmetric: -13 and 16 hours are refused here, while
    // ZoneOffsetAndTheLocalForms has -12 and 15 accepted.
    const char* const messages[] = {
        "SYST:DATE 2024,13,1\n", "SYST:DATE 2024,0,1\n",      "SYST:DATE 2024,1,0\n",   "SYST:DATE 2024,1,32\n",
        "SYST:DATE 2023,2,29\n", "SYST:DATE 2024,4,31\n",     "SYST:DATE 1969,12,31\n", "SYST:DATE 2100,1,1\n",
        "SYST:DATE 67560,1,1\n", "SYST:DATE:LOC 2023,2,29\n", "SYST:TIME 24,0,0\n",     "SYST:TIME -1,0,0\n",
        "SYST:TIME 0,60,0\n",    "SYST:TIME 0,0,60\n",        "SYST:TIME:LOC 24,0,0\n", "SYST:TZON -13,0\n",
        "SYST:TZON 16,0\n",      "SYST:TZON 0,60\n",          "SYST:TZON 0,-60\n",      "SYST:TZON -5,60\n",
    };
    for (const char* message : messages) {
        Send(message);
        // Taking the codes empties the queue, so each message must raise exactly one error of its
        // own.
        EXPECT_EQ(TakeErrorCodes(), (Codes{-222})) << message;
    }
    Send("SYST:DATE?;:SYST:TIME?;:SYST:TZON?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"2024,6,15;12,0,0;0,0\n"})) << "nothing changed";
}

TEST_F(KernelDateTimeTest, RefusingClockAnswersInsufficientAccess)
{
    // Cleared only now, because the fixture constructor needed permission to set the zone to UTC.
    clock->m_bMayChange = false;
    Send("SYST:TIME 1,2,3\n");
    // The error text quotes the refused message without its line feed.
    EXPECT_EQ(NextErrorReply(), "-200,\"Execution error;Insufficient access,SYST:TIME 1,2,3\"\n");
    // The permission covers the zone and the daylight saving settings too, not just date and time.
    for (const char* message : {"SYST:DATE 2024,1,1\n", "SYST:TZON 1,0\n", "SYST:TIME:DST:MODE OFF\n",
                                "SYST:TIME:DST:RULE \"Europe/Berlin\"\n"}) {
        Send(message);
        EXPECT_EQ(TakeErrorCodes(), (Codes{-200})) << message;
    }
    // Queries still work under a refusing clock, and 1,2,3 has left no trace.
    Send("SYST:TIME?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"12,0,0\n"}));
}

TEST_F(KernelDateTimeTest, ZoneOffsetAndTheLocalForms)
{
    Send("SYST:TZON 5,30;:SYST:TZON?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"5,30\n"}));
    // 12:00 UTC plus 5:30 gives 17:30 on the same day.
    Send("SYST:TIME:LOC?;:SYST:DATE:LOC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"17,30,0;2024,6,15\n"}));
    Send("SYST:TIME:LOC 1,0,0\n");
    Send("SYST:TIME?;:SYST:DATE?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"19,30,0;2024,6,14\n"})) << "01:00 at +05:30 is 19:30 UTC the day before";
    // Both ends of the accepted range, set and read back in one message.
    Send("SYST:TZON 15,0;:SYST:TZON?;:SYST:TZON -12,0;:SYST:TZON?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"15,0;-12,0\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

// The hours decide the sign of the whole offset, so -5,30 and -5,-30 both mean minus five and a
// half hours. With zero hours there is no sign to take, and the minutes keep their own. For -12,59
// the local time is 12:00 minus 12:59, which is 23:01 of the day before.
TEST_F(KernelDateTimeTest, ZoneMinutesTakeTheSignOfTheHours)
{
    struct {
        const char* setting;
        const char* offset;  // SYST:TZON? afterwards
        const char* local;   // SYST:TIME:LOC? at 12:00 UTC
    } const cases[] = {
        {"-5,30", "-5,-30", "6,30,0"}, {"-5,-30", "-5,-30", "6,30,0"}, {"5,-30", "5,30", "17,30,0"},
        {"0,-30", "0,-30", "11,30,0"}, {"0,30", "0,30", "12,30,0"},    {"-12,59", "-12,-59", "23,1,0"},
    };
    for (const auto& c : cases) {
        Send(std::string("SYST:TZON ") + c.setting + "\n");
        Send("SYST:TZON?;:SYST:TIME:LOC?\n");
        EXPECT_EQ(TakeReplies(), (Replies{std::string(c.offset) + ";" + c.local + "\n"})) << c.setting;
        EXPECT_EQ(TakeErrorCodes(), Codes{}) << c.setting;
    }
}

TEST_F(KernelDateTimeTest, RemoteTraceLocalTimesFollowTheInstrumentZone)
{
    Send("SYST:TZON -3,-30\n");
    const int64_t utc = 1718452800;  // 2024-06-15 12:00:00
    SSystemTimeFields fields{};
    // Converts directly rather than through a command, to show that SYST:TZON also governs this
    // function: 12:00 minus 3:30 is 8:30.
    ASSERT_TRUE(TimeToLocalFields(&utc, &fields));
    EXPECT_EQ(fields.m_iHour, 8);
    EXPECT_EQ(fields.m_iMinute, 30);
}

TEST_F(KernelDateTimeTest, ZoneRuleByNameWithDaylightSaving)
{
    Send("SYST:TIME:DST:RULE \"Europe/Berlin\"\n");
    // MODE? has no leading colon and so continues under SYST:TIME:DST; the colon before SYST:TZON?
    // returns to the root.
    Send("SYST:TIME:DST:RULE?;MODE?;:SYST:TZON?;:SYST:TIME:LOC?\n");
    // June is summer time in Berlin: the zone offset is reported as 1,0 without the extra hour,
    // but local time is 12:00 plus two hours. With the mode off it falls back to 13:00.
    EXPECT_EQ(TakeReplies(), (Replies{"\"Europe/Berlin\";1;1,0;14,0,0\n"}));
    Send("SYST:TIME:DST:MODE OFF;MODE?;:SYST:TIME:LOC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"0;13,0,0\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
    Send("SYST:TIME:DST:RULE \"Nowhere/Atlantis\"\n");
    EXPECT_EQ(TakeErrorCodes(), (Codes{-200}));
    // A refused name leaves the earlier rule in force.
    Send("SYST:TIME:DST:RULE?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"\"Europe/Berlin\"\n"}));
}

TEST_F(KernelDateTimeTest, CatalogListsTheZoneNamesQuotedAndCommaSeparated)
{
    Send("SYST:TIME:DST:RULE:CAT?\n");
    const Replies replies = TakeReplies();
    ASSERT_EQ(replies.size(), 1u);
    const std::string& text = replies[0];
    EXPECT_EQ(text.front(), '"');
    EXPECT_EQ(text.substr(text.size() - 2), "\"\n");
    // The commas on both sides require a neighbour before and after the name, so this also checks
    // the separators.
    EXPECT_NE(text.find(",\"Europe/Berlin\","), std::string::npos);
    EXPECT_NE(text.find(",\"Asia/Kolkata\","), std::string::npos);
    // Two adjacent quotes would mean an empty name or a lost comma.
    EXPECT_EQ(text.find("\"\""), std::string::npos);
}

}  // namespace
}  // namespace QvKernel4882Test
