// Ephemeris records through the C functions: GPS, Galileo and BDS in _EPHEMERIS, GPS in
// _EPHEMERIS_CNAV, GLONASS in _EPHEMERIS_GLO and _GLO_AUX, from handlers loaded with CSV
// and RINEX files; the time choice, refusals and the fixed layout.

#include "CallResult.hpp"
#include "RecordBytes.hpp"

#include <Wrapper.hpp>

#include <WrapperDll.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace WrapperDll;

namespace {

// 2023-03-14 00:00 UTC; its GPS week is 2253.
constexpr unsigned kRefMjd = 60017;
// Week 2253 begins on MJD 60015 (Sunday 2023-03-12).
constexpr int kWeekStartMjd = 60015;

// Builds the path of a data file in the source tree. The files that the tests write themselves use
// bare names and land in the working directory instead.
std::string readerData(const std::string& name)
{
    return std::string(QV_SOURCE_DIR) + "/zurodirizoz/tests/readers/data/" + name;
}

// Replaces the whole file. Binary mode keeps line ends as "\n" on every platform, so column
// positions and line numbers in the files are the same everywhere.
void writeFile(const std::string& path, const std::string& text)
{
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before the library opens it.
    std::ofstream(path, std::ios::binary) << text;
}

// AGNSS GPS rows for satellites 1 to 4 with toc and toe 37800 s of week (Sunday 10:30).
std::string gpsCsv(const std::string& toc = "37800")
{
    // The order of the names here is the order of the values in the rows below. Only toc can be
    // changed by the caller; the toe column stays at 37800.
    std::string text =
        "satId,toc,af2,af1,af0,tgd,ura_Index,fit_flag,toe,w,deltaN,mo,omegaAdot,E,idot,apowerHalf,io,"
        "omegaA0,crs,cis,cus,crc,cic,cuc,ca_or_P_on_l2,l2_P_Dataflag,sf1_1Reserved1,sF1_Rsvd2,"
        "sF1Rsvd2,sF1_Rsvd4Tgd,aodo\n";
    // The rows differ only in the satellite number. The ca_or_P_on_l2 column holds 1 on purpose
    // for the record test, which expects codeOnL2 to be 0 and so can tell a fixed 0 from a copied
    // value.
    for (int prn = 1; prn <= 4; ++prn)
        text += std::to_string(prn) + "," + toc +
                ",0,1e-12,-3e-4,-1e-8,2,1,37800,0.12,1.6e-9,0.74,-2.6e-9,0.004,9.8e-11,5153.7,0.3,0.91,45.1,"
                "5.6e-9,8.6e-6,207.7,-7.3e-8,2.4e-6,1,1,0,0,0,0,0\n";
    return text;
}

// BDS rows for satellites 6 to 9, by default toe and toc 522000 s of the BeiDou week.
std::string bdsCsv(const std::string& toc = "522000", const std::string& toe = "522000",
                   const std::string& af1 = "2.2e-11", const std::string& crs = "45.7")
{
    // The header names only the first columns and ends in dots, while the rows go on. After
    // uraindex 2.5 comes toe, and crs is the sixth value from the end.
    std::string text = "satId,svHealth,IODnav,toc,af2,af1,af0,tgd13,uraindex,...\n";
    for (int prn = 6; prn <= 9; ++prn)
        text += std::to_string(prn) + ",0,257," + toc + ",0," + af1 + ",1.1e-04,-6.2e-09,2.5," + toe +
                ",-0.6,5.3e-10,0.19,-6.9e-10,0.0038,2.1e-11,6493.4,0.3,-0.13," + crs +
                ",9.1e-09,1.2e-05,-210.3,-1.4e-08,3.8e-06\n";
    return text;
}

// Position, velocity and acceleration are grouped by axis (X, X_Dot, X_DotDot, then Y, then Z), so
// 3.55604 in a row is Z_Dot and the last value is Z_DotDot.
const char* const kGloHeader =
    "satId,svHealth,iOD,tauN,gammaN,deltaTauN,eN,P1,P2,M,X,X_Dot,X_DotDot,Y,Y_Dot,Y_DotDot,Z,Z_Dot,Z_DotDot\n";

// Only slot and iOD vary. The iOD counts minutes of the Moscow day, three hours ahead of UTC: 180
// is 00:00 UTC, and 0 is 21:00 UTC of the day before.
std::string gloRow(int slot, int iod)
{
    return std::to_string(slot) + ",0," + std::to_string(iod) +
           ",1.5e-5,1.8e-12,0,3,0,0,1,-23809.82,0.22894,-3.7e-09,-8908.93,0.25361,9.3e-10,2209.43,3.55604,-1.86e-09\n";
}

// Three lines for each satellite. The second line starts with the slot and its channel number:
// slot 1 has channel 1, slot 2 has 25, which the tests expect back as -7.
const char* const kGloAlmanac =
    " 14 3 2023 10800\n 1 1 0 14 3 2023 33173.25 1.6e-07 -9.3e-09 -1.2e-04\n"
    " -0.75 0.011 0.35 0.0012 -2656.0 0.0002\n"
    " 14 3 2023 10800\n 2 25 0 14 3 2023 12000.5 1.6e-07 -9.3e-09 2.3e-05\n"
    " 0.25 -0.004 -0.61 0.0009 -2655.5 -0.0001\n";

// Gives each test fresh navigation files and ends it with an empty library. File and log names are
// fixed and relative, so tests that run at the same time need separate working directories.
class EphemerisRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile("eph_gps_qv_nav.csv", gpsCsv());
        writeFile("eph_bds_qv_nav.csv", bdsCsv());
        writeFile("eph_glo_qv_nav.csv", std::string(kGloHeader) + gloRow(1, 180) + gloRow(2, 0));
        writeFile("eph_glo.agl", kGloAlmanac);
    }
    // Runs after a failed ASSERT as well, so a test that stops halfway still leaves no handler to
    // the next one.
    void TearDown() override
    {
        // The text is released when r goes out of scope, after DisposeWrapper has returned, so
        // CallReleaseErrorText has to work without a live handler.
        CallResult r;
        DisposeWrapper(&r.status, &r.error);
        for (const char* f : {"eph_gps_qv_nav.csv", "eph_bds_qv_nav.csv", "eph_glo_qv_nav.csv", "eph_glo.agl"})
            std::filesystem::remove(f);
    }

    // Returns the handler id that the other calls take. The check is an EXPECT because the ASSERT
    // macros contain a plain return and do not compile in a function that returns a value.
    unsigned initialize()
    {
        CallResult r;
        const unsigned id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", kRefMjd, 0);
        EXPECT_EQ(r.status, 0u) << r.text();
        return id;
    }
    // A failed ASSERT here leaves only this helper: the test is marked as failed, but the caller
    // goes on with its next statement. Files that are expected to be refused must go through
    // CallAddGNSS directly.
    void add(unsigned id, GNSS gnss, const std::string& ephemeris, const std::string& almanac = "")
    {
        CallResult r;
        CallAddGNSS(&r.status, &r.error, id, gnss, ephemeris.c_str(), almanac.c_str(), "", "", "");
        ASSERT_EQ(r.status, 0u) << r.text();
    }
};

}  // namespace

// C and C++ callers share these structures as raw memory, so inserting, widening or reordering a
// member changes the binary interface even if everything still compiles.
TEST(EphemerisLayout, FieldsKeepTheirPlaces)
{
    EXPECT_EQ(sizeof(_EPHEMERIS), 100u);
    EXPECT_EQ(offsetof(_EPHEMERIS, reserved1), 12u);
    EXPECT_EQ(offsetof(_EPHEMERIS, tgd), 26u);
    EXPECT_EQ(offsetof(_EPHEMERIS, toc), 28u);
    EXPECT_EQ(offsetof(_EPHEMERIS, af0), 36u);
    EXPECT_EQ(offsetof(_EPHEMERIS, e), 52u);
    EXPECT_EQ(offsetof(_EPHEMERIS, toe), 64u);
    EXPECT_EQ(offsetof(_EPHEMERIS, iDot), 96u);
    EXPECT_EQ(sizeof(_EPHEMERIS_GLO), 60u);
    EXPECT_EQ(offsetof(_EPHEMERIS_GLO, x), 20u);
    EXPECT_EQ(offsetof(_EPHEMERIS_GLO, channel), 56u);
    EXPECT_EQ(sizeof(_GLO_AUX), 8u);
    EXPECT_EQ(offsetof(_EPHEMERIS_CNAV, m0), 56u);
    // The fields that stay 16 bits wide for every system.
    EXPECT_EQ(sizeof(_EPHEMERIS::toc), 2u);
    EXPECT_EQ(sizeof(_EPHEMERIS::af1), 2u);
    EXPECT_EQ(sizeof(_EPHEMERIS::crs), 2u);
}

TEST(EphemerisScaling, GalileoSisaIndex)
{
    // The index has four linear ranges with growing steps. Examples: 0.49 m / 0.01 = 49; 50 +
    // (0.98 - 0.5) / 0.02 = 74; 75 + (1.96 - 1) / 0.04 = 99; 100 + (6 - 2) / 0.16 = 125. Above 6
    // m, for NaN and for negative input the result is 255.
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {0.0, 0},
        {0.49, 49},
        {0.5, 50},
        {0.98, 74},
        {1.0, 75},
        {1.96, 99},
        {2.0, 100},
        {6.0, 125},
        {6.01, 255},
        {std::numeric_limits<double>::quiet_NaN(), 255},
        // -1 is "no accuracy prediction available" (index 255), never -99.5 -> 65437.
        {-1.0, 255},
        {-0.01, 255}};
    for (const auto& [sisa, index] : cases)
        EXPECT_EQ(Wrapper::galileoSisaIndex(sisa), index) << sisa;
}

TEST_F(EphemerisRecords, GpsRecordFromTheCsvFile)
{
    const unsigned id = initialize();
    add(id, GPS, "eph_gps_qv_nav.csv");
    _EPHEMERIS eph;
    // The fill gives the record a known content before the call. A field that the library does not
    // write would read as a run of 0x55 bytes and fail the comparisons below.
    fill(eph, 0x55);
    CallResult r;
    CallGetGpsEphemeris(&r.status, &r.error, id, &eph, 3);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(eph.toc, 2362) << "37800 / 16 = 2362.5, floored";
    EXPECT_EQ(eph.toe, 2362);
    // The reserved fields are expected to hold alternating bits that begin with a one. Bytes of
    // 0x55 cannot produce these values, so the call must have written them.
    EXPECT_EQ(eph.reserved1, 0x2AAAAAu);
    EXPECT_EQ(eph.reserved2, 0xAAAAAAu);
    EXPECT_EQ(eph.reserved3, 0xAAAAAAu);
    EXPECT_EQ(eph.reserved4, 0xAAAAu);
    // The CSV row holds no 10; its last column, aodo, is 0. The BeiDou and Galileo tests expect
    // the same number, so it is a constant of the record and not a value from the file.
    EXPECT_EQ(eph.aoda, 10);
    EXPECT_EQ(eph.codeOnL2, 0) << "whatever the file says";
    EXPECT_EQ(eph.l2PFlag, 1);
    EXPECT_EQ(eph.fitFlag, 1);
    EXPECT_EQ(eph.ura, 2);
    EXPECT_EQ(eph.tgd, -21) << "-1e-8 s in 2^-31 s steps, rounded";
    // -3e-4 * 2^31 = -644245.09, so the count is -644245.
    EXPECT_EQ(eph.af0, static_cast<int32_t>(std::lround(-3e-4 / std::pow(2.0, -31))));
    // 5153.7 * 2^19 = 2702023065.6, rounded to 2702023066. That is above the largest int32_t, so
    // the field has to stay unsigned.
    EXPECT_EQ(eph.aPowerHalf, static_cast<uint32_t>(std::lround(5153.7 / std::pow(2.0, -19))));
    // The two pi factors cancel, because the file and the record both count in semicircles: 0.74 *
    // 2^31 = 1589137899.52, rounded to 1589137900.
    EXPECT_EQ(eph.m0, static_cast<int32_t>(std::lround(0.74 * 3.1415926535898 / 3.1415926535898 / std::pow(2.0, -31))));
    // 9.8e-11 * 2^43 = 862.02, so the count is 862.
    EXPECT_EQ(eph.iDot, static_cast<int16_t>(std::lround(9.8e-11 / std::pow(2.0, -43))));

    // The same satellite at an explicit instant gives the same record, whatever the time system.
    for (TIMESYSTEM ts : {TS_GPS, TS_UTC, TS_GLO}) {
        // The same fill value as above is required: memcmp also compares padding bytes, which
        // would otherwise differ between two equal records.
        _EPHEMERIS at;
        fill(at, 0x55);
        CallResult s;
        // 37800 + 600 s is Sunday 10:40, ten minutes after toe. The file has one record per
        // satellite, so the offset of some seconds between the time systems cannot change which
        // record is found.
        CallGetEphemeris(&s.status, &s.error, id, &at, 3, GPS, kWeekStartMjd, (37800 + 600) * 1000, ts);
        ASSERT_EQ(s.status, 0u) << s.text();
        EXPECT_EQ(std::memcmp(&at, &eph, sizeof eph), 0);
    }
    // The log is read while the handler is still open, so the library must have written its
    // messages out by the time a call returns. Their order is not checked.
    const std::string debug = readFile("debug.log");
    EXPECT_NE(debug.find("[Wrapper::GetGPS_GAL_BDSEphemeris] ZAZARuriver Initialized!\n"), std::string::npos);
    EXPECT_NE(debug.find("[Wrapper::GetGpsEphemeris] findEphemeris after!\n"), std::string::npos);
    EXPECT_NE(debug.find("[Wrapper::GetGpsEphemeris] done.\n"), std::string::npos);
}

// The CNAV record is filled from the same CSV file as the ordinary one, with finer steps for
// several fields. Values for which the file has no column, such as top and the L5 corrections, are
// expected to be 0.
TEST_F(EphemerisRecords, GpsCnavRecord)
{
    const unsigned id = initialize();
    add(id, GPS, "eph_gps_qv_nav.csv");
    _EPHEMERIS_CNAV cnav;
    fill(cnav, 0x55);
    CallResult r;
    // Day -1 stands for no explicit instant, and the 0 ms beside it must not turn it into one.
    CallGetEphemerisCNAV(&r.status, &r.error, id, &cnav, 2, GPS, -1, 0, TS_GPS);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(cnav.toc, 126) << "37800 / 300";
    EXPECT_EQ(cnav.top, 0);
    EXPECT_EQ(cnav.uraOc0, 0);
    EXPECT_EQ(cnav.iscL5Q5, 0);
    EXPECT_EQ(cnav.tgd, static_cast<int16_t>(std::lround(-1e-8 / std::pow(2.0, -31))));
    // The field holds the difference from a reference semi-major axis of 26559710 m: 5153.7^2 =
    // 26560623.69, which leaves 913.69 m, and 913.69 * 2^9 = 467809.28 gives 467809.
    EXPECT_EQ(cnav.deltaA, static_cast<int32_t>(std::lround((5153.7 * 5153.7 - 26559710.0) / std::pow(2.0, -9))));
    // 0.004 * 2^34 = 68719476.74, rounded to 68719477.
    EXPECT_EQ(cnav.e, static_cast<uint64_t>(std::llround(0.004 / std::pow(2.0, -34))));
    // 0.74 * 2^32 = 3178275799.04. The count does not fit a signed 32-bit integer, hence llround
    // and a wider field than in _EPHEMERIS.
    EXPECT_EQ(cnav.m0, std::llround(0.74 / std::pow(2.0, -32)));

    // A second CallResult starts with status 77 and no text, so the result of the successful call
    // cannot be mistaken for that of the refused one.
    CallResult refused;
    _EPHEMERIS_CNAV other;
    fill(other, 0x55);
    CallGetEphemerisCNAV(&refused.status, &refused.error, id, &other, 2, GAL, -1, -1, TS_GAL);
    EXPECT_EQ(refused.status, 1u);
    EXPECT_TRUE(untouched(other, 0x55));
}

TEST_F(EphemerisRecords, BdsRecordLeavesTheGpsOnlyFields)
{
    const unsigned id = initialize();
    add(id, BDS, "eph_bds_qv_nav.csv");
    _EPHEMERIS eph;
    fill(eph, 0x55);
    CallResult r;
    CallGetBdsEphemeris(&r.status, &r.error, id, &eph, 7);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(eph.toc, 65250) << "522000 s in 8 s steps";
    EXPECT_EQ(eph.toe, 65250);
    // 0x5555 is two bytes of the fill: for BeiDou the call leaves these three GPS fields as the
    // caller had them. For Galileo they are written as 0 instead.
    EXPECT_EQ(eph.codeOnL2, 0x5555);
    EXPECT_EQ(eph.l2PFlag, 0x5555);
    EXPECT_EQ(eph.fitFlag, 0x5555);
    EXPECT_EQ(eph.iodc, 31) << "IODC 257 clamped to 0..31";
    EXPECT_EQ(eph.ura, 3) << "2.5 m rounded half up";
    EXPECT_EQ(eph.tgd, -62) << "TGD1 -6.2 ns in 0.1 ns";
    EXPECT_EQ(eph.crc, -6730) << "-210.3 m in 2^-5 m steps, rounded";
    EXPECT_EQ(eph.aoda, 10);
    EXPECT_EQ(eph.reserved1, 0x2AAAAAu);
}

// The fields whose 3GPP range is wider than the record's 16 bits (BDS toc, toe, af1 and the
// harmonic terms, Galileo af1): a value that fits is served, one that does not is refused
// with a text naming the field, the record untouched. Expected counts computed by hand
// (python3): value / step, rounded half up for steps below 1, floored above.
TEST_F(EphemerisRecords, ValuesBeyondTheirSixteenBitFieldsAreRefusedByName)
{
    // Plain int on purpose: the expected counts are compared as written, so a value wrapped to 16
    // bits in the record cannot match by being wrapped here too.
    struct Fields {
        int toc, toe, af1;
    };
    const struct {
        const char* what;
        std::string csv;
        Fields expected;   // when served
        const char* text;  // when refused: the part of the error text that names the field
    } bdsCases[] = {
        // 524280 / 8 = 65535: the last toe that fits; af1 2.2e-11 * 2^50 = 24769.798 -> 24770.
        {"toe 524280 s fits", bdsCsv("524280", "524280"), {65535, 65535, 24770}, ""},
        // Saturday 12:00, 561600 / 8 = 70200 (served as 4664 before).
        {"toe Saturday 12:00",
         bdsCsv("172800", "561600"),
         {},
         "BDS satellite 7 toe 70200 does not fit its 16-bit field (0..65535)"},
        {"toc 524288 s", bdsCsv("524288", "172800"), {}, "BDS satellite 7 toc 65536 does not fit its 16-bit field"},
        // 4e-11 * 2^50 = 45035.996 -> 45036 (served as -20500 before).
        {"af1 4e-11",
         bdsCsv("172800", "172800", "4e-11"),
         {},
         "BDS satellite 7 af1 45036 does not fit its 16-bit field (-32768..32767)"},
        // -2.9e-11 * 2^50 = -32651.4 -> -32651 fits.
        {"af1 -2.9e-11 fits", bdsCsv("172800", "172800", "-2.9e-11"), {21600, 21600, -32651}, ""},
        // Crs 1100 m / 2^-5 = 35200 (BDS range 18 bits).
        {"crs 1100 m",
         bdsCsv("172800", "172800", "2.2e-11", "1100"),
         {},
         "BDS satellite 7 crs 35200 does not fit its 16-bit field"},
    };
    // Every case starts from an empty library: the file must be written before add() loads it, and
    // the handler is disposed of at the end so that the next case loads its own values.
    for (const auto& c : bdsCases) {
        SCOPED_TRACE(c.what);
        writeFile("eph_bds_qv_nav.csv", c.csv);
        const unsigned id = initialize();
        add(id, BDS, "eph_bds_qv_nav.csv");
        _EPHEMERIS eph;
        fill(eph, 0x55);
        CallResult r;
        CallGetBdsEphemeris(&r.status, &r.error, id, &eph, 7);
        // An empty text marks a case that must be served. Otherwise the call must fail with the
        // name of the C function in front and the field named in the text, and it must not write
        // part of the record first.
        if (*c.text == '\0') {
            ASSERT_EQ(r.status, 0u) << r.text();
            EXPECT_EQ(eph.toc, c.expected.toc);
            EXPECT_EQ(eph.toe, c.expected.toe);
            EXPECT_EQ(eph.af1, c.expected.af1);
        } else {
            EXPECT_EQ(r.status, 1u);
            EXPECT_THAT(r.text(), ::testing::StartsWith("[Wrapper::CallGetBdsEphemeris]Exception caught: "));
            EXPECT_THAT(r.text(), ::testing::HasSubstr(c.text));
            EXPECT_TRUE(untouched(eph, 0x55));
        }
        CallResult dispose;
        DisposeWrapper(&dispose.status, &dispose.error);
    }

    // Galileo af1 in 2^-46 s/s: E01's record of 01:20 has -7.986500349944e-12, that is
    // -562.0000; 4.7e-10 gives 33073.31 -> 33073, beyond 16 bits.
    const std::string rinex = readFile(readerData("galileo.20n"));
    // This has to be the exact text of the file, because it serves both as part of the search key
    // and as the length of the piece to replace.
    const std::string af1 = "-7.986500349944e-12";
    // The key joins satellite, epoch, clock bias and af1, so the search finds E01's record of
    // 01:20 and not another epoch of the same satellite.
    const std::size_t at = rinex.find("E01 2020 05 29 01 20 00-8.662514155731e-04" + af1);
    ASSERT_NE(at, std::string::npos);
    std::string damaged = rinex;
    // 42 is the 23 characters of satellite and epoch plus the 19 of the clock bias. The new value
    // is also 19 characters wide, leading blank included, because RINEX fields are found by column
    // and a shift would damage the rest of the line.
    damaged.replace(at + 42, af1.size(), " 4.700000000000e-10");
    // The text member is a reference, so rinex and damaged must outlive this array.
    const struct {
        const char* what;
        const std::string& text;
        int af1;
        const char* refusal;
    } galCases[] = {{"af1 as broadcast", rinex, -562, ""},
                    {"af1 4.7e-10", damaged, 0, "Galileo satellite 1 af1 33073 does not fit its 16-bit field"}};
    for (const auto& c : galCases) {
        SCOPED_TRACE(c.what);
        writeFile("eph_gal.20n", c.text);
        const unsigned id = initialize();
        add(id, GAL, "eph_gal.20n");
        _EPHEMERIS eph;
        fill(eph, 0x55);
        CallResult r;
        CallGetEphemeris(&r.status, &r.error, id, &eph, 1, GAL, 58998, (80 + 2) * 60000, TS_GAL);
        if (*c.refusal == '\0') {
            ASSERT_EQ(r.status, 0u) << r.text();
            EXPECT_EQ(eph.af1, c.af1);
        } else {
            EXPECT_EQ(r.status, 1u);
            EXPECT_THAT(r.text(), ::testing::HasSubstr(c.refusal));
            EXPECT_TRUE(untouched(eph, 0x55));
        }
        CallResult dispose;
        DisposeWrapper(&dispose.status, &dispose.error);
    }
    // TearDown does not know this name, so the test removes the file itself.
    std::filesystem::remove("eph_gal.20n");
}

// Real BeiDou GEO records of the shared file: C02 of 2023-03-14 00:00 BDT, whose af1
// 2.442668289859e-11 s/s is 27502.4 steps of 2^-50 (python3: round(2.442668289859e-11 * 2**50)),
// toe 172800 s / 8 = 21600, Crs -450.328125 m / 2^-5 = -14410.5 -> -14410 (half up).
TEST_F(EphemerisRecords, BdsGeoRecordOfTheSharedFile)
{
    const unsigned id = initialize();
    add(id, BDS, std::string(QV_SOURCE_DIR) + "/toolkit/tests/ephemeris/data/BRDM00DLR_S_20230730000_01D_MN.rnx");
    _EPHEMERIS eph;
    fill(eph, 0x55);
    CallResult r;
    // 60000 ms is 00:01 BDT, one minute after the record's reference time: 172800 s is two days
    // into the week that begins on Sunday, hence Tuesday 00:00.
    CallGetEphemeris(&r.status, &r.error, id, &eph, 2, BDS, kRefMjd, 60000, TS_BDT);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(eph.af1, 27502);
    EXPECT_EQ(eph.toc, 21600);
    EXPECT_EQ(eph.toe, 21600);
    // A tie, which shows the rounding rule: half up gives -14410, whereas std::lround, which
    // rounds ties away from zero, would give -14411. The other tests may use lround for their
    // expected counts because their values are not ties.
    EXPECT_EQ(eph.crs, -14410);
    EXPECT_EQ(eph.ura, 2) << "2.0 m";
}

TEST_F(EphemerisRecords, GalileoRecordFromRealBroadcastData)
{
    const unsigned id = initialize();
    add(id, GAL, readerData("galileo.20n"));
    _EPHEMERIS eph;
    fill(eph, 0x55);
    CallResult r;
    // 2020-05-29 01:22 GAL: E01's record of 01:20 (Friday, 436800 s of week) is the nearest.
    CallGetEphemeris(&r.status, &r.error, id, &eph, 1, GAL, 58998, (80 + 2) * 60000, TS_GAL);
    ASSERT_EQ(r.status, 0u) << r.text();
    // 436800 / 60 = 7280.
    EXPECT_EQ(eph.toc, 436800 / 60) << "60 s steps";
    EXPECT_EQ(eph.codeOnL2, 0);
    EXPECT_EQ(eph.l2PFlag, 0);
    EXPECT_EQ(eph.fitFlag, 0);
    EXPECT_EQ(eph.aoda, 10);
    EXPECT_EQ(eph.reserved4, 0xAAAAu);
    // 16383 is the largest 14-bit number. A whole week is only 604800 / 60 = 10080 steps, so valid
    // times stay below it.
    EXPECT_LE(eph.toc, 16383);
    EXPECT_LE(eph.toe, 16383);
    EXPECT_GT(eph.aPowerHalf, 0u);
    EXPECT_LE(eph.ura, 255);
}

// E06, E09 and E12 of the shared file broadcast SISA -1 m (no accuracy prediction
// available): SISA index 255 (Galileo OS SIS ICD), not 65437. E01 of 01:20 broadcasts
// 3.12 m: 100 + (312 - 200) / 16 + 0.5 = 107.5, index 107.
TEST_F(EphemerisRecords, GalileoWithoutAccuracyPredictionServesSisaIndex255)
{
    const unsigned id = initialize();
    add(id, GAL, readerData("galileo.20n"));
    // Times are milliseconds of 2020-05-29: 10 * 60000 is 00:10, and 82 * 60000 is 01:22, two
    // minutes after E01's record.
    const struct {
        unsigned sv;
        int msOfDay;
        int ura;
    } cases[] = {{6, 10 * 60000, 255}, {9, 10 * 60000, 255}, {12, 10 * 60000, 255}, {1, 82 * 60000, 107}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sv);
        _EPHEMERIS eph;
        fill(eph, 0x55);
        CallResult r;
        CallGetEphemeris(&r.status, &r.error, id, &eph, c.sv, GAL, 58998, c.msOfDay, TS_GAL);
        ASSERT_EQ(r.status, 0u) << r.text();
        EXPECT_EQ(eph.ura, c.ura);
    }
}

// Follows two satellites on either side of UTC midnight, so that the time of day, the folding of
// tb and the channel from the almanac are checked together.
TEST_F(EphemerisRecords, GlonassRecordAndAuxiliaryInformation)
{
    const unsigned id = initialize();
    add(id, GPS, "eph_gps_qv_nav.csv");  // makes the handler ready
    add(id, GLO, "eph_glo_qv_nav.csv", "eph_glo.agl");

    // Slot 1 at iOD 180: 00:00 of 2023-03-14; slot 2 at iOD 0: 21:00 of the day before.
    _EPHEMERIS_GLO first;
    fill(first, 0x55);
    CallResult r;
    // 60000 ms is 00:01, one minute after the reference time of slot 1.
    CallGetEphemerisGlo(&r.status, &r.error, id, &first, 1, kRefMjd, 60000, TS_GLO);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(first.tb, 12) << "(0 + 180) / 15";
    EXPECT_EQ(first.p2, 0);
    EXPECT_EQ(first.channel, 1);
    // 1.5e-5 * 2^30 = 16106.13 gives 16106, and in the next check 1.8e-12 * 2^40 = 1.98 gives 2.
    EXPECT_EQ(first.tau, static_cast<int32_t>(std::lround(1.5e-5 / std::pow(2.0, -30))));
    EXPECT_EQ(first.gamma, static_cast<int16_t>(std::lround(1.8e-12 / std::pow(2.0, -40))));
    EXPECT_EQ(first.en, 3);
    EXPECT_EQ(first.m, 1);
    EXPECT_EQ(first.p1, 0);
    EXPECT_EQ(first.deltaTau, 0);
    // The file and the record both use kilometres: -23809.82 * 2^11 = -48762511.36, so the count
    // is -48762511.
    EXPECT_EQ(first.x, static_cast<int32_t>(std::lround(-23809.82 / std::pow(2.0, -11))));
    // Checking the last axis shows that the columns were not shifted on the way: 3.55604 * 2^20 =
    // 3728778.2 gives 3728778, and -1.86e-09 * 2^30 = -1.997 gives -2.
    EXPECT_EQ(first.zDot, static_cast<int32_t>(std::lround(3.55604 / std::pow(2.0, -20))));
    EXPECT_EQ(first.zDotDot, static_cast<int32_t>(std::lround(-1.86e-09 / std::pow(2.0, -30))));

    _EPHEMERIS_GLO second;
    fill(second, 0x55);
    // Needed before each reuse of r: it releases the old text and sets the status back to 77, so a
    // 0 from the call before cannot pass for success.
    r.reset();
    CallGetEphemerisGlo(&r.status, &r.error, id, &second, 2, kRefMjd - 1, 21 * 3600000, TS_GPS);
    ASSERT_EQ(r.status, 0u) << r.text();
    // A day has 1440 / 15 = 96 intervals, numbered 0 to 95 here, so 96 wraps to 0.
    EXPECT_EQ(second.tb, 0) << "(1260 + 180) / 15 = 96 is folded into the day";
    EXPECT_EQ(second.p2, 0);
    // The channel is read as a 5-bit signed number: 25 is above 15, so it becomes 25 - 32 = -7.
    EXPECT_EQ(second.channel, -7) << "almanac channel 25, sign-extended";

    _GLO_AUX aux;
    fill(aux, 0x55);
    r.reset();
    CallGetAuxGlo(&r.status, &r.error, id, &aux, 2, kRefMjd - 1, 21 * 3600000);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(aux.signalsAvailable, 128);
    EXPECT_EQ(aux.channelNumber, -7);

    // The short form takes the middle of the span, counted over the day wrap: from 20:45
    // (slot 2's validity) to 00:15 (slot 1's) that is 22:30, where neither is valid.
    r.reset();
    _EPHEMERIS_GLO middle;
    fill(middle, 0x55);
    CallGetGloEphemeris(&r.status, &r.error, id, &middle, 1);
    EXPECT_EQ(r.status, 1u);
    // rfind with position 0 can match only at the start, so this is a test for the prefix. The
    // rest of the text comes from the exception and is not fixed here.
    EXPECT_EQ(r.text().rfind("[Wrapper::CallGetGloEphemeris]GPSTK Exception caught: ", 0), 0u) << r.text();
    EXPECT_TRUE(untouched(middle, 0x55));
    EXPECT_NE(readFile("normal.log").find("[Wrapper::GetGloEphemeris] GPSTK Exception caught: "), std::string::npos);
}

TEST_F(EphemerisRecords, RefusalsLeaveTheRecordUntouched)
{
    const unsigned id = initialize();
    // Not ready: nothing loaded yet.
    _EPHEMERIS eph;
    fill(eph, 0x33);
    CallResult notReady;
    CallGetGpsEphemeris(&notReady.status, &notReady.error, id, &eph, 1);
    EXPECT_EQ(notReady.status, 1u);
    EXPECT_EQ(notReady.text(),
              "[Wrapper::CallGetGpsEphemeris]Exception caught: [Wrapper::GetGpsEphemeris] ZAZARuriver Not "
              "Initialized!\n");
    EXPECT_TRUE(untouched(eph, 0x33));
    _EPHEMERIS_GLO glo;
    fill(glo, 0x33);
    // Both forms must give the same text: without an explicit instant, the long form reports under
    // the name of the short one.
    for (int form = 0; form < 2; ++form) {
        CallResult g;
        if (form == 0)
            CallGetEphemerisGlo(&g.status, &g.error, id, &glo, 1, -1, -1, TS_GLO);
        else
            CallGetGloEphemeris(&g.status, &g.error, id, &glo, 1);
        EXPECT_EQ(g.status, 1u);
        EXPECT_EQ(g.text(),
                  "[Wrapper::CallGetGloEphemeris]Exception caught: [Wrapper::GetGloEphemeris] ZAZARuriver "
                  "Not Initialized!\n");
    }
    EXPECT_TRUE(untouched(glo, 0x33));
    EXPECT_NE(readFile("normal.log").find("[Wrapper::GetGpsEphemeris] ZAZARuriver Not Initialized!\n"),
              std::string::npos);

    // From here on the handler is ready, so the refusals below come from the request itself and
    // not from the check for loaded data. The record is not refilled, and the later check covers
    // both of them.
    add(id, GPS, "eph_gps_qv_nav.csv");
    // A satellite without ephemeris, and a system the record does not serve.
    CallResult missing;
    // The CSV file holds satellites 1 to 4 only.
    CallGetGpsEphemeris(&missing.status, &missing.error, id, &eph, 17);
    EXPECT_EQ(missing.status, 1u);
    EXPECT_EQ(missing.text().rfind("[Wrapper::CallGetGpsEphemeris]GPSTK Exception caught: ", 0), 0u) << missing.text();
    EXPECT_NE(readFile("normal.log").find("[Wrapper::GetGpsEphemeris] GPSTK Exception caught: "), std::string::npos);
    CallResult unsupported;
    CallGetEphemeris(&unsupported.status, &unsupported.error, id, &eph, 1, GLO, -1, -1, TS_GLO);
    EXPECT_EQ(unsupported.status, 1u);
    EXPECT_NE(unsupported.text().find("gnss_id not supported!"), std::string::npos) << unsupported.text();
    EXPECT_TRUE(untouched(eph, 0x33));

    CallResult noAux;
    _GLO_AUX aux;
    fill(aux, 0x33);
    // Only GPS data was added, so there is no GLONASS record from which to take the auxiliary
    // information.
    CallGetAuxGlo(&noAux.status, &noAux.error, id, &aux, 1, -1, -1);
    EXPECT_EQ(noAux.status, 1u) << noAux.text();
    EXPECT_TRUE(untouched(aux, 0x33)) << aux.signalsAvailable << " " << aux.channelNumber;
}

// Damaged navigation files through the C interface: a record whose orbit or clock value is
// not finite, or whose semi-major axis no orbit has, fails the call that adds the file,
// with a text naming the field, and its satellite is served by no later call.
TEST_F(EphemerisRecords, RecordsWithValuesNoOrbitHasFailTheirFile)
{
    // Satellite 5 is the first record of the RINEX file; its sqrtA and its clock bias.
    const std::string rinex = readFile(readerData("gps_76193040.14n"));
    const std::string sqrtA = "0.515370770454D+04", af0 = "-0.323241576552D-03";
    // These checks guard the replacements below: if the text were not found, std::string::replace
    // would get npos as its position and throw std::out_of_range.
    ASSERT_NE(rinex.find(sqrtA), std::string::npos);
    ASSERT_NE(rinex.find(af0), std::string::npos);
    const std::string csv = gpsCsv();
    // The commas make the match a complete field and not part of a longer number.
    const std::string apowerHalf = ",5153.7,";
    // Takes the text by value, so the intact original stays available for the other cases, and
    // changes only the first match. That is why the cases ask for the first satellite in each
    // file.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    // The words nan and inf are padded to the 18 and 19 characters of the numbers they replace,
    // which keeps the RINEX columns in place. The CSV value 1e200 is finite, but its square is
    // beyond the range of a double, so a check of the input for finiteness alone would not stop
    // it.
    const struct {
        const char* what;
        const char* file;
        std::string text;
        unsigned satellite;
        const char* expected;  // empty: the file loads
    } cases[] = {
        {"RINEX intact", "damaged.14n", rinex, 5, ""},
        {"RINEX sqrtA nan", "damaged.14n", replaced(rinex, sqrtA, "               nan"), 5,
         "RINEX navigation line 11: record of G05: sqrtA nan is not finite in damaged.14n"},
        {"RINEX af0 inf", "damaged.14n", replaced(rinex, af0, "                inf"), 5,
         "RINEX navigation line 9: record of G05: af0 inf is not finite in damaged.14n"},
        {"GPS CSV intact", "damaged_qv_nav.csv", csv, 1, ""},
        {"GPS CSV apowerHalf 1e200", "damaged_qv_nav.csv", replaced(csv, apowerHalf, ",1e200,"), 1,
         "QVZURODirizoz::initialize: GPS ephemeris of satellite 1: apowerHalf 1e+200 puts the semi-major axis "
         "outside 6378137 to 1000000000 m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.file, c.text);
        const unsigned id = initialize();
        CallResult r;
        // Called directly because add() would treat the expected failure as an error of the test.
        CallAddGNSS(&r.status, &r.error, id, GPS, c.file, "", "", "", "");
        _EPHEMERIS eph;
        fill(eph, 0x44);
        CallResult get;
        // Asked for even when loading has failed: the damaged file must not leave a satellite
        // behind that a later call could serve.
        CallGetGpsEphemeris(&get.status, &get.error, id, &eph, c.satellite);
        if (*c.expected == '\0') {
            EXPECT_EQ(r.status, 0u) << r.text();
            EXPECT_EQ(get.status, 0u) << get.text();
        } else {
            EXPECT_EQ(r.status, 1u);
            // Searches within the text because the wrapper puts its own prefix in front of the
            // reader's message.
            EXPECT_NE(r.text().find(c.expected), std::string::npos) << r.text();
            EXPECT_EQ(get.status, 1u) << get.text();
            EXPECT_TRUE(untouched(eph, 0x44));
        }
        CallResult dispose;
        DisposeWrapper(&dispose.status, &dispose.error);
        // These names are not in TearDown's list. Removing the file after each case also keeps the
        // next one from loading old content.
        std::filesystem::remove(c.file);
    }
}
