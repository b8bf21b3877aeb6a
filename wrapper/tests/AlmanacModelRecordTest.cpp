// Almanac and model records: the scalings of the record fillers on chosen values, and the C
// functions on handlers loaded with real navigation files and Yuma almanacs.

#include "AlmanacRecords.hpp"
#include "CallResult.hpp"
#include "ModelRecords.hpp"
#include "RecordBytes.hpp"

#include <WrapperDll.h>

#include <gpstk/SatID.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace WrapperDll;
using ::testing::HasSubstr;

namespace {

// Checks almanac, time, UTC and ionosphere records at two levels. The first tests call the record
// fillers on chosen numbers and compare the scaled integers. The later ones go through the C
// functions: create a handler, load navigation and almanac files into it, ask for a record, and
// check status, error text, logs and fields. Handlers and input files live only for one test or
// one loop pass, so disposal and removal close each sequence. Records are often filled with a byte
// pattern first, which shows whether a refused call wrote to them.
constexpr double kPi = 3.1415926535898;

// The satellite is marked GPS whatever system a test is about, because almanacRecord takes the
// system as an argument of its own. iOffset is in radians from 0.3 semicircles (54 deg). Of the
// fixed numbers, the tests look at -1.5 as omega0 and 8.9e-5 as af0.
gpstk::AlmOrbit orbit(int prn, double ecc, double iOffset, double ahalf, long toa = 503808)
{
    return gpstk::AlmOrbit(gpstk::SatID(prn, gpstk::SatID::systemGPS), ecc, iOffset, -8.0e-9, ahalf, -1.5, 0.37, -3.0,
                           8.9e-5, 3.6e-12, toa, 1401, 0);
}

std::string readerData(const std::string& name)
{
    return std::string(QV_SOURCE_DIR) + "/zurodirizoz/tests/readers/data/" + name;
}

// Builds one almanac entry as text. Inclination and root semi-major axis are strings, so the
// reader meets exactly the digits a test names. The blank line at the end lets entries be joined
// with +, and numbers below 10 get a leading zero.
std::string yumaRecord(int prn, long toa, const std::string& inclination = "0.9617124771",
                       const std::string& sqrtA = "5153.605957")
{
    const std::string id = (prn < 10 ? "0" : "") + std::to_string(prn);
    return "******** Week  819 almanac for PRN-" + id +
           " ********\n"
           "ID:                         " +
           id +
           "\n"
           "Health:                     000\n"
           "Eccentricity:               0.4164695740E-002\n"
           "Time of Applicability(s):  " +
           std::to_string(toa) +
           ".0000\n"
           "Orbital Inclination(rad):   " +
           inclination +
           "\n"
           "Rate of Right Ascen(r/s):  -0.7954617056E-008\n"
           "SQRT(A)  (m 1/2):           " +
           sqrtA +
           "\n"
           "Right Ascen at Week(rad):  -0.1551930535E+001\n"
           "Argument of Perigee(rad):   0.374535865\n"
           "Mean Anom(rad):            -0.3011159346E+001\n"
           "Af0(s):                    -0.5722045898E-005\n"
           "Af1(s/s):                   0.0000000000E+000\n"
           "week:                        819\n\n";
}

}  // namespace

// ---- Scalings ----

TEST(AlmanacRecord, SatelliteNumberAndTimeOfApplicability)
{
    // The satellite number is stored less one, and the time in steps of 4096 s without rounding
    // up: 4095 s is still step 0. The loop shows that all three systems share both rules.
    for (GNSS gnss : {GPS, GAL, BDS}) {
        SCOPED_TRACE(static_cast<int>(gnss));
        EXPECT_EQ(almanacRecord(orbit(1, 0.004, 0.0, 5153.6), 1, gnss).svId, 0);
        const _ALMANACELEMENT r = almanacRecord(orbit(5, 0.004, 0.0, 5153.6, 503808), 5, gnss);
        EXPECT_EQ(r.svId, 4);
        EXPECT_EQ(r.toa, 123) << "503808 / 4096 = 123, floored";
        EXPECT_EQ(almanacRecord(orbit(5, 0.004, 0.0, 5153.6, 4095), 5, gnss).toa, 0);
    }
}

TEST(AlmanacRecord, ColumnsOfTheThreeSystems)
{
    // One eccentricity separates the systems: too large for each of their fields, it is clamped
    // for GPS, while the BDS record keeps the low bits.
    const double ecc = 0.04;  // 83886 steps of 2^-21: beyond the BDS record's 16 bits
    const double ahalfGal = std::sqrt(29600000.0);
    const _ALMANACELEMENT gps = almanacRecord(orbit(3, ecc, 0.01, 5153.6), 3, GPS);
    EXPECT_EQ(gps.e, 65535) << "clamped";
    // 5153.6 * 2048 = 10554572.8, so 10554573: GPS stores the whole root, whereas the Galileo
    // record below stores the difference from a nominal value.
    EXPECT_EQ(gps.aPowerHalf, std::lround(5153.6 * 2048));
    // 0.01 rad is 0.0031831 semicircles; times 2^19 that is 1668.9, so 1669.
    EXPECT_EQ(gps.deltaI, std::lround(0.01 / kPi * (1 << 19)));
    EXPECT_EQ(gps.af0, std::lround(8.9e-5 * (1 << 20)));

    const _ALMANACELEMENT gal = almanacRecord(orbit(3, ecc, 0.01, ahalfGal), 3, GAL);
    EXPECT_EQ(gal.aPowerHalf, 0) << "sqrt(29600000) is the nominal root semi-major axis";
    // One more unit of the root is 512 steps, which fixes the step at 2^-9.
    EXPECT_EQ(almanacRecord(orbit(3, ecc, 0.01, ahalfGal + 1.0), 3, GAL).aPowerHalf, 512);
    EXPECT_EQ(gal.e, 2047);
    // 1.427 / 180 * 2^14 = 129.9 steps, with a minus sign because the orbit lies below the
    // reference.
    EXPECT_EQ(gal.deltaI, -130) << "54 deg + 0.01 rad is 1.427 deg below 56 deg";
    EXPECT_EQ(gal.omega0, std::lround(-1.5 / kPi * (1 << 15)));

    const _ALMANACELEMENT bds = almanacRecord(orbit(6, ecc, 0.01, 5153.6), 6, BDS);
    // 83886 - 65536 = 18350: this value wraps, where the GPS record above clamps to 65535.
    EXPECT_EQ(bds.e, static_cast<std::uint16_t>(83886)) << "the low 16 bits";
    EXPECT_EQ(bds.deltaI, std::lround(0.01 / kPi * (1 << 19)));
    // GEO satellites get the 0.3 semicircles back; 0.3 + offset exceeds the field.
    EXPECT_EQ(almanacRecord(orbit(4, ecc, -0.94, 5153.6), 4, BDS).deltaI, std::lround((-0.94 / kPi + 0.3) * (1 << 19)));
    // (0.01 / pi + 0.3) * 2^19 is about 158955 steps, far beyond the largest 16-bit value of
    // 32767, so it is clamped.
    EXPECT_EQ(almanacRecord(orbit(4, ecc, 0.01, 5153.6), 4, BDS).deltaI, 32767);
}

// Inclination of each set against its reference: GPS and BDS MEO/IGSO 0.3 semicircles
// (54 deg), Galileo 56 deg (Galileo OS SIS ICD, almanac delta-i), BDS GEO 0 (PRN 1 to 5 and
// 59 to 63, BDS-SIS-ICD-B1I). The store holds i - 0.3 * pi as a Yuma file gives i. Expected
// counts by python3: floor((i / 3.1415926535898 - reference) * 2^exp + 0.5), i rounded to
// 10 digits as the file has it.
TEST(AlmanacRecord, InclinationFromTheReferenceOfEachSet)
{
    // The satellite number matters for BDS: 4, 5 and 59 are measured from 0 deg, 6 from 54 deg. So
    // 1 deg for PRN 4 and 55 deg for PRN 6 both give 1 / 180 * 2^19 = 2913.
    const struct {
        GNSS gnss;
        int prn;
        double inclination;  // rad
        int deltaI;
    } cases[] = {
        {GAL, 3, 0.9773843811, 0},     // 56 deg (was 182: against 54 deg)
        {GAL, 3, 0.9948376736, 91},    // 57 deg (was 273)
        {GAL, 3, 0.9599310886, -91},   // 55 deg (was 91)
        {BDS, 5, 0.0261799388, 4369},  // GEO 1.5 deg (was clamped to -32768)
        {BDS, 59, 0.034906585, 5825},  // GEO 2 deg (was clamped to -32768)
        {BDS, 4, 0.0174532925, 2913},  // GEO 1 deg
        {BDS, 6, 0.9599310886, 2913},  // IGSO 55 deg
        {GPS, 5, 0.9599310886, 2913},  // 55 deg
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.gnss)) + " " + std::to_string(c.prn));
        // Repeats what the store does to a file's inclination. For BDS 5, 0.02618 rad becomes an
        // offset of about -0.9163 rad; the filler adds the 0.3 semicircles back and gets 1.5 / 180
        // * 2^19 = 4369.
        const double offset = c.inclination - 0.3 * kPi;
        EXPECT_EQ(almanacRecord(orbit(c.prn, 0.001, offset, 5440.6), static_cast<unsigned>(c.prn), c.gnss).deltaI,
                  c.deltaI);
    }
}

// Unlike the other almanac records, this one keeps the satellite number as it is: nA = 2 gives 2
// in both svId and slot.
TEST(AlmanacRecord, GlonassSlot)
{
    QVZURODirizoz::GloYumaDataElements e;
    e.nA = 2;
    e.N_A = 438;
    e.sV_health = 3;
    e.MnA = 2;
    e.LambdaA = -0.75;
    e.tlambdaA = 33173.25;
    e.timeCorrectionGlonassSystemTime = -1.2e-4;
    // Negative channels are stored as 32 + HA, so -7 becomes 25 and -1 becomes 31; zero and
    // positive ones stay as they are.
    const struct {
        short ha;
        unsigned short channel;
    } channels[] = {{-7, 25}, {-1, 31}, {6, 6}, {0, 0}};
    for (const auto& c : channels) {
        e.HA = c.ha;
        const _ALMANACELEMENT_GLO r = gloAlmanacRecord(e);
        EXPECT_EQ(r.channel, c.channel) << c.ha;
        EXPECT_EQ(r.svId, 2);
        EXPECT_EQ(r.slot, 2);
        EXPECT_EQ(r.dayOfFourYears, 438);
        EXPECT_EQ(r.cA, 1) << "health clamped to 0..1";
        EXPECT_EQ(r.mA, 1) << "not the element's MnA";
        // -0.75 * 2^20 = -786432. The next two are 33173.25 * 32 = 1061544 and -1.2e-4 * 2^18 =
        // -31.5, which ends as -31.
        EXPECT_EQ(r.lambda, -786432);
        EXPECT_EQ(r.tLambda, 1061544u);
        EXPECT_EQ(r.tau, -31);
    }
}

TEST(ModelRecord, TimeModelIdentifiersAndSteps)
{
    // Element order: reference second, three polynomial coefficients, target identifier, week,
    // whole seconds. The first coefficient is given as two steps of 2^-35, so the record must hold
    // 2.
    const double gps[7] = {37800.0, 2.0 * std::pow(2.0, -35), 0.0, 0.0, 1.0, 1816.0, 18.0};
    const _GNSS_TIME_MOD r = timeModelRecord(gps);
    EXPECT_EQ(r.refTime, 2362u) << "37800 / 16, floored";
    EXPECT_EQ(r.tA0, 2);
    EXPECT_EQ(r.toIdRrlp, 0);
    EXPECT_EQ(r.toId, 1);
    EXPECT_EQ(r.weekNumber, 1816);
    EXPECT_EQ(r.deltaT, 18);
    // Out-of-range input: an identifier of 0 gives the same pair as 1 does, and week 9000 and 200
    // s stop at 8191 and 127, the largest values kept.
    const double zeroId[7] = {0.0, 0.0, 0.0, 0.0, 0.0, 9000.0, 200.0};
    const _GNSS_TIME_MOD clamped = timeModelRecord(zeroId);
    EXPECT_EQ(clamped.toIdRrlp, 0);
    EXPECT_EQ(clamped.toId, 1);
    EXPECT_EQ(clamped.weekNumber, 8191);
    EXPECT_EQ(clamped.deltaT, 127);
}

TEST(ModelRecord, UtcModelsFieldOrder)
{
    // The set has the slope A1 before the offset A0, each with its own step. The values 3 and -5
    // differ in size and sign, so swapped elements or steps cannot pass.
    const double set1[8] = {3.0 * std::pow(2.0, -50), -5.0 * std::pow(2.0, -30), 61440.0, 24.0, 18.0, 33.0, 4.0, 19.0};
    const _UTC_MOD_1 m1 = utcModel1Record(set1);
    EXPECT_EQ(m1.a1, 3);
    EXPECT_EQ(m1.a0, -5);
    EXPECT_EQ(m1.tot, 15) << "61440 / 4096";
    EXPECT_EQ(m1.wnT, 24);
    EXPECT_EQ(m1.deltaTLs, 18);
    EXPECT_EQ(m1.wnLsf, 33);
    EXPECT_EQ(m1.dn, 4);
    EXPECT_EQ(m1.deltaTLsf, 19);

    // Element 2 is the only nonzero one after the first two, so the 3 in kp can only come from
    // clamping its 7, and b1 and b2 must stay 0.
    const double set3[8] = {1461.0, -4.0 * std::pow(2.0, -31), 7.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    _UTC_MOD_3 m3;
    fill(m3, 0x5A);
    m3 = utcModel3Record(set3);
    EXPECT_EQ(m3.dayOfFourYears, 1461);
    EXPECT_EQ(m3.tauC, -4);
    EXPECT_EQ(m3.b1, 0);
    EXPECT_EQ(m3.b2, 0);
    EXPECT_EQ(m3.kp, 3) << "clamped";

    // Elements 0 and 1 are A1 and A0 as in set 1, although the record lists a0 first. There is no
    // reference time in this set, so the leap second fields start at element 2.
    const double set5[6] = {3.0 * std::pow(2.0, -50), -5.0 * std::pow(2.0, -30), 4.0, 40.0, 3.0, 5.0};
    const _UTC_MOD_5 m5 = utcModel5Record(set5);
    EXPECT_EQ(m5.a0, -5) << "element 1 goes first";
    EXPECT_EQ(m5.a1, 3);
    EXPECT_EQ(m5.deltaTLs, 4);
    EXPECT_EQ(m5.wnLsf, 40);
    EXPECT_EQ(m5.dn, 3);
    EXPECT_EQ(m5.deltaTLsf, 5);
}

// Rounding is floor(x + 0.5), so halves go up for either sign. The beta0 step is 2048: 4095 is
// 1.9995 steps and gives 2, while -3072 is exactly -1.5 steps and gives -1. Values of 1e9 either
// way stop at 127 and -128.
TEST(ModelRecord, KlobucharCoefficientsRoundToTheNearestStep)
{
    const struct {
        double beta0;
        int expected;
    } betas[] = {{-2049.0, -1}, {2048.0, 1}, {-2048.0, -1}, {4095.0, 2}, {-3072.0, -1}, {1.0e9, 127}, {-1.0e9, -128}};
    for (const auto& b : betas) {
        const double a[8] = {2.5 * std::pow(2.0, -30), -2.5 * std::pow(2.0, -27), 0.0, 0.0, b.beta0, 0.0, 0.0, 0.0};
        const _IONO_KLUBUCHAR r = klobucharRecord(a);
        EXPECT_EQ(r.beta0, b.expected) << b.beta0;
        EXPECT_EQ(r.alpha0, 3) << "2.5 rounds half up";
        EXPECT_EQ(r.alpha1, -2) << "-2.5 rounds half up";
    }
}

TEST(ModelRecord, NeQuickStormFlagsRoundAndClamp)
{
    const double a[8] = {36.0, 0.25, -0.004, 0.5, 2.0, 0.0, 0.49, -1.0};
    const _IONO_NEQUICK r = neQuickRecord(a);
    // 36 * 4 = 144, 0.25 * 256 = 64 and -0.004 * 32768 = -131.07: each coefficient has a step of
    // its own.
    EXPECT_EQ(r.ai0, 144);
    EXPECT_EQ(r.ai1, 64);
    EXPECT_EQ(r.ai2, -131);
    // The flags are rounded first and then held to 0 or 1: 0.49 falls to 0, and -1 is raised to 0.
    EXPECT_EQ(r.stormFlag1, 1) << "0.5 rounds up";
    EXPECT_EQ(r.stormFlag2, 1) << "2 is clamped";
    EXPECT_EQ(r.stormFlag3, 0);
    EXPECT_EQ(r.stormFlag4, 0);
    EXPECT_EQ(r.stormFlag5, 0);
}

// ---- Through the C functions ----

namespace {

// 2014-10-31 (GPS week 1816), the day of gps_76193040.14n.
constexpr unsigned kMjd2014 = 56961;
// Milliseconds of the day: 12 * 3600 * 1000.
constexpr int kNoon = 43200000;

// Gives each test a fresh handler with GPS ephemerides and a three-satellite almanac, and disposes
// of the wrapper afterwards. Other systems are not loaded, which the refusal tests rely on.
class AlmanacsAndModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The satellites have different times of applicability (78, 123 and 99 steps of 4096 s),
        // so an entry taken from the wrong one is seen in toa. The temporary stream closes at the
        // end of this statement, before the file is loaded.
        std::ofstream("three.alm") << yumaRecord(1, 319488) + yumaRecord(5, 503808) + yumaRecord(9, 405504);
        CallResult r;
        m_id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", kMjd2014, 0);
        ASSERT_EQ(r.status, 0u) << r.text();
        CallAddGNSS(&r.status, &r.error, m_id, GPS, readerData("gps_76193040.14n").c_str(), "three.alm", "", "", "");
        ASSERT_EQ(r.status, 0u) << r.text();
    }
    void TearDown() override
    {
        CallResult r;
        DisposeWrapper(&r.status, &r.error);
        std::filesystem::remove("three.alm");
    }

    unsigned m_id = 0;
};

}  // namespace

TEST_F(AlmanacsAndModels, GpsAlmanacOfOneSatellite)
{
    const _DAYTIME date{2014, 10, 31, 12, 0, 0.0};
    _ALMANACELEMENT rec;
    fill(rec, 0xA5);
    CallResult r;
    CallGetGpsAlmanac(&r.status, &r.error, m_id, &rec, 5, &date);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(r.error, nullptr);
    EXPECT_EQ(rec.svId, 4);
    EXPECT_EQ(rec.toa, 123);
    EXPECT_EQ(rec.aPowerHalf, std::lround(5153.605957 * 2048));
    // -0.5722045898e-5 * 2^20 is -6 steps.
    EXPECT_EQ(rec.af0, std::lround(-0.5722045898E-005 * (1 << 20)));
    // The two lines are matched as one string, so nothing may be logged between them when the call
    // succeeds.
    EXPECT_THAT(readFile("normal.log"),
                HasSubstr("[Wrapper]: Calling GetGpsAlmanac\n[Wrapper]: Calling GetGpsAlmanac Done\n"));
    EXPECT_THAT(readFile("debug.log"), HasSubstr("[Wrapper::GetGpsAlmanac] done.\n"));
}

TEST_F(AlmanacsAndModels, EmptyAlmanacNameWarnsAndKeepsTheLoadedAlmanac)
{
    // SetUp has already written to this log; only text after this point can prove the warning.
    const std::size_t before = readFile("normal.log").size();
    CallResult r;
    CallAddGNSS(&r.status, &r.error, m_id, GPS, readerData("gps_76193040.14n").c_str(), "", "", "", "");
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_THAT(readFile("normal.log").substr(before),
                HasSubstr("WARN: QVZURODirizoz::initialize(): You didn't provide a valid Yuma almanac file.\n"));
    // The GPS almanac of the set-up is still there.
    const _DAYTIME date{2014, 10, 31, 12, 0, 0.0};
    _ALMANACELEMENT rec;
    CallGetGpsAlmanac(&r.status, &r.error, m_id, &rec, 5, &date);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(rec.toa, 123);
}

// An empty almanac name is a warning and not a failure: the ephemerides load and the status stays
// 0. The GLONASS text differs from the others because it names an AGL file.
TEST(AddGNSS, EmptyAlmanacNameWarnsForEverySystem)
{
    const struct {
        GNSS gnss;
        const char* warning;
    } cases[] = {
        {GPS, "WARN: QVZURODirizoz::initialize(): You didn't provide a valid Yuma almanac file."},
        {GLO, "WARN: QVZURODirizoz::initialize(): You didn't provide a valid AGL almanac file."},
        {GAL, "WARN: QVZURODirizoz::initialize(): You didn't provide a valid Yuma almanac file."},
        {BDS, "WARN: QVZURODirizoz::initialize(): You didn't provide a valid Yuma almanac file."},
    };
    const std::string mixed = readerData("BRDC00WRD_S_20230730000_01D_MN.rnx");
    for (const auto& c : cases) {
        // Each system gets its own handler and is disposed of before the next pass, so none
        // inherits another's data.
        SCOPED_TRACE(static_cast<int>(c.gnss));
        CallResult r;
        const unsigned id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", 60017, 0);
        ASSERT_EQ(r.status, 0u) << r.text();
        CallAddGNSS(&r.status, &r.error, id, c.gnss, mixed.c_str(), "", "", "", "");
        ASSERT_EQ(r.status, 0u) << r.text();
        EXPECT_THAT(readFile("normal.log"), HasSubstr(std::string(c.warning) + "\n"));
        DisposeWrapper(&r.status, &r.error);
    }
}

// The inclinations of Galileo and BDS almanacs read from Yuma files, through the C
// functions; expected counts as in InclinationFromTheReferenceOfEachSet.
TEST(AlmanacCalls, GalileoAndBeidouInclinationsFromTheirReferences)
{
    // The sqrtA of the Galileo entry is close to the nominal sqrt(29600000) = 5440.588, since that
    // record stores only the difference.
    std::ofstream("gal.alm") << yumaRecord(3, 319488, "0.9773843811", "5440.588203");
    std::ofstream("bds.alm") << yumaRecord(5, 319488, "0.0261799388") + yumaRecord(59, 319488, "0.0349065850") +
                                    yumaRecord(6, 319488, "0.9599310886");
    CallResult r;
    const unsigned id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", 60017, 0);
    ASSERT_EQ(r.status, 0u) << r.text();
    const std::string mixed = readerData("BRDC00WRD_S_20230730000_01D_MN.rnx");
    CallAddGNSS(&r.status, &r.error, id, GAL, mixed.c_str(), "gal.alm", "", "", "");
    ASSERT_EQ(r.status, 0u) << r.text();
    CallAddGNSS(&r.status, &r.error, id, BDS, mixed.c_str(), "bds.alm", "", "", "");
    ASSERT_EQ(r.status, 0u) << r.text();
    using AlmanacCall = void (*)(uint32_t*, char**, unsigned, _ALMANACELEMENT*, unsigned, const _DAYTIME*);
    // The calls share one signature, so a function pointer per row lets one loop serve both
    // systems.
    const struct {
        AlmanacCall call;
        unsigned svid;
        int deltaI;
    } cases[] = {{CallGetGalAlmanac, 3, 0},      // 56 deg (was 182)
                 {CallGetBdsAlmanac, 5, 4369},   // GEO 1.5 deg (was -32768)
                 {CallGetBdsAlmanac, 59, 5825},  // GEO 2 deg (was -32768)
                 {CallGetBdsAlmanac, 6, 2913}};  // IGSO 55 deg
    const _DAYTIME date{2023, 3, 14, 12, 0, 0.0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.svid);
        _ALMANACELEMENT rec;
        fill(rec, 0xA5);
        CallResult got;
        c.call(&got.status, &got.error, id, &rec, c.svid, &date);
        ASSERT_EQ(got.status, 0u) << got.text();
        EXPECT_EQ(rec.svId, c.svid - 1);
        EXPECT_EQ(rec.deltaI, c.deltaI);
    }
    DisposeWrapper(&r.status, &r.error);
    std::filesystem::remove("gal.alm");
    std::filesystem::remove("bds.alm");
}

// The almanac file holds satellites 1, 5 and 9, so 7 gets past the readiness check and fails in
// the lookup. The caller gets the toolkit's text, while the inner log line comes from the branch
// that has no text to add.
TEST_F(AlmanacsAndModels, UnknownSatelliteFailsWithTheToolkitText)
{
    const _DAYTIME date{2014, 10, 31, 12, 0, 0.0};
    _ALMANACELEMENT rec;
    fill(rec, 0xA5);
    CallResult r;
    CallGetGpsAlmanac(&r.status, &r.error, m_id, &rec, 7, &date);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text(), "[Wrapper::CallGetGpsAlmanac]GPSTK Exception caught: No almanac for satellite 7\n");
    EXPECT_TRUE(untouched(rec, 0xA5));
    const std::string log = readFile("normal.log");
    EXPECT_THAT(log, HasSubstr("[Wrapper::GetGpsAlmanac] Unknown Exception caught: \n"));
    EXPECT_THAT(log, Not(HasSubstr("[Wrapper]: Calling GetGpsAlmanac Done")));
}

TEST_F(AlmanacsAndModels, MissingAlmanacOrSystemIsRefused)
{
    const _DAYTIME date{2014, 10, 31, 12, 0, 0.0};
    // The same inner text is expected for all three systems; only the tag of the C function in
    // front of it differs.
    const std::string refusal = "[Wrapper::GetGpsAlmanac] ZAZARuriver Not Initialized or Almanac not Available!";
    const struct {
        const char* tag;
        void (*call)(uint32_t*, char**, unsigned, _ALMANACELEMENT*, unsigned, const _DAYTIME*);
        unsigned id;
        // Separates the two causes in the log: a handler that is ready but has no almanac for the
        // system, and an identifier with no handler. The returned text carries no flags.
        const char* flags;
    } cases[] = {
        {"[Wrapper::CallGetGalAlmanac]", CallGetGalAlmanac, m_id, "Available: 0 Initialized: 1"},
        {"[Wrapper::CallGetBdsAlmanac]", CallGetBdsAlmanac, m_id, "Available: 0 Initialized: 1"},
        {"[Wrapper::CallGetGpsAlmanac]", CallGetGpsAlmanac, 99, "Available: 0 Initialized: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        _ALMANACELEMENT rec;
        fill(rec, 0xA5);
        CallResult r;
        c.call(&r.status, &r.error, c.id, &rec, 5, &date);
        EXPECT_EQ(r.status, 1u);
        EXPECT_EQ(r.text(), std::string(c.tag) + "Exception caught: " + refusal + "\n");
        EXPECT_TRUE(untouched(rec, 0xA5));
        const std::string log = readFile("normal.log");
        EXPECT_THAT(log, HasSubstr(refusal + " " + c.flags + "\n"));
        EXPECT_THAT(log, HasSubstr("[Wrapper::GetGpsAlmanac] Exception caught: " + refusal + "\n"));
    }
}

TEST_F(AlmanacsAndModels, GlonassWithoutAlmanacIsRefusedUntouched)
{
    const std::string refusal = "[Wrapper::GetGloAlmanac] ZAZARuriver Not Initialized or Almanac not Available!";
    const struct {
        unsigned id;
        const char* flags;
    } cases[] = {
        {m_id, "Available: 0 Initialized: 1"},  // ready, but no GLONASS almanac loaded
        {99, "Available: 0 Initialized: 0"},    // no handler under the identifier
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        _ALMANACELEMENT_GLO rec;
        fill(rec, 0xA5);
        CallResult r;
        // The date is null here, and the refusal comes all the same with its usual text.
        CallGetGloAlmanac(&r.status, &r.error, c.id, &rec, 2, nullptr);
        EXPECT_EQ(r.status, 1u);
        EXPECT_EQ(r.text(), "[Wrapper::CallGetGloAlmanac]Exception caught: " + refusal + "\n");
        EXPECT_TRUE(untouched(rec, 0xA5));
        const std::string log = readFile("normal.log");
        EXPECT_THAT(log, HasSubstr(refusal + " " + c.flags + "\n"));
        EXPECT_THAT(log, HasSubstr("[Wrapper::GetGloAlmanac] Exception caught: " + refusal + "\n"));
        EXPECT_THAT(log, Not(HasSubstr("[Wrapper]: Calling GetGloAlmanac Done")));
    }
}

TEST_F(AlmanacsAndModels, TimeModelWithoutCorrectionIsZeroWithTheGpsWeek)
{
    _GNSS_TIME_MOD rec;
    fill(rec, 0xA5);
    CallResult r;
    // The fixture's file has no correction between these systems, so the record is still served,
    // with zero coefficients and the whole-second difference of 14 in deltaT.
    CallGetGNSSTimeModel(&r.status, &r.error, m_id, &rec, kMjd2014, kNoon, BDS, GLO);
    ASSERT_EQ(r.status, 0u) << r.text();
    // 31 October 2014 is a Friday: 5 * 86400 + 43200 = 475200 s into the GPS week, or 29700 steps
    // of 16 s.
    EXPECT_EQ(rec.refTime, 475200u / 16);
    EXPECT_EQ(rec.tA0, 0);
    EXPECT_EQ(rec.tA1, 0);
    EXPECT_EQ(rec.tA2, 0);
    EXPECT_EQ(rec.toIdRrlp, 0);
    EXPECT_EQ(rec.toId, 1);
    EXPECT_EQ(rec.weekNumber, 1816);
    EXPECT_EQ(rec.deltaT, 14);
    EXPECT_THAT(readFile("normal.log"), HasSubstr("No Time conversion found, adding zero difference.\n"));
    EXPECT_THAT(readFile("debug.log"), HasSubstr("[Wrapper::GetGNSSTimeModel] ZAZARuriver Initialized!\n"));
}

TEST_F(AlmanacsAndModels, UtcModel1FromTheRinexHeader)
{
    // GPUT A0 1.862645149e-9, A1 4.440892100e-15, 61440 s of week 25; 16 leap seconds and
    // none announced: the count stays 16, the day named is 31 December 2014, day 4 of week 1825.
    _UTC_MOD_1 rec;
    CallResult r;
    CallGetUTCMod1(&r.status, &r.error, m_id, &rec, GPS, kMjd2014, kNoon);
    ASSERT_EQ(r.status, 0u) << r.text();
    // 4.440892100e-15 is 5 * 2^-50, and the A0 below, 1.862645149e-9, is 2 * 2^-30.
    EXPECT_EQ(rec.a1, 5);
    EXPECT_EQ(rec.a0, 2);
    EXPECT_EQ(rec.tot, 15);
    EXPECT_EQ(rec.wnT, 25);
    EXPECT_EQ(rec.deltaTLs, 16);
    // The field has eight bits: 1825 - 7 * 256 = 33.
    EXPECT_EQ(rec.wnLsf, 1825 % 256);
    EXPECT_EQ(rec.dn, 4);
    EXPECT_EQ(rec.deltaTLsf, 16);
}

TEST_F(AlmanacsAndModels, UtcModel1ToolkitFailureKeepsItsText)
{
    _UTC_MOD_1 rec;
    fill(rec, 0xA5);
    CallResult r;
    CallGetUTCMod1(&r.status, &r.error, m_id, &rec, GPS, 40000, 0);  // 1968: before the GPS epoch
    EXPECT_EQ(r.status, 1u);
    // The text of the toolkit must reach the caller whole behind the tag, and the failed
    // conversion must leave the record as it was.
    EXPECT_EQ(r.text(),
              "[Wrapper::CallGetUTCMod1]GPSTK Exception caught: "
              "Unable to convert to week and second: time is before the epoch\n");
    EXPECT_TRUE(untouched(rec, 0xA5));
}

TEST_F(AlmanacsAndModels, UtcModels3And5)
{
    _UTC_MOD_3 m3;
    fill(m3, 0xA5);
    CallResult r;
    CallGetUTCMod3(&r.status, &r.error, m_id, &m3, 60309, kNoon);  // 2023-12-31
    ASSERT_EQ(r.status, 0u) << r.text();
    // Days are counted from 1 in blocks of four years that start with a leap year: 366 + 3 * 365 =
    // 1461 is the last, and 1 January 2020 below is day 1 again.
    EXPECT_EQ(m3.dayOfFourYears, 1461);
    EXPECT_EQ(m3.b1, 0);
    EXPECT_EQ(m3.b2, 0);
    EXPECT_EQ(m3.kp, 0);
    CallGetUTCMod3(&r.status, &r.error, m_id, &m3, 58849, 0);  // 2020-01-01
    EXPECT_EQ(m3.dayOfFourYears, 1);

    _UTC_MOD_5 m5;
    CallGetUTCMod5(&r.status, &r.error, m_id, &m5, kMjd2014, kNoon);
    ASSERT_EQ(r.status, 0u) << r.text();
    // 1825 - 1356 = 469, less 256 is 213. Day 4 of the GPS count, which starts at 1, is day 3
    // here, where the count starts at 0.
    EXPECT_EQ(m5.wnLsf, (1825 - 1356) % 256) << "the BeiDou week";
    EXPECT_EQ(m5.dn, 3) << "no +1 for BeiDou";
    EXPECT_EQ(m5.deltaTLs, 2) << "16 - 14";
    EXPECT_EQ(m5.deltaTLsf, 2);
}

// The UTC models of real headers against the ICDs: with no leap second announced the
// future count equals the current one (IS-GPS-200 20.3.3.5.2.4), and BeiDou time minus UTC
// is GPS time minus UTC less 14 s, before and after an event (BDS-SIS-ICD). Expected values
// by hand: A0 / 2^-30, A1 / 2^-50, tot / 4096, weeks mod 256, BeiDou week = GPS week - 1356,
// BeiDou day = GPS day - 1.
TEST(UtcModelCalls, LeapSecondsOfRealHeaders)
{
    const std::string brdm =
        readFile(std::string(QV_SOURCE_DIR) + "/toolkit/tests/ephemeris/data/BRDM00DLR_S_20230730000_01D_MN.rnx");
    const std::string past = "    18    18  1929     7";
    // Without this check a changed data file would make find return npos, and the replace below
    // would throw instead of failing with a clear message.
    ASSERT_NE(brdm.find(past), std::string::npos);
    std::string announced = brdm;
    // Same length as the text it replaces, so the fixed columns of the header line keep their
    // places. Only the future count and the week change.
    announced.replace(announced.find(past), past.size(), "    18    19  2256     7");
    const struct {
        const char* what;
        std::string text;
        unsigned mjd;
        // The rows use aggregate initialization, so the numbers must stand in the order in which
        // the record declares its fields. The BDS record starts with a0, the GPS one with a1.
        _UTC_MOD_1 gps;  // a1, a0, tot, wnT, deltaTLs, wnLsf, dn, deltaTLsf
        _UTC_MOD_5 bds;  // a0, a1, deltaTLs, wnLsf, dn, deltaTLsf
    } cases[] = {
        // LEAP SECONDS 16, no event; 2014-12-31 is day 4 of GPS week 1825 (33), BeiDou 469 (213).
        // Served 16 -> 17 before: a leap second on 2014-12-31 that never came.
        {"gps_76193040.14n on 2014-12-31",
         readFile(readerData("gps_76193040.14n")),
         57022,
         {5, 2, 15, 25, 16, 33, 4, 16},
         {0, 0, 2, 213, 3, 2}},
        // 18 -> 18 at the end of GPS week 1929 day 7 (a past event): BeiDou 4 -> 4 in week 573
        // (61) day 6, not 4 -> 18. GPUT A0 2.7939677238e-09 = 3 * 2^-30, A1 1.687538997e-14 =
        // 19.0 * 2^-50, 503808 s / 4096 = 123, week 2253 (205); BDUT A0 -2^-30.
        {"BRDM 18 -> 18", brdm, 60017, {19, 3, 123, 205, 18, 137, 7, 18}, {-1, 0, 4, 61, 6, 4}},
        // 18 -> 19 announced for GPS week 2256 (208) day 7: BeiDou 4 -> 5, week 900 (132) day 6.
        {"BRDM 18 -> 19", announced, 60017, {19, 3, 123, 205, 18, 208, 7, 19}, {-1, 0, 4, 132, 6, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass overwrites the same file; the temporary stream is closed before CallAddGNSS
        // reads it.
        std::ofstream("utc_header.rnx") << c.text;
        CallResult r;
        const unsigned id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", c.mjd, 0);
        ASSERT_EQ(r.status, 0u) << r.text();
        // Only GPS is loaded: the BeiDou model further down comes from the same header, with no
        // BDS data added to the handler.
        CallAddGNSS(&r.status, &r.error, id, GPS, "utc_header.rnx", "", "", "", "");
        ASSERT_EQ(r.status, 0u) << r.text();
        _UTC_MOD_1 m1;
        // Filled so that a field the call fails to write cannot match by chance; the BeiDou record
        // below is treated alike.
        fill(m1, 0xA5);
        CallGetUTCMod1(&r.status, &r.error, id, &m1, GPS, static_cast<int>(c.mjd), kNoon);
        ASSERT_EQ(r.status, 0u) << r.text();
        EXPECT_EQ(m1.a1, c.gps.a1);
        EXPECT_EQ(m1.a0, c.gps.a0);
        EXPECT_EQ(m1.tot, c.gps.tot);
        EXPECT_EQ(m1.wnT, c.gps.wnT);
        EXPECT_EQ(m1.deltaTLs, c.gps.deltaTLs);
        EXPECT_EQ(m1.wnLsf, c.gps.wnLsf);
        EXPECT_EQ(m1.dn, c.gps.dn);
        EXPECT_EQ(m1.deltaTLsf, c.gps.deltaTLsf);
        _UTC_MOD_5 m5;
        fill(m5, 0xA5);
        CallGetUTCMod5(&r.status, &r.error, id, &m5, static_cast<int>(c.mjd), kNoon);
        ASSERT_EQ(r.status, 0u) << r.text();
        EXPECT_EQ(m5.a0, c.bds.a0);
        EXPECT_EQ(m5.a1, c.bds.a1);
        EXPECT_EQ(m5.deltaTLs, c.bds.deltaTLs);
        EXPECT_EQ(m5.wnLsf, c.bds.wnLsf);
        EXPECT_EQ(m5.dn, c.bds.dn);
        EXPECT_EQ(m5.deltaTLsf, c.bds.deltaTLsf);
        DisposeWrapper(&r.status, &r.error);
    }
    std::filesystem::remove("utc_header.rnx");
}

TEST_F(AlmanacsAndModels, IonosphericModelsOfTheirSystemsOnly)
{
    _IONO_KLUBUCHAR k;
    CallResult r;
    CallGetIonoKlobuchar(&r.status, &r.error, m_id, &k, GPS, kMjd2014, kNoon);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(k.alpha0, 30);
    EXPECT_EQ(k.alpha1, -1);
    EXPECT_EQ(k.alpha2, -2);
    EXPECT_EQ(k.alpha3, 2);
    // GPSB 0.1372D+06 -0.4915D+05 -0.1311D+06 -0.2621D+06: the broadcast 67, -3, -2, -4.
    EXPECT_EQ(k.beta0, 67);
    EXPECT_EQ(k.beta1, -3);
    EXPECT_EQ(k.beta2, -2);
    EXPECT_EQ(k.beta3, -4);

    _IONO_NEQUICK n;
    CallGetIonoNeQuick(&r.status, &r.error, m_id, &n, GAL, kMjd2014, kNoon);
    ASSERT_EQ(r.status, 0u) << r.text();
    // A missing Galileo set is no failure: the status is 0 and the coefficients and flags checked
    // are zero.
    EXPECT_EQ(n.ai0, 0) << "no Galileo set in a GPS file";
    EXPECT_EQ(n.stormFlag1, 0);
    EXPECT_EQ(n.stormFlag5, 0);
}

namespace {

// One model call into a record filled with 0xA5 beforehand.
struct ModelCall {
    // The function name without "Call"; the tests build both the outer and the inner part of the
    // expected text from it.
    const char* tag;
    std::function<void(CallResult&, unsigned id)> call;
};

// Record has to be named by the caller, because it appears only inside the lambda; Call is
// deduced. The untouched check runs inside the wrapper, where the record's type is still known, so
// this suits only calls that are expected to be refused.
template <typename Record, typename Call>
ModelCall modelCall(const char* tag, Call call)
{
    return {tag, [call](CallResult& r, unsigned id) {
                Record rec;
                fill(rec, 0xA5);
                call(r, id, rec);
                EXPECT_TRUE(untouched(rec, 0xA5));
            }};
}

}  // namespace

TEST_F(AlmanacsAndModels, ModelCallsRefuseAMissingOrUnreadyHandler)
{
    CallResult r;
    // A second handler that gets no AddGNSS: it has a valid identifier but no ephemerides, and
    // must be refused with the same text as an identifier never handed out.
    const unsigned empty = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", kMjd2014, 0);
    ASSERT_EQ(r.status, 0u) << r.text();
    const ModelCall calls[] = {
        modelCall<_GNSS_TIME_MOD>("GetGNSSTimeModel",
                                  [](CallResult& r, unsigned id, _GNSS_TIME_MOD& rec) {
                                      CallGetGNSSTimeModel(&r.status, &r.error, id, &rec, kMjd2014, kNoon, BDS, BDS);
                                  }),
        modelCall<_UTC_MOD_1>("GetUTCMod1",
                              [](CallResult& r, unsigned id, _UTC_MOD_1& rec) {
                                  CallGetUTCMod1(&r.status, &r.error, id, &rec, GPS, kMjd2014, kNoon);
                              }),
        modelCall<_UTC_MOD_3>("GetUTCMod3",
                              [](CallResult& r, unsigned id, _UTC_MOD_3& rec) {
                                  CallGetUTCMod3(&r.status, &r.error, id, &rec, kMjd2014, kNoon);
                              }),
        modelCall<_UTC_MOD_5>("GetUTCMod5",
                              [](CallResult& r, unsigned id, _UTC_MOD_5& rec) {
                                  CallGetUTCMod5(&r.status, &r.error, id, &rec, kMjd2014, kNoon);
                              }),
        modelCall<_IONO_KLUBUCHAR>("GetIonoKlobuchar",
                                   [](CallResult& r, unsigned id, _IONO_KLUBUCHAR& rec) {
                                       CallGetIonoKlobuchar(&r.status, &r.error, id, &rec, GPS, kMjd2014, kNoon);
                                   }),
        modelCall<_IONO_NEQUICK>("GetIonoNeQuick",
                                 [](CallResult& r, unsigned id, _IONO_NEQUICK& rec) {
                                     CallGetIonoNeQuick(&r.status, &r.error, id, &rec, GAL, kMjd2014, kNoon);
                                 }),
    };
    // Never handed out, and a handler without ephemerides.
    for (unsigned id : {99u, empty}) {
        for (const ModelCall& c : calls) {
            SCOPED_TRACE(std::string(c.tag) + " on handler " + std::to_string(id));
            // A fresh result for each call, so a status or text left by the previous one cannot
            // satisfy the checks.
            CallResult refused;
            c.call(refused, id);
            EXPECT_EQ(refused.status, 1u);
            EXPECT_EQ(refused.text(), std::string("[Wrapper::Call") + c.tag + "]Exception caught: [Wrapper::" + c.tag +
                                          "] ZAZARuriver Not Initialized!\n");
        }
    }
    EXPECT_THAT(readFile("normal.log"), HasSubstr("[Wrapper::GetIonoNeQuick] ZAZARuriver Not Initialized!\n"));
}

// Uses the ready handler of the fixture, so the refusal can only come from the system asked for.
// The gnss column serves the trace message alone.
TEST_F(AlmanacsAndModels, ModelCallsRefuseASystemTheyDoNotServe)
{
    const struct {
        const char* gnss;
        ModelCall call;
    } cases[] = {
        {"GPS", modelCall<_GNSS_TIME_MOD>("GetGNSSTimeModel",
                                          [](CallResult& r, unsigned id, _GNSS_TIME_MOD& rec) {
                                              CallGetGNSSTimeModel(&r.status, &r.error, id, &rec, kMjd2014, kNoon, GPS,
                                                                   BDS);
                                          })},
        {"GAL", modelCall<_GNSS_TIME_MOD>("GetGNSSTimeModel",
                                          [](CallResult& r, unsigned id, _GNSS_TIME_MOD& rec) {
                                              CallGetGNSSTimeModel(&r.status, &r.error, id, &rec, kMjd2014, kNoon, GAL,
                                                                   GLO);
                                          })},
        {"BDS", modelCall<_UTC_MOD_1>("GetUTCMod1",
                                      [](CallResult& r, unsigned id, _UTC_MOD_1& rec) {
                                          CallGetUTCMod1(&r.status, &r.error, id, &rec, BDS, kMjd2014, kNoon);
                                      })},
        {"GAL", modelCall<_IONO_KLUBUCHAR>("GetIonoKlobuchar",
                                           [](CallResult& r, unsigned id, _IONO_KLUBUCHAR& rec) {
                                               CallGetIonoKlobuchar(&r.status, &r.error, id, &rec, GAL, kMjd2014,
                                                                    kNoon);
                                           })},
        {"GPS", modelCall<_IONO_NEQUICK>("GetIonoNeQuick",
                                         [](CallResult& r, unsigned id, _IONO_NEQUICK& rec) {
                                             CallGetIonoNeQuick(&r.status, &r.error, id, &rec, GPS, kMjd2014, kNoon);
                                         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call.tag) + " for " + c.gnss);
        CallResult r;
        c.call.call(r, m_id);
        EXPECT_EQ(r.status, 1u);
        EXPECT_EQ(r.text(), std::string("[Wrapper::Call") + c.call.tag + "]Exception caught: [Wrapper::" + c.call.tag +
                                "] gnss_id not supported!\n");
    }
}

// The ION BETA lines of real navigation files (the values of the RINEX 3 ones in RINEX 2
// columns) in a real file of 2012-10-31: each coefficient is printed to four or five digits,
// a little off its step.
TEST(KlobucharFromNavigationFiles, BetasAreTheBroadcastIntegers)
{
    const std::string source = std::string(QV_SOURCE_DIR) + "/zurodirizoz/tests/fix/data/brdc3050_noon.12n";
    // The betas are counts in steps of 2048, 16384, 65536 and 65536. For example, 0.1188D+06 /
    // 2048 = 58.008 gives 58 and 0.1049D+07 / 65536 = 16.006 gives 16, so cutting instead of
    // rounding would fail on values printed slightly low, such as 0.8806E+05 / 2048 = 42.998.
    const struct {
        const char* file;
        const char* betaLine;
        int beta[4];
    } cases[] = {
        {"brdc3050.12n",
         "    0.1188D+06 -0.6554D+05 -0.3277D+06  0.3277D+06          ION BETA            ",
         {58, -4, -5, 5}},
        {"brdc0070.16n",
         "    0.1167D+06 -0.2294D+06 -0.1311D+06  0.1049D+07          ION BETA            ",
         {57, -14, -2, 16}},
        {"gps_76193040.14n",
         "    0.1372D+06 -0.4915D+05 -0.1311D+06 -0.2621D+06          ION BETA            ",
         {67, -3, -2, -4}},
        {"mixed.06n",
         "    0.8806E+05  0.0000E+00 -0.1966E+06 -0.6554E+05          ION BETA            ",
         {43, 0, -3, -1}},
        {"BRDM00DLR_S_20230730000_01D_MN.rnx",
         "    1.2902e+05  0.0000e+00 -2.6214e+05  1.3107e+05          ION BETA            ",
         {63, 0, -4, 2}},
    };
    std::ifstream in(source);
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Start and end of the beta line are found once in the unchanged text. They stay valid for
    // every case because each pass edits a new copy, and the line end itself is kept.
    const std::size_t beta = original.find("    0.1188D+06");
    ASSERT_NE(beta, std::string::npos);
    const std::size_t lineEnd = original.find('\n', beta);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text = original;
        text.replace(beta, lineEnd - beta, c.betaLine);
        std::ofstream("beta.12n") << text;
        CallResult r;
        const unsigned id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", 56231, 43200000);
        ASSERT_EQ(r.status, 0u) << r.text();
        CallAddGNSS(&r.status, &r.error, id, GPS, "beta.12n", "", "", "", "");
        ASSERT_EQ(r.status, 0u) << r.text();
        _IONO_KLUBUCHAR k;
        CallGetIonoKlobuchar(&r.status, &r.error, id, &k, GPS, 56231, 43200000);
        ASSERT_EQ(r.status, 0u) << r.text();
        EXPECT_EQ(k.beta0, c.beta[0]);
        EXPECT_EQ(k.beta1, c.beta[1]);
        EXPECT_EQ(k.beta2, c.beta[2]);
        EXPECT_EQ(k.beta3, c.beta[3]);
        DisposeWrapper(&r.status, &r.error);
    }
    std::filesystem::remove("beta.12n");
}

// ---- GLONASS almanac of a loaded slot ----

namespace {

constexpr unsigned kMjd2023 = 60017;  // 2023-03-14

// Two slots, with frequency channels 1 and -7. The negative one is what the test asks for, since
// it has to be mapped.
const char* const kGloAlmanac =
    " 14 3 2023 10800\n 1 1 0 14 3 2023 33173.25 1.6e-07 -9.3e-09 -1.2e-04\n"
    " -0.75 0.011 0.35 0.0012 -2656.0 0.0002\n"
    " 14 3 2023 10800\n 2 -7 0 14 3 2023 12000.5 1.6e-07 -9.3e-09 2.3e-05\n"
    " 0.25 -0.004 -0.61 0.0009 -2655.5 -0.0001\n";

const char* const kGloHeader =
    "satId,svHealth,iOD,tauN,gammaN,deltaTauN,eN,P1,P2,M,X,X_Dot,X_DotDot,Y,Y_Dot,Y_DotDot,Z,Z_Dot,Z_DotDot\n";

// The 19 values follow the header's columns. Only the slot number varies: the test needs both
// slots to be present, not to have different orbits.
std::string gloRow(int slot)
{
    return std::to_string(slot) +
           ",0,0,1.5e-5,1.8e-12,0,3,0,0,1,-23809.82,0.22894,-3.7e-09,-8908.93,0.25361,9.3e-10,2209.43,3.55604,-1.86e-"
           "09\n";
}

}  // namespace

TEST(GlonassAlmanacRecord, SlotOfALoadedAlmanacForAnyDate)
{
    std::ofstream("glo.agl") << kGloAlmanac;
    std::ofstream("glo_qv_nav.csv") << std::string(kGloHeader) + gloRow(1) + gloRow(2);
    CallResult r;
    const unsigned id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", kMjd2023, 0);
    ASSERT_EQ(r.status, 0u) << r.text();
    CallAddGNSS(&r.status, &r.error, id, GPS, readerData("BRDC00WRD_S_20230730000_01D_MN.rnx").c_str(), "", "", "", "");
    ASSERT_EQ(r.status, 0u) << r.text();
    CallAddGNSS(&r.status, &r.error, id, GLO, "glo_qv_nav.csv", "glo.agl", "", "", "");
    ASSERT_EQ(r.status, 0u) << r.text();

    // The second date lies 24 years before the almanac; the slot must still be served, with the
    // same content.
    const _DAYTIME dates[] = {{2023, 3, 14, 0, 0, 0.0}, {1999, 1, 1, 0, 0, 0.0}};
    _ALMANACELEMENT_GLO first{};
    for (std::size_t i = 0; i < 2; ++i) {
        _ALMANACELEMENT_GLO rec;
        // The same fill before both calls keeps bytes that the call does not write from upsetting
        // the memcmp below.
        fill(rec, 0xA5);
        CallGetGloAlmanac(&r.status, &r.error, id, &rec, 2, &dates[i]);
        ASSERT_EQ(r.status, 0u) << r.text();
        EXPECT_EQ(rec.svId, 2);
        EXPECT_EQ(rec.slot, 2);
        // 32 - 7 = 25, now from the almanac file instead of a hand-made element.
        EXPECT_EQ(rec.channel, 25) << "HA -7";
        EXPECT_EQ(rec.mA, 1);
        if (i == 0)
            first = rec;
        else
            EXPECT_EQ(std::memcmp(&first, &rec, sizeof rec), 0) << "the date has no effect";
    }

    _ALMANACELEMENT_GLO rec;
    fill(rec, 0xA5);
    // Slot 9 is not in the file. The almanac as a whole is available, so the failure comes from
    // the lookup and its text names the number.
    CallGetGloAlmanac(&r.status, &r.error, id, &rec, 9, &dates[0]);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text(),
              "[Wrapper::CallGetGloAlmanac]Exception caught: Cannot find PRN in the Glonass Yuma data. "
              "PRN : 9\n");
    EXPECT_TRUE(untouched(rec, 0xA5));
    EXPECT_THAT(readFile("normal.log"), HasSubstr("[Wrapper::GetGloAlmanac] Exception caught: Cannot find PRN"));

    DisposeWrapper(&r.status, &r.error);
    std::filesystem::remove("glo.agl");
    std::filesystem::remove("glo_qv_nav.csv");
}
