#pragma once
// Test scenarios of cell fixes: a device at a known position near a reference position,
// LTE cells around it, and what the device reports of them: RSTD indices of the neighbour
// cells against the reference cell, and E-CID cell lists. (The GNSS part of a hybrid
// report comes from the fix tests' scenario generator.)

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>
#include <QVZURODirizoz/Position.hpp>

#include <array>
#include <string>
#include <vector>

namespace cellscenario {

using Ecef = std::array<double, 3>;

// One cell of the almanac: ids, and the antenna's offset from the reference position.
struct Cell {
    int phycellID;
    int mcc;
    int mnc;
    int cellidentity;
    int earfcn;
    double east;
    double north;
    double up;
};

// Writes a base-station almanac file (header line, one record per line).
void writeAlmanac(const std::string& fileName, const std::vector<Cell>& cells);

// ECEF point of an East/North/Up offset from a geodetic position.
Ecef offsetToEcef(const QVZURODirizoz::Position& origin, double east, double north, double up);
double distance(const Ecef& a, const Ecef& b);

// Report index of an RSTD in Ts (the interval of the index holds the value).
int rstdIndexOf(double rstdTs);
// RSTD in Ts that a device at `device` measures for the neighbour against the reference.
double rstdTs(const Ecef& device, const Ecef& reference, const Ecef& neighbour);

// The OTDOA report of a device: reference cell, then the neighbours under keys 1, 2, ...
// with error resolution 0 and error value 0 (5 m steps, the best quality).
QVZURODirizoz::PerOtdoaSystemResult otdoaReport(const QVZURODirizoz::Position& reference, const Ecef& device,
                                                const Cell& referenceCell, const std::vector<Cell>& neighbours);

// The E-CID report: serving cell and the neighbours under keys 1, 2, ...
QVZURODirizoz::PerEcidSystemResult ecidReport(const Cell& serving, const std::vector<Cell>& neighbours);

}  // namespace cellscenario
