#pragma once
// Iterative search of the observation time: around a start time, evaluate fixes at evenly
// spaced instants while the uncertainty keeps falling, then search again with a window a
// fifth as wide around the best instant, down to steps of 1 ms.

#include <WrapperDll.h>

#include <gpstk/CommonTime.hpp>

#include <functional>

namespace WrapperDll {

// Writes a fix for the observation time into its record and answers true, or answers false
// when the time gives no valid fix; may throw.
using FixEvaluation = std::function<bool(const gpstk::CommonTime& observationTime, _POSITION& fix)>;

// Copies every improvement into result. A failed evaluation ends its level like an invalid
// fix, so the best fix found so far is kept. Returns true when some level found a valid fix;
// when none did and an evaluation threw, rethrows the first exception.
bool searchObservationTime(const gpstk::CommonTime& start, int window, const FixEvaluation& evaluate,
                           _POSITION& result);

} // namespace WrapperDll
