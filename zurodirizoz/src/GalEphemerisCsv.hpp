#pragma once
// Rows of the Galileo ephemeris CSV file: one layout, clock and orbit terms in physical
// units (seconds, metres, semicircles). The header is not looked at.

#include <QVZURODirizoz/GPSFullWeek.hpp>

#include <gpstk/GalEphemeris.hpp>

#include <string>

namespace QVZURODirizoz {

// The ephemeris of one data row. toe and toc are taken in week `week` of the GPS-aligned
// numbering, labelled Galileo time; the row's own "wn" column is read and not used, since
// files differ in how they count it. The broadcast group delays are read as seconds with
// their fraction. Throws std::runtime_error naming the column when the row cannot be read,
// or when its clock or orbit value is not finite or gives no orbit
// (requireUsableClockAndOrbit).
gpstk::GalEphemeris galEphemerisFromCsvRow(const std::string& line, const GPSFullWeek& week);

}  // namespace QVZURODirizoz
