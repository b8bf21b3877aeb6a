#pragma once
// Rows of the GLONASS ephemeris CSV file: slot number, the optional health and IOD columns
// (switched on by the header), clock terms and the PZ-90 state vector in km, km/s and
// km/s^2. The frequency channel of each satellite comes from the GLONASS almanac.

#include <gpstk/CommonTime.hpp>
#include <gpstk/GloEphemeris.hpp>

#include <functional>
#include <string>

namespace QVZURODirizoz {

struct GloCsvColumns {
    bool health = false;  // "health" anywhere in the lower-cased header
    bool iod = false;     // "iod" anywhere in the lower-cased header
};

GloCsvColumns gloCsvColumnsOf(const std::string& header);

// The almanac's frequency channel of a slot as the file gives it (25 to 31 stand for -7
// to -1); throws when the almanac does not know the slot.
using GloChannelLookup = std::function<short(short slot)>;

// The ephemeris of one data row, dated on the calendar day of `reference` (in its time
// system): with an IOD column at iOD minutes of the day Moscow time, that is three hours
// earlier (so iOD below 180 falls on the previous day); without one at minute 15 or 45 of
// the reference hour. The result is labelled GLONASS time. Throws std::runtime_error
// naming the column when the row cannot be read, and for an iOD that is no minute of a day.
gpstk::GloEphemeris gloEphemerisFromCsvRow(const std::string& line, GloCsvColumns columns,
                                           const gpstk::CommonTime& reference, const GloChannelLookup& channelOf);

// The signed frequency channel of an almanac channel number.
short signedGloChannel(short almanacChannel);

}  // namespace QVZURODirizoz
