/*
 * Passes hand-built measurement records to the position calls and checks what is refused, what
 * lands in the debug log and whether the result record stays as it was. The fixture initializes a
 * handler before a test and disposes of it afterwards; compute() sends a record through the tod22b
 * call with the fixture's result and reference. The search for the observation time is tested
 * apart from this, without a handler: lambdas stand for the position fix, so the order of
 * evaluated times and the choice of the kept fix can be compared exactly.
 */
#include "CallResult.hpp"

#include "ObservationTimeSearch.hpp"

#include <Wrapper.hpp>

#include <WrapperDll.h>

#include <gpstk/CommonTime.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace WrapperDll;

namespace {

// Exactly one record on the heap, so that AddressSanitizer sees any read past its end.
std::unique_ptr<_MEASUREMENTS> gpsRecord(int sats)
{
    auto m = std::make_unique<_MEASUREMENTS>();
    std::memset(m.get(), 0, sizeof(_MEASUREMENTS));
    // One GNSS with one signal. The loop below writes without a bounds check, so sats must not
    // exceed the 64 elements of the array. Satellite ids start at 0.
    m->numGnss = 1;
    m->meas_gnss_element[0].gnssId = GPS;
    m->meas_gnss_element[0].numSigs = 1;
    m->meas_gnss_element[0].meas_signal_element[0].numSats = sats;
    for (int k = 0; k < sats; ++k) {
        _MEAS_SAT_ELEMENT& s = m->meas_gnss_element[0].meas_signal_element[0].meas_sat_element[k];
        s.satId = k;
        s.cno = 40;
        s.codePhase = 1000000;
    }
    return m;
}

// Gives a test a ready handler, a reference position and a result record with a known pattern. A
// test that expects a refusal calls compute() and then resultUntouched().
class UEPosition : public ::testing::Test {
protected:
    void SetUp() override
    {
        CallResult r;
        // MJD 51544 is 1 January 2000, and 36000000 ms of the day is 10:00. compute() passes the
        // same day and time as the reference time.
        id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", 51544, 36000000);
        ASSERT_EQ(r.status, 0u) << r.text();
        // The pattern gives the record known contents that a computed position would not match;
        // before keeps the copy that resultUntouched() compares with.
        std::memset(&result, 0x5A, sizeof result);
        before = result;
    }
    void TearDown() override { DisposeWrapper(nullptr, nullptr); }

    // The default tod of 500 is the value that shows up as "tod22b: 500" in the debug log.
    void compute(CallResult& r, const _MEASUREMENTS* m, unsigned handler, int tod = 500)
    {
        CallComputeUEPosition_tod22b(&r.status, &r.error, handler, &result, &reference, 51544, 36000000, tod, TS_GPS,
                                     m);
    }
    bool resultUntouched() const { return std::memcmp(&result, &before, sizeof result) == 0; }

    unsigned id = 0;
    // Fields in order: north flag, latitude, longitude, altitude flag, altitude, uncertainty. The
    // conversions write -1 as the uncertainty of a position that has none.
    _POSITION reference{1, 48.0, 11.0, 1, 500.0, -1.0};
    _POSITION result;
    _POSITION before;
};

TEST_F(UEPosition, CountsOutsideTheRecordAreRefused)
{
    // Each case spoils one field of a record that is otherwise in range, so the error text has to
    // name just that field. The values 9, 7, 65 and 25 are one above the capacities of 8 GNSS, 6
    // signals, 64 satellites and 24 OTDOA neighbours. Lambdas without captures convert to the
    // plain function pointer.
    struct Case {
        const char* field;
        void (*spoil)(_MEASUREMENTS&);
    } cases[] = {
        {"numGnss 9", [](_MEASUREMENTS& m) { m.numGnss = 9; }},
        {"numGnss -1", [](_MEASUREMENTS& m) { m.numGnss = -1; }},
        {"numSigs 7", [](_MEASUREMENTS& m) { m.meas_gnss_element[0].numSigs = 7; }},
        {"numSats -1", [](_MEASUREMENTS& m) { m.meas_gnss_element[0].meas_signal_element[0].numSats = -1; }},
        {"numSats 65", [](_MEASUREMENTS& m) { m.meas_gnss_element[0].meas_signal_element[0].numSats = 65; }},
        {"OTDOA numNeighbors 25",
         [](_MEASUREMENTS& m) {
             // Without the presence flag the count would be skipped, as the end of this test shows
             // for the same field.
             m.otdoaPresent = 1;
             m.meas_otdoa_element.numNeighbors = 25;
         }},
        {"E-CID numNeighbors 65535",
         [](_MEASUREMENTS& m) {
             // The largest 16-bit count. That it is reported as 65535 and not as -1 shows that the
             // field is treated as unsigned.
             m.ecidPresent = 1;
             m.meas_ecid_element.numNeighbors = 65535;
         }},
        {"gnssId 3", [](_MEASUREMENTS& m) { m.meas_gnss_element[0].gnssId = 3; }},
    };
    for (const Case& c : cases) {
        auto m = gpsRecord(4);
        c.spoil(*m);
        CallResult r;
        compute(r, m.get(), id);
        EXPECT_EQ(r.status, 1u) << c.field;
        // rfind with position 0 can match at the start alone, which makes this a test for the
        // prefix.
        EXPECT_EQ(r.text().rfind("[Wrapper::CallComputeUEPosition_tod22b]Exception caught: _MEASUREMENTS: ", 0), 0u)
            << r.text();
        EXPECT_NE(r.text().find(c.field), std::string::npos) << r.text();
        EXPECT_TRUE(resultUntouched());
    }
    // An absent part's counts are not looked at.
    auto m = gpsRecord(4);
    m->meas_otdoa_element.numNeighbors = 9999;
    CallResult r;
    compute(r, m.get(), id);
    // The status is left unchecked because the call may still fail for lack of a real fix; what
    // matters is that the complaint is not about the count.
    EXPECT_EQ(r.text().find("numNeighbors"), std::string::npos) << r.text();
}

TEST_F(UEPosition, NullRecordsAreRefused)
{
    CallResult r;
    compute(r, nullptr, id);
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.text().find("null pointer"), std::string::npos);
    r.reset();
    auto m = gpsRecord(4);
    // Here the record is fine and the result pointer is null, so the refusal must come from the
    // output side.
    CallComputeUEPosition_tow24b(&r.status, &r.error, id, nullptr, &reference, 51544, 0, 0, m.get());
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.text().find("null pointer"), std::string::npos);
    // Nothing can be reported through null pointers; returning at all is the check.
    CallTestStruct(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(UEPosition, NotReadyHandlerIsRefused)
{
    auto m = gpsRecord(4);
    CallResult r;
    // SetUp received id, so id + 1 names a handler that this test did not initialize.
    compute(r, m.get(), id + 1);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text(),
              "[Wrapper::CallComputeUEPosition_tod22b]Exception caught: "
              "[Wrapper::ComputeUEPosition_common] ZAZARuriver Not Initialized!\n");
    EXPECT_TRUE(resultUntouched());
}

TEST_F(UEPosition, RecordIsDumpedAndAFailedFixKeepsTheResult)
{
    // Two satellites cannot give a fix, so the call fails. The record must be in the debug log all
    // the same, which means that it is dumped before the computation gives up.
    auto m = gpsRecord(2);
    m->otdoaPresent = 1;
    m->meas_otdoa_element.numNeighbors = 1;
    m->meas_otdoa_element.meas_neighcell[0].rstd = 1234;
    CallResult r;
    compute(r, m.get(), id);
    EXPECT_EQ(r.status, 1u);
    EXPECT_TRUE(resultUntouched());
    const std::string debug = readFile("debug.log");
    // The first text spans several lines and so also checks their order. Sat ID 1 is the second
    // satellite, since the ids count from 0.
    for (const char* line : {"MEASUREMENTS:\nNumber of GNSS Systems: 1\n-GNSS #0\n-GNSS ID: 0\n", "---Sat ID: 1\n",
                             "---Sat codePhase: 1000000\n", "-OTDOA Measurements present\n",
                             "--p_meas->meas_otdoa_element->meas_neighcell[0].rstd: 1234\n", "tod22b: 500\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line;
}

// A record at its full capacity is dumped line by line in the record's order, with values of
// every width up to the largest 64-bit code phase, however many writes the dump takes.
TEST_F(UEPosition, FullRecordIsDumpedWhole)
{
    auto m = std::make_unique<_MEASUREMENTS>();
    std::memset(m.get(), 0, sizeof(_MEASUREMENTS));
    // The expected text grows in the same loops that fill the record, so a value and its line
    // cannot drift apart. A change to the dump format has to be repeated here.
    std::string expected = "MEASUREMENTS:\nNumber of GNSS Systems: " + std::to_string(WRAPPER_MAX_GNSS) + "\n";
    m->numGnss = WRAPPER_MAX_GNSS;
    std::uint64_t phase = 1;
    for (int i = 0; i < WRAPPER_MAX_GNSS; ++i) {
        _MEAS_GNSS_ELEMENT& gnss = m->meas_gnss_element[i];
        gnss.gnssId = i % 2 ? GAL : GPS;
        gnss.numSigs = WRAPPER_MAX_SIGNALS;
        expected += "-GNSS #" + std::to_string(i) + "\n-GNSS ID: " + std::to_string(gnss.gnssId) +
                    "\n-Number of Signals: " + std::to_string(gnss.numSigs) + "\n";
        for (int j = 0; j < WRAPPER_MAX_SIGNALS; ++j) {
            _MEAS_SIGNAL_ELEMENT& signal = gnss.meas_signal_element[j];
            signal.signalId = j + 1;
            signal.numSats = WRAPPER_MAX_SATS;
            expected += "--SIGNAL ID: " + std::to_string(signal.signalId) +
                        "\n--Number of Satellites: " + std::to_string(signal.numSats) + "\n";
            for (int k = 0; k < WRAPPER_MAX_SATS; ++k) {
                _MEAS_SAT_ELEMENT& sat = signal.meas_sat_element[k];
                sat.satId = k;
                // Runs from 0 down to -63000189 for k = 63, so the printed width varies from one
                // to nine characters.
                sat.cno = -k * 1000003;
                // The sign alternates with k and the digits encode the position: i = 7, j = 5, k =
                // 63 gives -705063. A line from the wrong satellite would show.
                sat.doppler = (k % 2 ? -1 : 1) * (i * 100000 + j * 1000 + k);
                // Carried on from satellite to satellite: 3, 10, 32 and so on. It passes 2^64
                // within the first signal and wraps, which is well defined for unsigned numbers.
                // The last satellite of each signal gets the largest value directly.
                phase = phase * 3 + static_cast<std::uint64_t>(k);
                sat.codePhase = k == WRAPPER_MAX_SATS - 1 ? UINT64_MAX : phase;
                sat.rmsError = k;
                sat.multipathIndicator = k % 4;
                expected += "---Sat ID: " + std::to_string(sat.satId) + "\n---Sat C/N: " + std::to_string(sat.cno) +
                            "\n---Sat Doppler: " + std::to_string(sat.doppler) +
                            "\n---Sat codePhase: " + std::to_string(sat.codePhase) +
                            "\n---Sat RMS_Error: " + std::to_string(sat.rmsError) +
                            "\n---Sat multipathIndicator: " + std::to_string(sat.multipathIndicator) + "\n";
            }
        }
    }
    CallResult r;
    compute(r, m.get(), id);
    EXPECT_EQ(r.status, 1u);  // the values are no measurements
    const std::string debug = readFile("debug.log");
    // The log may hold other text before the dump, so the comparison starts at the heading.
    const std::size_t at = debug.find("MEASUREMENTS:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(debug.compare(at, expected.size(), expected) == 0) << "the dump differs";
    // The line after the dump must follow at once, which rules out extra or repeated text at its
    // end.
    EXPECT_EQ(debug.compare(at + expected.size(), 8, "tod22b: "), 0);
}

TEST_F(UEPosition, TimeOfWeekRangeEndsAtFourHours)
{
    auto m = gpsRecord(4);
    CallResult r;
    // Four hours are 4 * 3600 * 1000 = 14400000 ms; this is one millisecond more.
    CallComputeUEPosition_tow24b(&r.status, &r.error, id, &result, &reference, 51544, 0, 14400001, m.get());
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.text().find("Value Out Of Range: The GPS TOW '"), std::string::npos) << r.text();
    r.reset();
    CallComputeUEPosition_tow24b(&r.status, &r.error, id, &result, &reference, 51544, 0, 14400000, m.get());
    // The limit itself is accepted. The status is not checked, because a record with made-up code
    // phases may still fail later on.
    EXPECT_EQ(r.text().find("Value Out Of Range"), std::string::npos) << r.text();
}

// ---- Iterative search of the observation time ----

gpstk::CommonTime reportedTime()
{
    // The day is a Julian day number, 1 January 2000, and 36000 is the second of the day, so 10:00
    // GPS time.
    return gpstk::CommonTime(2451545, 36000, 0.0, gpstk::TimeSystem::GPS);
}

// The time difference is in seconds. Rounding to whole milliseconds removes floating-point noise,
// so the tests can compare offsets exactly.
long offsetMs(const gpstk::CommonTime& t)
{
    return std::lround((t - reportedTime()) * 1000.0);
}

// The uncertainty is the distance from the reported time in ms. The first level covers 4800 ms
// from -2400 in steps of 4800 / 5 = 960 and ends at 480, because 480 is no better than the 480
// found at -480. A new level starts half the old step before the best time and spans one old step,
// end excluded: -480 - 480 = -960, with step 960 / 5 = 192. Integer division then gives 38, 7 and
// 1.
TEST(ObservationTimeSearch, FollowsTheFallingUncertaintyDownToSingleMilliseconds)
{
    std::vector<long> evaluated;
    _POSITION result{};
    gpstk::CommonTime kept;
    const bool found = searchObservationTime(
        reportedTime(), 4800,
        [&](const gpstk::CommonTime& t, _POSITION& fix) {
            evaluated.push_back(offsetMs(t));
            // The latitude carries the offset, so the checks at the end can tell which evaluation
            // the kept result came from.
            fix.latitude = static_cast<double>(offsetMs(t));
            fix.uncertainty = std::fabs(static_cast<double>(offsetMs(t)));
            return true;
        },
        result, kept);
    ASSERT_TRUE(found);
    const std::vector<long> expected = {-2400, -1440, -480, 480,                    // step 960
                                        -960,  -768,  -576, -384, -192,             // step 192
                                        -288,  -250,  -212, -174, -136, -98,        // step 38
                                        -117,  -110,  -103, -96,  -89,  -82,        // step 7
                                        -85,   -84,   -83,  -82,  -81,  -80, -79};  // step 1
    EXPECT_EQ(evaluated, expected);
    EXPECT_EQ(result.latitude, -79.0);
    // The uncertainty keeps falling up to the end of the last window: it starts at -82 - 3 = -85
    // and spans 7 ms, so -79 is its last time.
    EXPECT_EQ(offsetMs(kept), -79);
}

TEST(ObservationTimeSearch, KeepsTheBestFixWhenALaterEvaluationFails)
{
    _POSITION result{};
    gpstk::CommonTime kept;
    int calls = 0;
    const bool found = searchObservationTime(
        reportedTime(), 4800,
        [&](const gpstk::CommonTime& t, _POSITION& fix) {
            // The first two evaluations, at -2400 and -1440, give uncertainties 9 and 8; from the
            // third on they all throw. The second fix must survive those errors, which are not
            // passed on because something was found.
            if (++calls > 2)
                throw std::runtime_error("too few satellites");
            fix.latitude = static_cast<double>(offsetMs(t));
            fix.uncertainty = 10.0 - calls;
            return true;
        },
        result, kept);
    EXPECT_TRUE(found);
    EXPECT_EQ(result.latitude, -1440.0);
    EXPECT_EQ(result.uncertainty, 8.0);
    EXPECT_EQ(offsetMs(kept), -1440) << "the time of the kept fix, not of the failed evaluation";
}

TEST(ObservationTimeSearch, RethrowsTheFirstErrorWhenNothingWasFound)
{
    _POSITION result{};
    // A marker value: it must still be there after the exception, so the search may not write to
    // result without a fix.
    result.latitude = 5.0;
    gpstk::CommonTime kept;
    int calls = 0;
    try {
        searchObservationTime(
            reportedTime(), 4800,
            [&](const gpstk::CommonTime&, _POSITION&) -> bool {
                // The counter in the text tells the errors apart. The first one must come out,
                // although the later levels fail as well.
                throw std::runtime_error("failure " + std::to_string(++calls));
            },
            result, kept);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failure 1");
    }
    EXPECT_EQ(result.latitude, 5.0);
    // An error ends its level but not the search, which goes on with the steps 960, 192, 38, 7 and
    // 1.
    EXPECT_EQ(calls, 5);  // one evaluation per level
}

}  // namespace
