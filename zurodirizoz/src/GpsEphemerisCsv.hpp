#pragma once
// Rows of the GPS ephemeris CSV file. Two column layouts carry the same LNAV quantities in
// physical units (seconds, metres, semicircles): the AGPS layout (34 columns, with
// satellite status, health and IODC) and the AGNSS layout (31 columns, without them). The
// header chooses: "health" anywhere in it, in any case, means AGPS.

#include <QVZURODirizoz/GPSFullWeek.hpp>

#include <gpstk/GPSEphemeris.hpp>

#include <string>

namespace QVZURODirizoz {

enum class GpsCsvLayout { AGPS, AGNSS };

GpsCsvLayout gpsCsvLayoutOf(const std::string& header);

// The ephemeris of one data row; toe and toc are taken in GPS week `week`. Throws
// std::runtime_error naming the column when the row cannot be read (CsvFieldReader) or
// when its clock or orbit value is not finite or gives no orbit
// (requireUsableClockAndOrbit), and
// the toolkit's exception when the times cannot be formed.
gpstk::GPSEphemeris gpsEphemerisFromCsvRow(const std::string& line, GpsCsvLayout layout, const GPSFullWeek& week);

}  // namespace QVZURODirizoz
