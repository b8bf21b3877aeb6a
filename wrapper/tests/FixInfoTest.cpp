/*
 * Checks how fillFixInfo turns the flat rows of a FixTable into the nested _FIX_INFO record:
 * constellation, then signal, then satellite. Each test builds its table by hand, passes it on
 * with a record prefilled with a byte pattern, and reads back counts and elements. An element
 * beyond its count still holds the pattern, which shows that it was not written.
 */
#include "CallResult.hpp"

#include "FixInfoGrouping.hpp"

#include <WrapperDll.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace WrapperDll;

namespace {

std::unique_ptr<_FIX_INFO> filledRecord()
{
    // make_unique zeroes the record, so without the pattern a count that was skipped would look
    // like a written 0.
    auto info = std::make_unique<_FIX_INFO>();
    std::memset(info.get(), 0x5A, sizeof(_FIX_INFO));
    return info;
}

void addRow(FixTable& t, int system, int sat, int signal)
{
    // The caller keeps the number of rows within kFixTableRows. The measurements follow from the
    // satellite number, so a misplaced row shows: satellite 12 gets x 12000.0.
    const int i = t.count++;
    t.system[i] = system;
    t.satNumber[i] = sat;
    t.signal[i] = signal;
    t.x[i] = sat * 1000.0;
    t.pseudoRange[i] = 2e7 + sat;
    t.residual[i] = sat * 0.1 + signal;
}

TEST(FixInfo, EmptyTableGivesAnEmptyRecord)
{
    auto info = filledRecord();
    fillFixInfo(FixTable{}, info.get());
    EXPECT_EQ(info->numGnss, 0);
    EXPECT_EQ(info->reserved, -1);
    EXPECT_EQ(info->fix_gnss_element[0].gnssId, 0x5A5A5A5A);  // nothing else written

    CallResult r;
    CallGetSatPosAndPseudoranges(&r.status, &r.error, nullptr);
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.text().find("null pointer"), std::string::npos);
}

TEST(FixInfo, RowsAreGroupedByConstellationThenSignal)
{
    // Systems go in as 0, 2, 0, 0, -1 and must come out as -1, 0, 2; satellites 5 and 12 keep
    // their row order within signal 1.
    FixTable t;
    addRow(t, 0, 5, 1);
    addRow(t, 2, 11, 1);
    addRow(t, 0, 12, 1);
    addRow(t, 0, 5, 2);
    addRow(t, -1, 40, 3);
    auto info = filledRecord();
    fillFixInfo(t, info.get());

    ASSERT_EQ(info->numGnss, 3);
    const _FIX_GNSS_ELEMENT& other = info->fix_gnss_element[0];
    EXPECT_EQ(other.gnssId, -1);
    EXPECT_EQ(other.numSigs, 1);
    const _FIX_GNSS_ELEMENT& gps = info->fix_gnss_element[1];
    EXPECT_EQ(gps.gnssId, 0);
    ASSERT_EQ(gps.numSigs, 2);
    EXPECT_EQ(gps.fix_signal_element[0].signalId, 1);
    ASSERT_EQ(gps.fix_signal_element[0].numSats, 2);
    EXPECT_EQ(gps.fix_signal_element[0].fix_sat_element[0].satId, 5);
    EXPECT_EQ(gps.fix_signal_element[0].fix_sat_element[1].satId, 12);
    EXPECT_EQ(gps.fix_signal_element[0].fix_sat_element[1].x, 12000.0);
    EXPECT_EQ(gps.fix_signal_element[0].fix_sat_element[1].pseudorange, 2e7 + 12);
    EXPECT_EQ(gps.fix_signal_element[1].signalId, 2);
    ASSERT_EQ(gps.fix_signal_element[1].numSats, 1);
    // 5 * 0.1 + 2 is rounded arithmetic, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(gps.fix_signal_element[1].fix_sat_element[0].residual, 2.5);
    const _FIX_GNSS_ELEMENT& gal = info->fix_gnss_element[2];
    EXPECT_EQ(gal.gnssId, 2);
    EXPECT_EQ(gal.fix_signal_element[0].fix_sat_element[0].satId, 11);
    EXPECT_EQ(gal.fix_signal_element[1].signalId, 0x5A5A5A5A);  // beyond the counts: untouched
}

TEST(FixInfo, FullTableAndSurplusSignals)
{
    // Row 24 is the first with signal 2, and each later row opens another signal, until the group
    // is cut at WRAPPER_MAX_SIGNALS.
    FixTable t;
    for (int i = 0; i < kFixTableRows; ++i)
        addRow(t, 0, i + 1, i < 24 ? 1 : i - 22);  // signals 1, then 2..9
    auto info = filledRecord();
    fillFixInfo(t, info.get());
    ASSERT_EQ(info->numGnss, 1);
    EXPECT_EQ(info->fix_gnss_element[0].numSigs, WRAPPER_MAX_SIGNALS);
    EXPECT_EQ(info->fix_gnss_element[0].fix_signal_element[0].numSats, 24);
    EXPECT_EQ(info->fix_gnss_element[0].fix_signal_element[5].signalId, 6);
}

}  // namespace
