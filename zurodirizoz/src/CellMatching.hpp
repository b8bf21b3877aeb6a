#pragma once
// Matching of reported LTE cells against base-station almanac records, and the
// standard deviation of an OTDOA neighbour's report.

#include <QVZURODirizoz/BSAlmanac.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace QVZURODirizoz::cells {

// The five ids of a reported cell.
struct CellIds {
    int mnc;
    int mcc;
    int phycellID;
    int cellidentity;
    int earfcn;
};

// Cell identities above this value are wildcards in OTDOA reports.
inline constexpr int kCellIdentityWildcardAbove = 268435456;  // 2^28

// OTDOA: -1 on either side is a wildcard, so are a reported MNC or MCC above 999 and
// a reported cell identity above 2^28.
inline bool otdoaMatches(const QVZURODirizozOtdoa::BSAlmanac::BSAlmanacRecord& r, const CellIds& c)
{
    auto same = [](int record, int cell) { return record == cell || record == -1 || cell == -1; };
    return (same(r.mnc, c.mnc) || c.mnc > 999) && (same(r.mcc, c.mcc) || c.mcc > 999) &&
           same(r.phycellID, c.phycellID) &&
           (same(r.cellidentity, c.cellidentity) || c.cellidentity > kCellIdentityWildcardAbove) &&
           same(r.earfcn, c.earfcn);
}

// E-CID: only -1 in the record is a wildcard.
inline bool ecidMatches(const QVZURODirizozOtdoa::BSAlmanac::BSAlmanacRecord& r, const CellIds& c)
{
    auto same = [](int record, int cell) { return record == cell || record == -1; };
    return same(r.mnc, c.mnc) && same(r.mcc, c.mcc) && same(r.phycellID, c.phycellID) &&
           same(r.cellidentity, c.cellidentity) && same(r.earfcn, c.earfcn);
}

// Text of a cell that no almanac record matches.
std::string noBaseStationText(const CellIds& cell);

// First record that matches, in almanac order, or nullptr.
template <class Match>
const QVZURODirizozOtdoa::BSAlmanac::BSAlmanacRecord* findBaseStation(
    const std::vector<QVZURODirizozOtdoa::BSAlmanac::BSAlmanacRecord>& almanac, const CellIds& cell, Match match)
{
    for (const auto& record : almanac)
        if (match(record, cell))
            return &record;
    return nullptr;
}

// Resolution in metres of an OTDOA error-resolution code 0..3; any other code counts
// as 30 m and sets invalid.
int errorResolutionMetres(std::int16_t resolution, bool& invalid);

// Middle of the reported uncertainty interval [res * v, res * (v + 1)) in whole metres.
int otdoaSigma(std::int16_t resolution, std::int16_t value, bool& invalidResolution);

}  // namespace QVZURODirizoz::cells
