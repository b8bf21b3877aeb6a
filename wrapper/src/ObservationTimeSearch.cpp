/*
 * Looks for the instant with the smallest uncertainty by recursion: each level walks forward from
 * the early edge of its window and hands its best instant to a finer level. The caller's result
 * and time are updated during the walk through references held in a shared state. An exception
 * surfaces only if no level found a fix.
 */
#include "ObservationTimeSearch.hpp"

#include <exception>

namespace WrapperDll {

namespace {

constexpr double kInitialBest = 99999999.0;
constexpr int kStepDivisor = 5;

struct SearchState {
    const FixEvaluation& evaluate;
    _POSITION& result;
    gpstk::CommonTime& keptTime;
    bool found = false;
    std::exception_ptr firstError;
};

void searchLevel(SearchState& state, const gpstk::CommonTime& start, int window)
{
    // A window of 100 gives steps of 20, then 4, then 1, where the recursion ends.
    int step = window / kStepDivisor;
    if (step == 0)
        step = 1;
    gpstk::CommonTime t = start;
    t.addMilliseconds(-static_cast<long>(window / 2));
    gpstk::CommonTime bestTime = t;
    double best = kInitialBest;
    for (int elapsed = 0; elapsed < window; elapsed += step) {
        _POSITION working{};
        bool valid = false;
        try {
            valid = state.evaluate(t, working);
        } catch (...) {
            // Only the first exception is kept; later ones usually follow from it and would hide
            // the cause.
            if (!state.firstError)
                state.firstError = std::current_exception();
            valid = false;
        }
        // The negated comparison also ends the level on a NaN uncertainty.
        if (!valid || !(working.uncertainty < best))
            break;
        state.result = working;
        state.keptTime = t;
        state.found = true;
        best = working.uncertainty;
        bestTime = t;
        t.addMilliseconds(static_cast<long>(step));
    }
    if (step > 1)
        searchLevel(state, bestTime, window / kStepDivisor);
}

}  // namespace

bool searchObservationTime(const gpstk::CommonTime& start, int window, const FixEvaluation& evaluate, _POSITION& result,
                           gpstk::CommonTime& keptTime)
{
    SearchState state{evaluate, result, keptTime, false, nullptr};
    searchLevel(state, start, window);
    if (!state.found && state.firstError)
        std::rethrow_exception(state.firstError);
    return state.found;
}

}  // namespace WrapperDll
