// Acquisition assistance through the C functions: an assistance-data file read into a
// handler and looked up with widening tolerances, and the assistance predicted from a real
// broadcast file for the satellites visible from a position.

#include "CallResult.hpp"

#include <WrapperDll.h>

#include <QVZURODirizoz/AssistanceDataSet.hpp>
#include <QVZURODirizoz/Position.hpp>
#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/CivilTime.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace WrapperDll;
using ::testing::HasSubstr;

namespace {

// Read twice in this suite: by the handler under test, and by a handler driven directly in the
// last test, whose predictions serve as expected values.
const std::string kEphemeris = std::string(QV_FIX_DATA_DIR) + "/brdc3050_noon.12n";
constexpr int kNoon = 12 * 3600000;

// Value-format keys 1000 and 2000 (ms); Doppler in m/s, code phase in chips.
const char* const kAssistance =
    "dTVal,satId,doppler_0[m/s],doppler_1,doppler_uncertainty,code_phase_chip[_chips],code_phase_integer,"
    "code_phase_search_window,azimuth,elevation\n"
    "1000,3,100,0,50,511,4,10,90,45,4,-100,0,20,100,4,10,90,45\n"
    "2000,3,200,0,50,511,4,10,90,45\n";

// Splits a signed latitude and altitude into a magnitude and a sign flag, 1 for zero and above, so
// -33.9 becomes 33.9 with flag 0. The longitude keeps its own sign.
_POSITION record(double latitude, double longitude, double altitude)
{
    _POSITION p{};
    p.latitudeSign = latitude >= 0 ? 1 : 0;
    p.latitude = std::fabs(latitude);
    p.longitude = longitude;
    p.altitudeSign = altitude >= 0 ? 1 : 0;
    p.altitude = std::fabs(altitude);
    return p;
}

// Gives a test one handler that holds both the broadcast file and the small assistance table, set
// to noon of the day of the file.
class AcquisitionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // CallAddGNSS reads it. Nine values describe one satellite: row 1000 holds satellites 3
        // and 4, row 2000 just satellite 3.
        std::ofstream("acquisition.csv") << kAssistance;
        CallResult r;
        m_mjd = CallConvertCivilTime2MJD(&r.status, &r.error, 2012, 10, 31, 12, 0, 0.0);
        m_id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", m_mjd, kNoon);
        ASSERT_EQ(r.status, 0u) << r.text();
        CallAddGNSS(&r.status, &r.error, m_id, GPS, kEphemeris.c_str(), "", "acquisition.csv", "", "");
        ASSERT_EQ(r.status, 0u) << r.text();
    }
    // GoogleTest runs this even when an assertion in SetUp failed. Handler numbers from the test
    // must not be used afterwards.
    void TearDown() override { DisposeWrapper(nullptr, nullptr); }

    // doppler0 of satellite 3 at time, RRLP GPS (2.5 Hz steps of the m/s value).
    int dopplerAt(unsigned time, CallResult& r)
    {
        _ACQUISELEMENT out{};
        CallGetAcquis(&r.status, &r.error, m_id, &out, 3, time, GPS, RRLP_GPS);
        return out.doppler0;
    }

    unsigned m_mjd = 0;
    unsigned m_id = 0;
    const _POSITION m_site = record(45.0, 10.0, 200.0);
};

}  // namespace

TEST_F(AcquisitionEndToEnd, StoreLookupsWidenTheToleranceTenAndHundredFold)
{
    struct Case {
        unsigned time;
        int doppler0;  // 100 m/s -> 210, 200 m/s -> 420
    };
    // 1400 lies 400 ms from key 1000 and 600 ms from key 2000, so the nearer key answers. 5000 is
    // 3000 ms past the last key and still finds it.
    for (const Case& c : {Case{1000, 210}, Case{1040, 210}, Case{1400, 210}, Case{5000, 420}}) {
        SCOPED_TRACE(c.time);
        CallResult r;
        EXPECT_EQ(dopplerAt(c.time, r), c.doppler0);
        EXPECT_EQ(r.status, 0u) << r.text();
    }
    CallResult r;
    // 7000 ms past the last key is beyond the widest tolerance.
    dopplerAt(9000, r);
    EXPECT_EQ(r.status, 1u);
    EXPECT_THAT(r.text(), HasSubstr("[Wrapper::GetAcquisAssistElement] TOW not available!"));
    EXPECT_THAT(readFile("normal.log"), HasSubstr("[Wrapper::GetAcquisAssistElement] TOW: 9000 not available!"));
    // The lookup at 1400 succeeded above, yet it left this line: a narrower pass missed first.
    EXPECT_THAT(readFile("debug.log"), HasSubstr("[Wrapper::GetAcquisAssistElement] Time: 1400 not available"));

    // Satellite 4 of key 1000: 20 m/s gives no class and index 1.
    CallResult r4;
    _ACQUISELEMENT out{};
    CallGetAcquis(&r4.status, &r4.error, m_id, &out, 4, 1000, GPS, RRLP_GPS);
    ASSERT_EQ(r4.status, 0u) << r4.text();
    // The record counts satellites from 0, so satellite 4 is stored as 3.
    EXPECT_EQ(out.svid, 3);
    EXPECT_EQ(out.dopplerUncertaintyExt, 4);
    EXPECT_EQ(out.dopplerUncertainty, 1);

    CallResult missing;
    // Key 1000 exists but has no satellite 9, which gives a different text from a missing time.
    CallGetAcquis(&missing.status, &missing.error, m_id, &out, 9, 1000, GPS, RRLP_GPS);
    EXPECT_EQ(missing.status, 1u);
    EXPECT_THAT(missing.text(), HasSubstr("[Wrapper::GetAcquisAssistElement] SvId not available"));

    // A handler without assistance for the GNSS refuses with a line and leaves the record.
    CallResult glo;
    // Fills the record with a pattern, so that a two-byte field the call does not write still
    // reads 0x3333.
    std::memset(&out, 0x33, sizeof out);
    CallGetAcquis(&glo.status, &glo.error, m_id, &out, 3, 1000, GLO, RRLP_GANSS);
    EXPECT_EQ(glo.status, 1u);
    EXPECT_EQ(glo.text(),
              "[Wrapper::CallGetAcquis]Exception caught: [Wrapper::GetAcquisAssistElement] ZAZARuriver "
              "Not Initialized!\n");
    EXPECT_EQ(out.svid, 0x3333);
    EXPECT_THAT(readFile("normal.log"), HasSubstr("[Wrapper::GetAcquisAssistElement] ZAZARuriver Not Initialized!\n"));
}

TEST_F(AcquisitionEndToEnd, EveryCallRefusesAHandlerThatIsNotReady)
{
    CallResult r;
    // No CallAddGNSS follows for this handler, so it has a valid number but nothing to compute
    // from.
    const unsigned empty = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", m_mjd, kNoon);
    ASSERT_EQ(r.status, 0u) << r.text();
    const int mjd = static_cast<int>(m_mjd);
    // The lambdas below copy this pointer instead of capturing the fixture. It stays valid because
    // m_site lives as long as the test object.
    const _POSITION* site = &m_site;
    // Each entry takes the handler number and the record as arguments, so one table serves both
    // kinds of unready handler. The two on-the-fly calls expect the same inner prefix, as their
    // refusal comes from the same method.
    const struct {
        const char* call;
        const char* refusal;
        std::function<void(CallResult&, unsigned, _ACQUISELEMENT&)> run;
    } cases[] = {
        {"CallGetAcquis", "[Wrapper::GetAcquisAssistElement]",
         [](CallResult& c, unsigned id, _ACQUISELEMENT& out) {
             CallGetAcquis(&c.status, &c.error, id, &out, 3, 1000, GPS, RRLP_GPS);
         }},
        {"CallGetAcquisOnTheFly", "[Wrapper::GetAcquis_dynamicPrecise]",
         [site](CallResult& c, unsigned id, _ACQUISELEMENT& out) {
             CallGetAcquisOnTheFly(&c.status, &c.error, id, &out, 3, kNoon, GPS, LPP_GNSS, site, 3000, 5);
         }},
        {"CallGetAcquisOnTheFlyPrecise", "[Wrapper::GetAcquis_dynamicPrecise]",
         [site, mjd](CallResult& c, unsigned id, _ACQUISELEMENT& out) {
             CallGetAcquisOnTheFlyPrecise(&c.status, &c.error, id, &out, 3, mjd, kNoon, TS_UTC, GPS, LPP_GNSS, site,
                                          3000, 5);
         }},
    };
    // Never handed out, and a handler without ephemerides.
    for (unsigned id : {99u, empty}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.call) + " on handler " + std::to_string(id));
            _ACQUISELEMENT out;
            std::memset(&out, 0x33, sizeof out);
            CallResult refused;
            c.run(refused, id, out);
            EXPECT_EQ(refused.status, 1u);
            // The error text nests two prefixes: the C function that caught the exception, then
            // the method that threw it.
            EXPECT_THAT(refused.text(), HasSubstr(std::string("[Wrapper::") + c.call + "]Exception caught: " +
                                                  c.refusal + " ZAZARuriver Not Initialized!\n"));
            EXPECT_EQ(out.svid, 0x3333);
            EXPECT_EQ(out.dopplerUncertaintyExt, 0x3333);
        }

        SCOPED_TRACE("CallGetVisibleSats on handler " + std::to_string(id));
        int sentinel = 0;
        // Points at a local variable, so a call that stored an array or a null pointer here would
        // show in the comparison below.
        int* list = &sentinel;
        int count = -7;
        CallResult refused;
        CallGetVisibleSats(&refused.status, &refused.error, id, GPS, mjd, kNoon, &m_site, &list, &count);
        EXPECT_EQ(refused.status, 1u);
        EXPECT_EQ(refused.text(),
                  "[Wrapper::CallGetVisibleSats]Exception caught: [Wrapper::GetVisibleSats] "
                  "ZAZARuriver Not Initialized!\n");
        EXPECT_EQ(list, &sentinel) << "the caller's pointer is left as it was";
        EXPECT_EQ(count, -7);
    }
}

TEST_F(AcquisitionEndToEnd, PredictedAssistanceOfTheVisibleSatellitesIsEncoded)
{
    CallResult r;
    int* list = nullptr;
    int count = -1;
    CallGetVisibleSats(&r.status, &r.error, m_id, GPS, static_cast<int>(m_mjd), kNoon, &m_site, &list, &count);
    ASSERT_EQ(r.status, 0u) << r.text();
    // Fatal on failure, because the loop needs satellites to compare and visible[0] is read at the
    // end.
    ASSERT_GE(count, 4);
    // The numbers are copied out first, since the array must not be read once CallReleaseIntArray
    // has it back.
    const std::vector<int> visible(list, list + count);
    CallReleaseIntArray(list);

    // The same prediction straight from a handler of the same file.
    QVZURODirizoz::QVZURODirizoz handler;
    const gpstk::CommonTime epoch =
        gpstk::CivilTime(2012, 10, 31, 12, 0, 0.0, gpstk::TimeSystem::GPS).convertToCommonTime();
    handler.initializeGPS_epoch(kEphemeris, epoch, "", "", "");
    for (int sat : visible) {
        SCOPED_TRACE(sat);
        _ACQUISELEMENT out{};
        CallResult p;
        // Day, time, time system, position and the last two arguments must match the direct call
        // below, or the two predictions are not comparable.
        CallGetAcquisOnTheFlyPrecise(&p.status, &p.error, m_id, &out, static_cast<unsigned>(sat),
                                     static_cast<int>(m_mjd), kNoon, TS_UTC, GPS, LPP_GNSS, &m_site, 3000, 5);
        ASSERT_EQ(p.status, 0u) << p.text();
        // Kept as a copy, in physical units. The checks below redo the encoding by hand from these
        // values.
        const QVZURODirizoz::AssistanceDataValues v =
            handler
                .getAssistanceDataReference_dynamic(QVZURODirizoz::GNSS_GPS, static_cast<unsigned>(sat),
                                                    static_cast<int>(m_mjd), kNoon, QVZURODirizoz::TIMESYS_UTC,
                                                    QVZURODirizoz::Position(45.0, 10.0, 200.0, -1.0), 3000, 5)
                .getData(QVZURODirizoz::SatID(static_cast<unsigned>(sat)));
        EXPECT_EQ(out.svid, sat - 1);
        // Steps of 0.5 m/s in a signed 12-bit range: 100 m/s gives 200, and 1024 m/s would give
        // 2048 and is held at 2047.
        EXPECT_EQ(out.doppler0, std::clamp<long>(std::lround(v.getDoppler0() / 0.5), -2048, 2047));
        // Rounding can reach 1023, one past the last chip: 0.9996 * 1023 is 1022.6, which rounds
        // to 1023 and is held at 1022.
        EXPECT_EQ(out.codePhase, std::min<long>(std::lround(v.getCodePhaseChips() * 1023.0), 1022));
        // Whole code periods wrap at 128, so 200 is stored as 72.
        EXPECT_EQ(out.intCodePhase, static_cast<long>(v.getCodePhase()) % 128);
        EXPECT_EQ(out.elevation, std::lround(v.getElevation() / 0.703125));
        // One step is 360 / 512 degrees. An azimuth of 359.9 rounds to 512 and is held at 511
        // instead of wrapping to 0.
        EXPECT_EQ(out.azimuth, std::min<long>(std::lround(v.getAzimuth() / 0.703125), 511));
        EXPECT_GT(out.elevation, 0);
    }

    // The dateless form always ends in the handler's unknown-day refusal.
    _ACQUISELEMENT out{};
    CallResult d;
    // 90000000 ms is 25 hours. The modulo by 86400000 leaves 3600000, that is 01:00, and the
    // warning about it is logged although the call is then refused.
    CallGetAcquisOnTheFly(&d.status, &d.error, m_id, &out, static_cast<unsigned>(visible[0]), 90000000u, GPS, LPP_GNSS,
                          &m_site, 3000, 5);
    EXPECT_EQ(d.status, 1u);
    EXPECT_THAT(d.text(), HasSubstr("Invalid p_ref_mjday"));
    EXPECT_THAT(readFile("debug.log"),
                HasSubstr("Warning: p_time is larger than 24h. Using modulo operation to derive time of day."));
}
