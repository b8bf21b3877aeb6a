#pragma once
// Rows of the BeiDou ephemeris CSV file: one layout in the order of the LPP BDS
// navigation-model element, values in physical units (seconds, metres, semicircles).
// The header is not looked at.

#include <QVZURODirizoz/GPSFullWeek.hpp>

#include <gpstk/BDSEphemeris.hpp>

#include <string>

namespace QVZURODirizoz {

// The ephemeris of one data row; toe and toc are taken in BeiDou week `week`, BeiDou
// time. The group delay TGD1 is read as seconds with its fraction. Throws
// std::runtime_error naming the column when the row cannot be read, or when its clock or
// orbit value is not finite or gives no orbit (requireUsableClockAndOrbit).
gpstk::BDSEphemeris bdsEphemerisFromCsvRow(const std::string& line, const GPSFullWeek& week);

}  // namespace QVZURODirizoz
