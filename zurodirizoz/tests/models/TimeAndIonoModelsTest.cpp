// The worker's time, UTC and ionospheric models: array contents from corrections and leap
// seconds set in the combined store or read from real navigation files, the half-year leap
// announcement, the four-year day number, the BeiDou leap-second rule and the zeros where
// nothing is loaded.

#include "ReaderTestSupport.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/TimeSystemCorrection.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace QVZURODirizoz;
using namespace QVZURODirizoz::readertest;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// Deleter that hands the array back through releaseArray, so the tests don't assume how the worker
// allocated it. A Model owns its array and frees it when an expectation throws or a test returns
// early.
struct ReleaseArray {
    void operator()(const double* a) const { QVZURODirizoz::QVZURODirizoz::releaseArray(a); }
};
using Model = std::unique_ptr<const double[], ReleaseArray>;

// Copies the array into a vector, because a bare pointer carries no length for the matchers. The
// caller must know the length: 7 for the GNSS time model, 6 for getUTCMod5 and 8 for the other UTC
// and ionospheric arrays. Nothing checks it, and a larger number reads past the end.
std::vector<double> values(const Model& model, std::size_t length)
{
    return std::vector<double>(model.get(), model.get() + length);
}

// Noon GPS time is the default, with minutes and seconds at zero. That keeps the expected seconds
// of week whole: Wednesday 2021-03-10 gives 3 * 86400 + 43200 = 302400.
gpstk::CommonTime civil(int y, int mo, int d, int h = 12, gpstk::TimeSystem ts = gpstk::TimeSystem::GPS)
{
    return gpstk::CivilTime(y, mo, d, h, 0, 0.0, ts).convertToCommonTime();
}

// The four-letter name decides which pair of time systems the correction joins, so it has to match
// the target that a test asks for. The week is the full count, not reduced modulo 256.
gpstk::TimeSystemCorrection correction(const char* name, double a0, double a1, long week, long sow)
{
    gpstk::TimeSystemCorrection c(name);
    c.A0 = a0;
    c.A1 = a1;
    c.refWeek = week;
    c.refSOW = sow;
    return c;
}

// The future argument is the total count after the event, such as 19 following 18, although it is
// stored in leapDelta. Leaving the last three at zero stands for a header that announces no event.
gpstk::Rinex3EphemerisStore::LeapSeconds leap(int current, int future = 0, int week = 0, int day = 0)
{
    gpstk::Rinex3EphemerisStore::LeapSeconds l;
    l.leapSeconds = current;
    l.leapDelta = future;
    l.weekNumber = week;
    l.dayNumber = day;
    return l;
}

// A BeiDou-only navigation file: the given leap seconds and time correction in its header,
// one real C05 record.
std::string beidouRinex(int leapSeconds, const std::string& bdut)
{
    // RINEX header labels start in column 61, so the text is filled with blanks to exactly 60
    // characters. A longer text would be cut there.
    auto line = [](std::string text, const std::string& label) {
        text.resize(60, ' ');
        return text + label + "\n";
    };
    std::string leapText = std::to_string(leapSeconds);
    return line("     3.04           N: GNSS NAV DATA    C: BDS", "RINEX VERSION / TYPE") +
           (bdut.empty() ? std::string() : line(bdut, "TIME SYSTEM CORR")) +
           line(std::string(6 - leapText.size(), ' ') + leapText, "LEAP SECONDS") + line("", "END OF HEADER") +
           "C05 2023 03 14 00 00 00-3.640399081632e-04-5.266898028822e-13 0.000000000000e+00\n"
           "     0.000000000000e+00-4.520937500000e+02-5.981677732316e-09-2.644151558863e+00\n"
           "    -1.450534909964e-05 2.530643483624e-03-4.061497747898e-06 6.493482421875e+03\n"
           "     1.728000000000e+05 8.847564458847e-09-2.878527702187e+00-2.607703208923e-07\n"
           "     9.640972172618e-02 1.268906250000e+02 2.989989841536e-01 7.111010487844e-09\n"
           "     3.432285825624e-10                    8.970000000000e+02\n"
           "     2.000000000000e+00 1.000000000000e+00 0.000000000000e+00-9.400000000000e-09\n"
           "     1.728000000000e+05 0.000000000000e+00\n";
}

// Tests put corrections and leap seconds into combined() and then ask worker() for arrays computed
// from them. An index selects another pair, so combined(1) feeds worker(1).
class Models : public WorkerTest {
protected:
    // Wraps the raw pointer at once, so no caller handles an array without an owner.
    Model timeModel(const gpstk::CommonTime& t, gpstk::TimeSystem target)
    {
        return Model(worker().GetGNSSTimeModel(t, target));
    }
};

}  // namespace

TEST_F(Models, TimeModelTakesTheGpsConverterOfTheTarget)
{
    // GLGP is the entry used for a GLONASS target; its A0 and A1 must come back unchanged as the
    // second and third elements.
    combined().addTimeCorr(correction("GLGP", 2.5e-8, -1.0e-14, 2148, 0));
    combined().setLeapSecondRecord(leap(18));
    const gpstk::CommonTime t = civil(2021, 3, 10);  // week 2148, 302400 s
    // The array starts with the seconds of week and ends with the full GPS week and the
    // whole-second offset to the target system. The matcher compares doubles exactly, without a
    // tolerance.
    EXPECT_THAT(values(timeModel(t, gpstk::TimeSystem::GLO), 7),
                ElementsAreArray({302400.0, 2.5e-8, -1.0e-14, 0.0, 1.0, 2148.0, 18.0}));
    // The missing message shows that the correction was found, rather than replaced by a zero
    // difference.
    EXPECT_THAT(m_normal.str(), Not(HasSubstr("No Time conversion found")));
}

TEST_F(Models, TimeModelWithoutCorrectionIsZeroWithTheGpsWeek)
{
    combined().setLeapSecondRecord(leap(18));
    const gpstk::CommonTime t = civil(2021, 3, 10);
    const struct {
        gpstk::TimeSystem target;
        // Whole seconds by which GPS time leads the target: 14 for BeiDou, 0 for Galileo, and for
        // GLONASS, which follows UTC, the leap count of 18. They are expected even though no A0 or
        // A1 was found.
        double deltaT;
    } cases[] = {{gpstk::TimeSystem::BDT, 14.0}, {gpstk::TimeSystem::GAL, 0.0}, {gpstk::TimeSystem::GLO, 18.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(gpstk::TimeSystem(c.target).asString());
        // Clears the log for each target; otherwise the message from the first one would satisfy
        // the check for the later ones.
        m_normal.str("");
        EXPECT_THAT(values(timeModel(t, c.target), 7),
                    ElementsAreArray({302400.0, 0.0, 0.0, 0.0, 1.0, 2148.0, c.deltaT}));
        EXPECT_THAT(m_normal.str(), HasSubstr("No Time conversion found, adding zero difference.\n"));
    }
}

// With no leap second announced the future count is the current one (IS-GPS-200
// 20.3.3.5.2.4); the week and day name the end of the half-year.
TEST_F(Models, UtcModel1WithoutALeapEventKeepsTheCount)
{
    combined().addTimeCorr(correction("GPUT", 1.862645149e-9, 4.440892100e-15, 2148, 61440));
    combined().setLeapSecondRecord(leap(18));
    // 2021-06-30 is day 4 of week 2164 (116 mod 256); 2021-12-31 day 6 of week 2190 (142).
    const struct {
        // Each half-year is tried in its middle and at its first instant. Midnight on 1 January
        // must already name the end of June, and midnight on 1 July the end of December.
        gpstk::CommonTime t;
        double week;
        double day;
    } cases[] = {{civil(2021, 3, 10), 116.0, 4.0},
                 {civil(2021, 1, 1, 0), 116.0, 4.0},
                 {civil(2021, 10, 10), 142.0, 6.0},
                 {civil(2021, 7, 1, 0), 142.0, 6.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(gpstk::CivilTime(c.t).month);
        const Model m(worker().getUTCMod1(c.t, gpstk::TimeSystem::GPS));
        // A1 comes before A0 here, the reverse of the time model. The reference seconds and week
        // follow, then the current count, the week and day of the event, and the future count.
        // Weeks are modulo 256: 2148 - 8 * 256 = 100.
        EXPECT_THAT(values(m, 8), ElementsAreArray({4.440892100e-15, 1.862645149e-9, 61440.0, 2148.0 - 2048.0, 18.0,
                                                    c.week, c.day, 18.0}));
    }
}

TEST_F(Models, UtcModel1TakesAnAnnouncedLeapEvent)
{
    combined().addTimeCorr(correction("GAUT", 9.3e-10, 0.0, 2107, 345600));
    // The announced week, day and future count take the place of the computed half-year end. Week
    // 2185 is reported as 2185 - 2048 = 137, and the day and the 19 s pass through unchanged.
    combined().setLeapSecondRecord(leap(18, 19, 2185, 7));
    const Model m(worker().getUTCMod1(civil(2021, 3, 10), gpstk::TimeSystem::GAL));
    EXPECT_THAT(values(m, 8),
                ElementsAreArray({0.0, 9.3e-10, 345600.0, 2107.0 - 2048.0, 18.0, 2185.0 - 2048.0, 7.0, 19.0}));
}

TEST_F(Models, UtcModel1WithoutCorrectionLeavesZerosNotGarbage)
{
    // The leap-second counts are the header's, correction or not.
    combined().setLeapSecondRecord(leap(18));
    const Model m(worker().getUTCMod1(civil(2021, 3, 10), gpstk::TimeSystem::GPS));
    // The four correction fields, reference time included, are zero, while the week and day of the
    // half-year end still come from the date.
    EXPECT_THAT(values(m, 8), ElementsAreArray({0.0, 0.0, 0.0, 0.0, 18.0, 116.0, 4.0, 18.0}));
}

TEST_F(Models, UtcModel3CountsDaysOfTheFourYearPeriod)
{
    const struct {
        gpstk::CommonTime t;
        // Day numbers start at 1 and ignore the hour, so 0h and 23h on 1 January 2020 agree. The
        // period opens with the leap year: 366 + 3 * 365 = 1461 on the last day of 2023, and the
        // next day is 1 again.
        double day;
    } cases[] = {{civil(2020, 1, 1, 0, gpstk::TimeSystem::GLO), 1.0},
                 {civil(2020, 1, 1, 23, gpstk::TimeSystem::GLO), 1.0},
                 {civil(2020, 12, 31, 12, gpstk::TimeSystem::GLO), 366.0},
                 {civil(2023, 12, 31, 23, gpstk::TimeSystem::GLO), 1461.0},
                 {civil(2024, 1, 1, 0, gpstk::TimeSystem::GLO), 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const Model m(worker().getUTCMod3(c.t));
        EXPECT_THAT(values(m, 8), ElementsAreArray({c.day, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
    }
    // Until now the store held no GLUT entry and only the day was set. With one, A0 fills the
    // second element with its sign kept.
    combined().addTimeCorr(correction("GLUT", -4.5e-9, 0.0, 0, 0));
    const Model m(worker().getUTCMod3(civil(2023, 12, 31, 23, gpstk::TimeSystem::GLO)));
    EXPECT_THAT(values(m, 8), ElementsAreArray({1461.0, -4.5e-9, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST_F(Models, UtcModel5CountsBeidouWeeksAndLeapSeconds)
{
    combined().addTimeCorr(correction("BDUT", 1.2e-9, 3.0e-15, 792, 0));
    combined().setLeapSecondRecord(leap(18));
    // GPS weeks 2164 and 2190 are BeiDou weeks 808 and 834 (40 and 66 mod 256); days 3 and 5.
    const struct {
        gpstk::CommonTime t;
        double week;
        // BeiDou weeks lag GPS weeks by 1356, so 2164 gives 808 and 808 - 3 * 256 = 40. Days count
        // from Sunday as 0, one less than in getUTCMod1.
        double day;
    } cases[] = {{civil(2021, 3, 10), 40.0, 3.0}, {civil(2021, 10, 10), 66.0, 5.0}};
    for (const auto& c : cases) {
        const Model m(worker().getUTCMod5(c.t));
        // This layout has no reference time, so week 792 of the correction doesn't appear. Both
        // counts are 18 - 14 = 4.
        EXPECT_THAT(values(m, 6), ElementsAreArray({3.0e-15, 1.2e-9, 4.0, c.week, c.day, 4.0}));
    }
    // An event of a GPS-based header in BeiDou reckoning: GPS week 2185 is BeiDou week 829
    // (61 mod 256), GPS day 7 is BeiDou day 6, 18 -> 19 s is 4 -> 5 s.
    combined().setLeapSecondRecord(leap(18, 19, 2185, 7));
    const Model announced(worker().getUTCMod5(civil(2021, 3, 10)));
    EXPECT_THAT(values(announced, 6), ElementsAreArray({3.0e-15, 1.2e-9, 4.0, 61.0, 6.0, 5.0}));
}

TEST_F(Models, BeidouHeaderLeapSecondsBecomeGpsBased)
{
    // BeiDou time minus UTC is 4 s: the GPS-based count is 18. A count of 15 with a UTC-BeiDou
    // correction of reference week 334 is taken as GPS-based already; 15 alone is not.
    const struct {
        int leap;
        std::string bdut;
        // A converted count has 14 added: 4 becomes 18 and 15 becomes 29. The second row shows
        // that reference week 334 alone doesn't stop the conversion, since 4 still becomes 18;
        // only together with 15 does it leave the count alone.
        double used;
    } cases[] = {{4, "", 18.0},
                 {4, "BDUT  1.2000000000e-09 3.000000000e-15     14  334", 18.0},
                 {15, "BDUT  1.2000000000e-09 3.000000000e-15     14  334", 15.0},
                 {15, "BDUT  1.2000000000e-09 3.000000000e-15     14  792", 29.0},
                 {15, "", 29.0}};
    std::size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.leap) + " " + c.bdut);
        TempFile file("bds_" + std::to_string(index) + ".23n", beidouRinex(c.leap, c.bdut));
        // A worker of its own for each case keeps the headers loaded earlier out of the result.
        // The index moves on only here, after the file name has used it.
        QVZURODirizozImpl& w = worker(index++);
        Access::combined(w).loadFile(file.path());
        ASSERT_EQ(Access::combined(w).getHeaderSystemText().substr(0, 1), "C");
        const Model m(w.GetGNSSTimeModel(civil(2023, 3, 14), gpstk::TimeSystem::GLO));
        // For a GLONASS target the last element is the GPS-based leap count itself, which makes
        // the header conversion visible.
        EXPECT_EQ(m[6], c.used);
    }
}

TEST_F(Models, IonosphericModelsComeFromTheHeaderSets)
{
    combined().loadFile(std::string(QV_READERS_DATA_DIR) + "/gps_76193040.14n");
    const Model klobuchar(worker().getIonoKlobuchar(civil(2014, 10, 31)));
    // The four alpha coefficients come first, then the four beta coefficients.
    EXPECT_THAT(values(klobuchar, 8), ElementsAreArray({0.2794e-07, -0.7451e-08, -0.1192e-06, 0.1192e-06, 0.1372e+06,
                                                        -0.4915e+05, -0.1311e+06, -0.2621e+06}));
    const Model noNeQuick(worker().getIonoNeQuick(civil(2014, 10, 31)));
    EXPECT_THAT(values(noNeQuick, 8), ElementsAreArray({0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));

    // The last argument, 9.0, must not reach the array: only the first three coefficients are
    // carried over and the other five elements stay zero.
    combined(1).addIonoCorr("GAL", gpstk::IonoCorr(gpstk::IonoCorr::GAL, 36.0, 0.25, -0.004, 9.0));
    const Model neQuick(worker(1).getIonoNeQuick(civil(2014, 10, 31)));
    EXPECT_THAT(values(neQuick, 8), ElementsAreArray({36.0, 0.25, -0.004, 0.0, 0.0, 0.0, 0.0, 0.0}));
    // A Galileo set doesn't stand in for the missing GPS one, so the Klobuchar array is all zeros.
    const Model onlyGalileo(worker(1).getIonoKlobuchar(civil(2014, 10, 31)));
    EXPECT_THAT(values(onlyGalileo, 8), ElementsAreArray({0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST_F(Models, AnEmptyStoreGivesDefinedArrays)
{
    // Nothing loaded: every element is set (0 where nothing supplies it), and the facade
    // frees each array with its own release function.
    QVZURODirizoz::QVZURODirizoz facade(&m_normal, &m_debug);
    const gpstk::CommonTime t = civil(2021, 3, 10);
    // With no leap record the count is 0, and the shift to BeiDou reckoning makes it 0 - 14 = -14.
    // Week 40 and day 3 need only the date.
    EXPECT_THAT(values(Model(facade.getUTCMod5(t)), 6), ElementsAreArray({0.0, 0.0, -14.0, 40.0, 3.0, -14.0}));
    EXPECT_THAT(values(Model(facade.getIonoKlobuchar(t)), 8), ElementsAreArray(std::vector<double>(8, 0.0)));
    EXPECT_THAT(values(Model(facade.getIonoNeQuick(t)), 8), ElementsAreArray(std::vector<double>(8, 0.0)));
    EXPECT_THAT(values(Model(facade.GetGNSSTimeModel(t, gpstk::TimeSystem::GAL)), 7),
                ElementsAreArray({302400.0, 0.0, 0.0, 0.0, 1.0, 2148.0, 0.0}));
    // Called directly because unique_ptr doesn't run its deleter on a null pointer, so no Model
    // would exercise this case.
    QVZURODirizoz::QVZURODirizoz::releaseArray(nullptr);
}

TEST_F(Models, TimesBeforeTheGpsEpochPassTheToolkitExceptionOn)
{
    // GPS time starts on 6 January 1980, so this date has no GPS week. The exception leaves the
    // worker before a pointer is returned, and the Model is never built.
    const gpstk::CommonTime t = civil(1979, 1, 1);
    EXPECT_THROW(Model(worker().GetGNSSTimeModel(t, gpstk::TimeSystem::BDT)), gpstk::Exception);
    EXPECT_THROW(Model(worker().getUTCMod1(t, gpstk::TimeSystem::GPS)), gpstk::Exception);
}
