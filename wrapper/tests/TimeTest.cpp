/*
 * Checks the time calls against worked values: civil time to MJD and millisecond of day,
 * conversion between time systems, the reference time record of a GNSS, and UE time stamps
 * resolved near a reference time. None of these calls needs a handler. Errors raised by the GPSTK
 * toolkit carry "GPSTK Exception caught" in their text and the wrapper's own just "Exception
 * caught", and the tests pin down which of the two appears.
 */
#include "CallResult.hpp"

#include <WrapperDll.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace WrapperDll;

namespace {

TEST(CivilTime, MjdAndMillisecondOfDay)
{
    // The last row: 12 h 30 min 15.25 s are 43200 + 1800 + 15.25 = 45015.25 s, so 45015250 ms.
    struct Case {
        unsigned y, mo, d, h, mi;
        double s;
        unsigned mjd, msod;
    } cases[] = {
        {2000, 1, 1, 0, 0, 0.0, 51544, 0},
        {1980, 1, 6, 23, 59, 59.999, 44244, 86399999},
        {2000, 1, 1, 12, 30, 15.25, 51544, 45015250},
    };
    for (const Case& c : cases) {
        CallResult r;
        EXPECT_EQ(CallConvertCivilTime2MJD(&r.status, &r.error, c.y, c.mo, c.d, c.h, c.mi, c.s), c.mjd);
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(CallConvertCivilTime2MSOD(&r.status, &r.error, c.y, c.mo, c.d, c.h, c.mi, c.s), c.msod);
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(r.error, nullptr);
    }
}

TEST(CivilTime, ToolkitRefusalUsesTheToolkitForm)
{
    CallResult r;
    // Month 13 is refused by the toolkit, and the return value is then 0.
    EXPECT_EQ(CallConvertCivilTime2MJD(&r.status, &r.error, 2000, 13, 1, 0, 0, 0.0), 0u);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text().rfind("[Wrapper::CallConvertCivilTime2MJD]GPSTK Exception caught: ", 0), 0u) << r.text();
    EXPECT_EQ(r.text().back(), '\n');
}

TEST(CivilTime, SystemConversionWritesOnlyTheSixFields)
{
    // GPS time was 18 s ahead of UTC at the start of 2017, so 0:00:10 goes back to 23:59:52 and
    // changes day, month and year as well.
    const _DAYTIME in{2017, 1, 1, 0, 0, 10.0};
    _DAYTIME out;
    std::memset(&out, 0xCD, sizeof out);
    CallResult r;
    CallConvertCivilTimeSystem(&r.status, &r.error, &in, TS_GPS, &out, TS_UTC);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(out.year, 2016);
    EXPECT_EQ(out.month, 12);
    EXPECT_EQ(out.day, 31);
    EXPECT_EQ(out.hour, 23);
    EXPECT_EQ(out.minute, 59);
    EXPECT_NEAR(out.second, 52.0, 1e-6);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&out);
    // Five 2-byte fields fill bytes 0 to 9 and the seconds start at 16. The gap in between must
    // keep the pattern, so the call may not write the record as one block.
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0xCD) << "gap byte " << i;
}

TEST(ReferenceTime, GpsAtTheStartOf2000)
{
    _REF_TIME t{};
    CallResult r;
    CallGetReferenceTime(&r.status, &r.error, GPS, 51544, 0, &t);
    ASSERT_EQ(r.status, 0u) << r.text();
    // 51544 - 44244 = 7300 days since 6 January 1980, and GPS was 13 s ahead of UTC. 7300 days are
    // 1042 weeks and 6 days: 1042 - 1024 = 18 in cycle 1, and 6 * 86400 + 13 = 518413 s of week.
    // In units of 80 ms that is 6480162.5, cut to 6480162.
    EXPECT_EQ(t.dayNumber, 7300u);
    EXPECT_EQ(t.secondOfDay, 13);
    EXPECT_EQ(t.msOfSecond, 0);
    EXPECT_EQ(t.day13b, 7300u);
    EXPECT_EQ(t.dayCycle, 0u);
    EXPECT_EQ(t.secondOfDayRounded, 13);
    EXPECT_EQ(t.week10b, 18);
    EXPECT_EQ(t.weekCycle, 1);
    EXPECT_EQ(t.towMs, 518413000);
    EXPECT_EQ(t.tow80ms, 6480162);

    // The numbers 3 and 5 name no GNSS here and yield the same record as GPS, byte for byte.
    for (int unassigned : {3, 5}) {
        _REF_TIME u{};
        CallGetReferenceTime(&r.status, &r.error, static_cast<GNSS>(unassigned), 51544, 0, &u);
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(std::memcmp(&u, &t, sizeof t), 0) << unassigned;
    }
}

TEST(ReferenceTime, GlonassCarriesTheDayOffset)
{
    _REF_TIME t{};
    CallResult r;
    // GLONASS time is UTC plus three hours, without the leap-second offset of GPS. 22:00 becomes
    // 1:00 on the next day, hence 3600 s and the extra day in the day number.
    CallGetReferenceTime(&r.status, &r.error, GLO, 51544, 22 * 3600000, &t);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(t.secondOfDay, 3600);
    EXPECT_EQ(t.secondOfDayRounded, 3600);
    EXPECT_EQ(t.dayNumber, (51544u - 50083u) + 1u);
}

TEST(ReferenceTime, RefusalsCarryTheTag)
{
    _REF_TIME t{};
    CallResult r;
    // The number 7 is refused in the toolkit's form, the null record further down in the wrapper's
    // own. Both texts use the tag CallGetRefTime, which differs from the name of the function.
    CallGetReferenceTime(&r.status, &r.error, static_cast<GNSS>(7), 51544, 0, &t);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text().rfind("[Wrapper::CallGetRefTime]GPSTK Exception caught: ", 0), 0u) << r.text();
    r.reset();
    CallGetReferenceTime(&r.status, &r.error, GPS, 51544, 0, nullptr);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text().rfind("[Wrapper::CallGetRefTime]Exception caught: ", 0), 0u) << r.text();
}

TEST(UEFixTime, StampsArePlacedNearTheReferenceAndReturnedInUtc)
{
    CallResult r;
    // Reference labelled GPS without a leap-second shift; the answer comes back in UTC.
    _DAYTIME d = CallConvertUEFixTime_tod22b(&r.status, &r.error, 51544, (10 * 60 + 40) * 60000, 0, TS_UTC);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(d.hour, 10);
    EXPECT_EQ(d.minute, 59);
    EXPECT_NEAR(d.second, 47.0, 1e-6);

    // This stamp repeats every four hours. Near 23:59 a stamp of 100 ms means 24:00:00.1, and the
    // 13 s bring it back to 23:59:47.1 on the same day.
    d = CallConvertUEFixTime_tow24b(&r.status, &r.error, 51544, (23 * 60 + 59) * 60000, 100);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.hour, 23);
    EXPECT_EQ(d.minute, 59);
    EXPECT_NEAR(d.second, 47.1, 1e-6);
}

TEST(UEFixTime, OutOfRangeStampGivesZerosAndStatusOne)
{
    CallResult r;
    // One millisecond more than an hour. The time is returned by value, so a failure shows as a
    // record of zeros together with status 1.
    const _DAYTIME d = CallConvertUEFixTime_tod22b(&r.status, &r.error, 51544, 0, 3600001, TS_GPS);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(d.year, 0);
    EXPECT_EQ(d.month, 0);
    EXPECT_EQ(d.second, 0.0);
    EXPECT_EQ(
        r.text().rfind("[Wrapper::CallConvertUEFixTime_tod22b]Exception caught: Value Out Of Range: The TOD '", 0), 0u)
        << r.text();
}

}  // namespace
