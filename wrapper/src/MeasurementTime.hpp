#pragma once
// Placement of a UE measurement stamp (millisecond of an hour, or of a four-hour block)
// at the instant nearest a reference time.

#include <gpstk/CommonTime.hpp>

namespace WrapperDll {

// 22-bit time of day: milliseconds within the hour, 0 to 3,600,000.
gpstk::CommonTime placeTimeOfDay22b(double tod, const gpstk::CommonTime& reference);
// 24-bit time of week: milliseconds within a four-hour block counted from the reference's
// midnight, 0 to 14,400,000.
gpstk::CommonTime placeTimeOfWeek24b(double tow, const gpstk::CommonTime& reference);

} // namespace WrapperDll
