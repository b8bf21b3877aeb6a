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

// Copies every improvement into result and its time into keptTime. A failed evaluation ends
// its level like an invalid fix, so the best fix found so far is kept. Returns true when some
// level found a valid fix; when none did and an evaluation threw, rethrows the first
// exception. The last evaluation need not be the kept one: a caller that needs the state of
// the kept fix evaluates keptTime once more.
bool searchObservationTime(const gpstk::CommonTime& start, int window, const FixEvaluation& evaluate, _POSITION& result,
                           gpstk::CommonTime& keptTime);

}  // namespace WrapperDll
