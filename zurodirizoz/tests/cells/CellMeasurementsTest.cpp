/*
 * Checks the small rules that turn a cell report into numbers and almanac records, without running
 * a fix or reading an almanac file. RSTD indices become the middle of their interval in Ts, error
 * resolution and value become a sigma in metres, and reported ids are compared with almanac
 * records under an OTDOA and a stricter E-CID rule. The tests walk through tables of cases, and
 * SCOPED_TRACE names the failing row.
 */
#include "CellMatching.hpp"
#include "QVZURODirizozImpl.hpp"

#include <gtest/gtest.h>

#include <climits>

using namespace QVZURODirizoz;
using QVZURODirizozOtdoa::BSAlmanac;

// Indices 2260 to 10451 are 1 Ts wide and those outside are 5 Ts wide. Index 2259 covers -4101 to
// -4096 Ts, so its middle is -4098.5; index 2260 covers -4096 to -4095 and gives -4095.5.
TEST(RstdIndexTest, MiddleOfEachReportedInterval)
{
    struct Case {
        int index;
        double ts;
    };
    const Case cases[] = {
        {0, -15393.5},
        {2259, -4098.5},
        {2260, -4095.5},
        {6355, -0.5},
        {6356, 0.5},
        {10451, 4095.5},
        {10452, 4098.5},
        {10453, 4103.5},
        {12711, 15393.5},
        // Outside the table the outer formulas go on.
        {-1, -15398.5},
        {12712, 15398.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_DOUBLE_EQ(QVZURODirizozImpl::rstdIndexToTs(c.index), c.ts);
    }
    // One Ts is about 9.759 m of range, so the half Ts of index 6356 is 4.879 m.
    EXPECT_NEAR(QVZURODirizozImpl::rstdIndexToTs(6356) / 30720000.0 * 299792458.0, 4.879, 1e-3);
    // Subtracting an offset from INT_MIN in int arithmetic would overflow; the result must still
    // lie below that of index 0.
    EXPECT_LT(QVZURODirizozImpl::rstdIndexToTs(INT_MIN), QVZURODirizozImpl::rstdIndexToTs(0));
    // Strict growth over the whole table also covers the seams where the step width changes.
    for (int k = 1; k <= 12712; ++k)
        ASSERT_GT(QVZURODirizozImpl::rstdIndexToTs(k), QVZURODirizozImpl::rstdIndexToTs(k - 1)) << k;
}

// Sigma grows by the resolution's step per error value, from a base of 2, 4, 9 or 14 m: resolution
// 0 with value 31 gives 5 * 31 + 2 = 157. Unknown resolutions, negative ones included, count as 3
// and set the flag.
TEST(OtdoaSigmaTest, ResolutionsAndValues)
{
    struct Case {
        int resolution;
        int value;
        int sigma;
        bool invalid;
    };
    const Case cases[] = {
        {0, 0, 2, false},  {1, 0, 4, false},    {2, 0, 9, false}, {3, 0, 14, false},
        {2, 3, 69, false}, {0, 31, 157, false}, {7, 0, 14, true}, {-1, 1, 44, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution * 100 + c.value);
        // Starts with the opposite of the expected flag, so a function that leaves it unwritten
        // fails in both directions.
        bool invalid = !c.invalid;
        EXPECT_EQ(
            cells::otdoaSigma(static_cast<std::int16_t>(c.resolution), static_cast<std::int16_t>(c.value), invalid),
            c.sigma);
        EXPECT_EQ(invalid, c.invalid);
    }
}

TEST(CellMatchingTest, WildcardRules)
{
    auto record = [](int mnc, int mcc, int pci, int identity, int earfcn) {
        return BSAlmanac::BSAlmanacRecord{0.0, 0.0, 0.0, mnc, mcc, pci, identity, 0.0, earfcn};
    };
    struct Case {
        const char* what;
        BSAlmanac::BSAlmanacRecord record;
        cells::CellIds cell;
        bool otdoa;
        bool ecid;
    };
    // The largest 28-bit number plus one. The table shows that this value still has to match
    // exactly and that the OTDOA wildcard starts one above it.
    const int twoTo28 = 268435456;
    // A -1 in the almanac record matches under both rules. Wildcards on the reported side (-1, or
    // an MNC or MCC of 1000) count for OTDOA only; E-CID then needs equal values.
    const Case cases[] = {
        {"all equal", record(1, 262, 7, 100, 5230), {1, 262, 7, 100, 5230}, true, true},
        {"pci differs", record(1, 262, 7, 100, 5230), {1, 262, 8, 100, 5230}, false, false},
        {"earfcn differs", record(1, 262, 7, 100, 5230), {1, 262, 7, 100, 5231}, false, false},
        {"record -1 everywhere", record(-1, -1, -1, -1, -1), {1, 262, 7, 100, 5230}, true, true},
        {"cell -1 everywhere", record(1, 262, 7, 100, 5230), {-1, -1, -1, -1, -1}, true, false},
        {"cell MNC 1000", record(1, 262, 7, 100, 5230), {1000, 262, 7, 100, 5230}, true, false},
        {"cell MNC 999", record(1, 262, 7, 100, 5230), {999, 262, 7, 100, 5230}, false, false},
        {"record MNC 1000", record(1000, 262, 7, 100, 5230), {1000, 262, 7, 100, 5230}, true, true},
        {"cell MCC 1000", record(1, 262, 7, 100, 5230), {1, 1000, 7, 100, 5230}, true, false},
        {"identity 2^28", record(1, 262, 7, 100, 5230), {1, 262, 7, twoTo28, 5230}, false, false},
        {"identity 2^28 exact", record(1, 262, 7, twoTo28, 5230), {1, 262, 7, twoTo28, 5230}, true, true},
        {"identity 2^28+1", record(1, 262, 7, 100, 5230), {1, 262, 7, twoTo28 + 1, 5230}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cells::otdoaMatches(c.record, c.cell), c.otdoa);
        EXPECT_EQ(cells::ecidMatches(c.record, c.cell), c.ecid);
    }

    // The first matching record in almanac order wins.
    const std::vector<BSAlmanac::BSAlmanacRecord> almanac = {record(2, 262, 7, 100, 5230), record(-1, 262, 7, -1, 5230),
                                                             record(1, 262, 7, 100, 5230)};
    // Record 0 fails on MNC 2. Record 1 matches through its -1 fields and is returned, although
    // record 2 matches exactly.
    const auto* found = cells::findBaseStation(almanac, {1, 262, 7, 100, 5230}, cells::otdoaMatches);
    ASSERT_NE(found, nullptr);
    // The result points into the vector itself, so it is valid only as long as the almanac is
    // neither changed nor destroyed.
    EXPECT_EQ(found, &almanac[1]);
    EXPECT_EQ(cells::findBaseStation(almanac, {1, 262, 9, 100, 5230}, cells::ecidMatches), nullptr);
    EXPECT_EQ(cells::noBaseStationText({1, 262, 9, 100, 5230}),
              "Error: No Base station in almanac found with following parameters: MNC:1 MCC:262 PHYCELLID:9 "
              "CellID:100 EARFCN:5230\n");
}
