// C exports: acquisition assistance and visible satellites.

#include <Wrapper.hpp>

#include "CallFrame.hpp"

namespace WrapperDll {

extern "C" {

// The request is bound by reference into a lambda that callFramed runs before returning, so the
// captured arguments are still alive when GetAcquis uses them. The time arrives as one unsigned
// value here; CallGetAcquisOnTheFlyPrecise takes a day, milliseconds and a time system instead.
void CallGetAcquis(uint32_t* status, char** error, unsigned id, _ACQUISELEMENT* out, unsigned svid, unsigned time,
                   GNSS gnss, scalingFormat format)
{
    callFramed("[Wrapper::CallGetAcquis]", status, error,
               [&]() { Wrapper::GetInstance().GetAcquis(id, out, svid, time, gnss, format); });
}

void CallGetAcquisOnTheFly(uint32_t* status, char** error, unsigned id, _ACQUISELEMENT* out, unsigned svid,
                           unsigned time, GNSS gnss, scalingFormat format, const _POSITION* position,
                           unsigned uncertRadius, unsigned maxReceiverVelocity)
{
    // The tag is used by the frame and by the record checks, so it shows up twice in a
    // null-pointer text: "[Wrapper::CallGetAcquisOnTheFly]Exception caught:
    // [Wrapper::CallGetAcquisOnTheFly] the _POSITION is a null pointer".
    const char* tag = "[Wrapper::CallGetAcquisOnTheFly]";
    callFramed(tag, status, error, [&]() {
        // The checks belong inside the lambda: requireRecord throws, and outside callFramed that
        // exception would leave through the C interface instead of setting status and error.
        requireRecord(out, tag, "the _ACQUISELEMENT");
        requireRecord(position, tag, "the _POSITION");
        Wrapper::GetInstance().GetAcquis_dynamic(id, out, svid, time, gnss, format, position, uncertRadius,
                                                 maxReceiverVelocity);
    });
}

void CallGetAcquisOnTheFlyPrecise(uint32_t* status, char** error, unsigned id, _ACQUISELEMENT* out, unsigned svid,
                                  int mjd, int msOfDay, TIMESYSTEM timeSystem, GNSS gnss, scalingFormat format,
                                  const _POSITION* position, unsigned uncertRadius, unsigned maxReceiverVelocity)
{
    const char* tag = "[Wrapper::CallGetAcquisOnTheFlyPrecise]";
    callFramed(tag, status, error, [&]() {
        requireRecord(out, tag, "the _ACQUISELEMENT");
        requireRecord(position, tag, "the _POSITION");
        Wrapper::GetInstance().GetAcquis_dynamicPrecise(id, out, svid, mjd, msOfDay, timeSystem, gnss, format, position,
                                                        uncertRadius, maxReceiverVelocity);
    });
}

// There is no time system parameter; mjd and msOfDay are handed on as TS_UTC, so callers must
// convert other times first.
void CallGetVisibleSats(uint32_t* status, char** error, unsigned id, GNSS gnss, int mjd, int msOfDay,
                        const _POSITION* position, int** list, int* count)
{
    const char* tag = "[Wrapper::CallGetVisibleSats]";
    callFramed(tag, status, error, [&]() {
        requireRecord(position, tag, "the _POSITION");
        requireRecord(list, tag, "the list pointer");
        // The call below dereferences count to bind a reference, so a null has to be stopped
        // before that expression is evaluated.
        requireRecord(count, tag, "the count");
        Wrapper::GetInstance().GetVisibleSats(id, mjd, msOfDay, TS_UTC, gnss, position, list, *count);
    });
}

}  // extern "C"

}  // namespace WrapperDll
