/*
 * Runs the settable UTC and local clock, its range checks and its time zone functions against a
 * host clock that stands still, so results can be compared as exact text. Clock and zone are state
 * shared by free functions, so the fixture installs a new backend and selects UTC before each
 * test. The setters consult the backend's permission and answer with a result code; the tests then
 * read the outcome back through the getters. A refused call must leave both clock and zone as they
 * were.
 */
#include "QvSystemDateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace QvOrvane;
using namespace std::chrono;

namespace {

// A host clock standing at 2024-06-15 12:00:00.250 UTC.
class CFixedBackend : public IQvClockBackend {
public:
    system_clock::time_point HostNow() override
    {
        return system_clock::time_point(seconds(1718452800)) + milliseconds(250);
    }
    // With false here, the clock and zone setters answer kDateTimeAccessDenied, while reading goes
    // on working.
    bool MayChange() override { return m_bMayChange; }
    bool m_bMayChange = true;
};

class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new object for each test, so a test that clears m_bMayChange doesn't affect the next
        // one.
        m_pBackend = std::make_shared<CFixedBackend>();
        SetClockBackend(m_pBackend);
        // Has to come after the backend is installed, because changing the zone needs that
        // backend's permission. It also drops a zone selected by an earlier test.
        ASSERT_EQ(SetTimeZoneByName("UTC"), kDateTimeOk);
    }
    // Null takes the fixed clock out again, so it isn't left installed once the test is over.
    void TearDown() override { SetClockBackend(nullptr); }

    static std::string Utc()
    {
        SQvTime t;
        SQvDate d;
        GetUtcDateTime(&t, &d);
        return Text(t, d);
    }
    static std::string Local()
    {
        SQvTime t;
        SQvDate d;
        GetLocalDateTime(&t, &d);
        return Text(t, d);
    }
    // Zero-padded fields give 23 characters, as in "2024-06-15 12:00:00.250", well within the
    // buffer. The buffer is local, but the return converts it to a std::string first.
    static std::string Text(const SQvTime& t, const SQvDate& d)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%03u", d.m_nYear, d.m_nMonth, d.m_nDay,
                      t.m_nHour, t.m_nMinute, t.m_nSecond, t.m_nMillisecond);
        return text;
    }

    // Kept beside the pointer given to SetClockBackend, so a test can withdraw the permission
    // while the backend is in use.
    std::shared_ptr<CFixedBackend> m_pBackend;
};

}  // namespace

TEST_F(DateTimeTest, ReadsTheHostClockUntilSet)
{
    EXPECT_EQ(Utc(), "2024-06-15 12:00:00.250");
    SQvDate d;
    // Either out-pointer may be null; the other part is still filled in.
    GetUtcDateTime(nullptr, &d);
    EXPECT_EQ(d.m_nDay, 15);
}

TEST_F(DateTimeTest, SettingTheDateKeepsTheTimeOfDayAndLeavesTheHostClock)
{
    const SQvDate leap{2024, 2, 29};
    // A null time means "keep the time of day", so only the date moves and even the 250
    // milliseconds stay. The date is 29 February of a leap year, the last day the month can have.
    EXPECT_EQ(SetUtcDateTime(nullptr, &leap), kDateTimeOk);
    EXPECT_EQ(Utc(), "2024-02-29 12:00:00.250");
    EXPECT_EQ(m_pBackend->HostNow(), CFixedBackend().HostNow());

    // The reverse case: the date set above stays, and the given 0 milliseconds replace the 250.
    const SQvTime t{23, 59, 58, 0};
    EXPECT_EQ(SetUtcDateTime(&t, nullptr), kDateTimeOk);
    EXPECT_EQ(Utc(), "2024-02-29 23:59:58.000");
    // With both pointers null there is nothing to change, and this still counts as success.
    EXPECT_EQ(SetUtcDateTime(nullptr, nullptr), kDateTimeOk);
    EXPECT_EQ(Utc(), "2024-02-29 23:59:58.000");
}

TEST_F(DateTimeTest, TheRealHostClockIsNeverChanged)
{
    SetClockBackend(nullptr);
    const SQvDate past{1999, 12, 31};
    ASSERT_EQ(SetUtcDateTime(nullptr, &past), kDateTimeOk);
    SQvDate d;
    GetUtcDateTime(nullptr, &d);
    EXPECT_EQ(d.m_nYear, 1999);
    // 1700000000 seconds is in November 2023. The settable clock now reads 1999, so a system clock
    // still past that point shows the set date went no further than this process.
    EXPECT_GE(system_clock::now().time_since_epoch(), seconds(1700000000));
}

TEST_F(DateTimeTest, InvalidDatesAndTimesAreRefusedAndChangeNothing)
{
    // Accepted years run from 1970 to 2099, so 1969-12-31 and 2100-01-01 are the nearest days
    // outside. The others fail on the calendar: 29 February in 2023, month 13 or 0, 31 April, day
    // 0.
    const SQvDate dates[] = {{2023, 2, 29}, {1969, 12, 31}, {2100, 1, 1}, {2024, 13, 1},
                             {2024, 0, 1},  {2024, 4, 31},  {2024, 1, 0}, {1900, 2, 29}};
    for (const SQvDate& d : dates) {
        EXPECT_EQ(SetUtcDateTime(nullptr, &d), kDateTimeFailed) << d.m_nYear << "-" << d.m_nMonth << "-" << d.m_nDay;
        EXPECT_EQ(SetLocalDateTime(nullptr, &d), kDateTimeFailed);
    }
    // Each entry puts one field a single step past its maximum. Second 60 is refused too, so leap
    // seconds can't be entered.
    const SQvTime times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    for (const SQvTime& t : times) {
        EXPECT_EQ(SetUtcDateTime(&t, nullptr), kDateTimeFailed) << t.m_nHour << ":" << t.m_nMinute;
    }
    // None of the refused calls may have left a partial change behind.
    EXPECT_EQ(Utc(), "2024-06-15 12:00:00.250");
    // 2000 is divisible by 400 and so is a leap year, despite being a full century.
    EXPECT_TRUE(IsValidClockDate({2000, 2, 29}));
    EXPECT_TRUE(IsValidClockDate({2099, 12, 31}));
}

TEST_F(DateTimeTest, ARefusingBackendGivesAccessDenied)
{
    // Cleared only now, since SetUp itself needs the permission to select UTC. The arguments below
    // are acceptable ones, so the refusal comes from the backend and not from the range checks.
    m_pBackend->m_bMayChange = false;
    const SQvTime t{1, 2, 3, 0};
    const SQvZoneOffset zone{5, 30, 0};
    EXPECT_EQ(SetUtcDateTime(&t, nullptr), kDateTimeAccessDenied);
    EXPECT_EQ(SetLocalDateTime(&t, nullptr), kDateTimeAccessDenied);
    EXPECT_EQ(SetTimeZoneOffset(zone), kDateTimeAccessDenied);
    EXPECT_EQ(SetTimeZoneByName("Europe/Berlin"), kDateTimeAccessDenied);
    EXPECT_EQ(SetDaylightSaving(false), kDateTimeAccessDenied);
    EXPECT_EQ(Utc(), "2024-06-15 12:00:00.250");
    std::string name;
    EXPECT_TRUE(GetTimeZoneName(name));
    EXPECT_EQ(name, "UTC");
}

TEST_F(DateTimeTest, ANamedZoneFollowsItsRulesUnlessDaylightSavingIsOff)
{
    ASSERT_EQ(SetTimeZoneByName("Europe/Berlin"), kDateTimeOk);
    std::string name;
    EXPECT_TRUE(GetTimeZoneName(name));
    EXPECT_EQ(name, "Europe/Berlin");
    // Berlin is two hours ahead of UTC in June: 12:00 becomes 14:00.
    EXPECT_EQ(Local(), "2024-06-15 14:00:00.250");
    bool used = false;
    EXPECT_TRUE(IsDaylightSavingUsed(used));
    EXPECT_TRUE(used);
    SQvZoneOffset offset;
    EXPECT_TRUE(GetTimeZoneOffset(offset));
    // The reported offset is the zone's standard one, 1 hour, even though 2 hours are in force on
    // this date.
    EXPECT_EQ(offset.m_nHours, 1);
    EXPECT_EQ(offset.m_nMinutes, 0);

    // Switching daylight saving off keeps the zone but leaves just its standard hour: 12:00 UTC
    // reads 13:00.
    ASSERT_EQ(SetDaylightSaving(false), kDateTimeOk);
    EXPECT_EQ(Local(), "2024-06-15 13:00:00.250");
    EXPECT_TRUE(IsDaylightSavingUsed(used));
    EXPECT_FALSE(used);

    // Switched on again first, so that the false expected below comes from the zone, which has no
    // daylight saving, and not from the switch.
    ASSERT_EQ(SetDaylightSaving(true), kDateTimeOk);
    ASSERT_EQ(SetTimeZoneByName("Asia/Kolkata"), kDateTimeOk);
    EXPECT_TRUE(IsDaylightSavingUsed(used));
    EXPECT_FALSE(used);
    EXPECT_EQ(Local(), "2024-06-15 17:30:00.250");
}

TEST_F(DateTimeTest, LocalSettersWorkInTheInstrumentZone)
{
    ASSERT_EQ(SetTimeZoneByName("Europe/Berlin"), kDateTimeOk);
    const SQvTime t{8, 0, 0, 0};
    // 08:00 is taken as Berlin time; with the summer offset of two hours that is 06:00 UTC.
    ASSERT_EQ(SetLocalDateTime(&t, nullptr), kDateTimeOk);
    EXPECT_EQ(Local(), "2024-06-15 08:00:00.000");
    EXPECT_EQ(Utc(), "2024-06-15 06:00:00.000");

    // Winter time: one hour east of UTC.
    const SQvDate d{2024, 1, 10};
    // Local time of day is what stays when only the date is set. Keeping the UTC time instead
    // would give 07:00 local here, because the offset drops from two hours to one.
    ASSERT_EQ(SetLocalDateTime(nullptr, &d), kDateTimeOk);
    EXPECT_EQ(Local(), "2024-01-10 08:00:00.000");
    EXPECT_EQ(Utc(), "2024-01-10 07:00:00.000");
}

TEST_F(DateTimeTest, FixedOffsets)
{
    struct Case {
        SQvZoneOffset offset;
        int32_t result;
        const char* name;
        const char* local;
    };
    // Hours from -12 to +15 are accepted, with -13 and 16 the first outside. Minutes stop below 60
    // and must not have the opposite sign of the hours, so 5 with -30 fails. At +15:00 the noon
    // clock passes midnight into 16 June.
    const Case cases[] = {
        {{5, 30, 0}, kDateTimeOk, "UTC+05:30", "2024-06-15 17:30:00.250"},
        {{-3, -30, 0}, kDateTimeOk, "UTC-03:30", "2024-06-15 08:30:00.250"},
        {{15, 0, 0}, kDateTimeOk, "UTC+15:00", "2024-06-16 03:00:00.250"},
        {{-12, 0, 0}, kDateTimeOk, "UTC-12:00", "2024-06-15 00:00:00.250"},
        {{-13, 0, 0}, kDateTimeFailed, nullptr, nullptr},
        {{16, 0, 0}, kDateTimeFailed, nullptr, nullptr},
        {{0, 60, 0}, kDateTimeFailed, nullptr, nullptr},
        {{5, -30, 0}, kDateTimeFailed, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Starting again from UTC keeps a case from passing on the offset left by the one before.
        ASSERT_EQ(SetTimeZoneByName("UTC"), kDateTimeOk);
        EXPECT_EQ(SetTimeZoneOffset(c.offset), c.result) << c.offset.m_nHours << "," << c.offset.m_nMinutes;
        // Refused cases have null for name and local text, which must not reach the comparisons
        // below.
        if (c.result != kDateTimeOk) {
            continue;
        }
        // Filled with 99 so that each field, the reserved one included, has to be written to pass.
        SQvZoneOffset read{99, 99, 99};
        EXPECT_TRUE(GetTimeZoneOffset(read));
        EXPECT_EQ(read.m_nHours, c.offset.m_nHours);
        EXPECT_EQ(read.m_nMinutes, c.offset.m_nMinutes);
        EXPECT_EQ(read.m_nReserved, 0);
        std::string name;
        EXPECT_TRUE(GetTimeZoneName(name));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(Local(), c.local);
        bool used = true;
        EXPECT_TRUE(IsDaylightSavingUsed(used));
        EXPECT_FALSE(used);
    }
}

TEST_F(DateTimeTest, OnlyCatalogueNamesAreTaken)
{
    ASSERT_EQ(SetTimeZoneByName("Europe/Berlin"), kDateTimeOk);
    // Names must match the catalogue exactly: a path, an unknown city, a different letter case or
    // extra text behind a known name is refused. The zone selected before stays in force.
    for (const char* bad :
         {"", "../../etc/passwd", "/etc/localtime", "Nowhere/City", "europe/berlin", "Europe/Berlin/.."}) {
        EXPECT_EQ(SetTimeZoneByName(bad), kDateTimeFailed) << bad;
    }
    std::string name;
    EXPECT_TRUE(GetTimeZoneName(name));
    EXPECT_EQ(name, "Europe/Berlin");
}

TEST_F(DateTimeTest, TheCatalogueListsQuotedNamesAndAppends)
{
    // Text already in the string must survive, with the first quoted name directly behind it and
    // no comma between.
    std::string text = "x";
    EXPECT_TRUE(GetTimeZoneCatalog(text));
    EXPECT_EQ(text.rfind("x\"", 0), 0u);
    // Commas on both sides also show that this name is neither the first nor the last entry.
    EXPECT_NE(text.find(",\"Europe/Berlin\","), std::string::npos);
    EXPECT_NE(text.find("\"UTC\""), std::string::npos);
    EXPECT_EQ(text.back(), '"');
    EXPECT_EQ(text.find(",,"), std::string::npos);
}
