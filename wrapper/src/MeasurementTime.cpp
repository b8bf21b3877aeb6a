/*
 * Turns a stamp that repeats every hour or every four hours into a full time by choosing the
 * period that puts it nearest the reference. Both public functions differ only in period length
 * and error label and share one helper. The result keeps the reference's time system and may fall
 * on a neighbouring day.
 */
#include "MeasurementTime.hpp"

#include <cfloat>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace WrapperDll {

namespace {

gpstk::CommonTime placeInPeriod(double value, const gpstk::CommonTime& reference, std::int32_t periodMs,
                                const char* label)
{
    const double maxValue = static_cast<double>(periodMs) - DBL_EPSILON;
    // Written as a negated range test so that a NaN, which fails every comparison, is refused too.
    if (!(value >= 0.0 && value <= maxValue)) {
        std::ostringstream text;
        text << "Value Out Of Range: The " << label << " '" << value << "' is outside the valid range [" << 0.0
             << ";" << maxValue << "]";
        throw std::runtime_error(text.str());
    }
    const double period = static_cast<double>(periodMs);
    const auto refMs = static_cast<std::int32_t>(reference.getSecondOfDay() * 1000.0);
    const double valueFrac = value / period;
    const double refFrac = static_cast<double>(refMs % periodMs) / period;
    // With a reference at 00:59:59 and a stamp of 1000 ms, the fractions are 0.9997 and 0.0003;
    // the gap exceeds half a period, so the stamp belongs to the next hour.
    std::int32_t roll = 0;
    if (refFrac > valueFrac && refFrac - valueFrac > 0.5)
        roll = 1;
    if (valueFrac > refFrac && valueFrac - refFrac > 0.5)
        roll = -1;
    const std::int32_t periodStart = (refMs / periodMs + roll) * periodMs;

    gpstk::CommonTime placed(reference.getTimeSystem());
    placed.addDays(static_cast<long>(reference.getDays()));
    placed.addMilliseconds(static_cast<long>(periodStart));
    placed.addMilliseconds(static_cast<long>(value));
    return placed;
}

} // namespace

gpstk::CommonTime placeTimeOfDay22b(double tod, const gpstk::CommonTime& reference)
{
    return placeInPeriod(tod, reference, 3600000, "TOD");
}

gpstk::CommonTime placeTimeOfWeek24b(double tow, const gpstk::CommonTime& reference)
{
    return placeInPeriod(tow, reference, 14400000, "GPS TOW");
}

} // namespace WrapperDll
