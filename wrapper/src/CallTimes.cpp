// C exports: time conversions and reference times.

#include <Wrapper.hpp>

#include "CallFrame.hpp"

namespace WrapperDll {

extern "C" {

// On failure the caller gets a value-initialised _DAYTIME, so status has to be read before the
// returned time is used.
_DAYTIME CallConvertUEFixTime_tod22b(uint32_t* status, char** error, int refMjd, int refMsOfDay, int tod22b,
                                     TIMESYSTEM timeSystem)
{
    return callFramed<_DAYTIME>("[Wrapper::CallConvertUEFixTime_tod22b]", status, error, _DAYTIME{}, [&]() {
        // widen goes through a signed 64-bit value first, so a negative argument keeps its sign
        // bits: -1 becomes 18446744073709551615, not 4294967295.
        return Wrapper::GetInstance().ConvertUEFixTime_tod22b(widen(refMjd), widen(refMsOfDay), widen(tod22b),
                                                              timeSystem);
    });
}

// No time system is passed here, unlike the tod22b variant, which needs the caller to name one.
_DAYTIME CallConvertUEFixTime_tow24b(uint32_t* status, char** error, int refMjd, int refMsOfDay, int tow24b)
{
    return callFramed<_DAYTIME>("[Wrapper::CallConvertUEFixTime_tow24b]", status, error, _DAYTIME{}, [&]() {
        return Wrapper::GetInstance().ConvertUEFixTime_tow24b(widen(refMjd), widen(refMsOfDay), widen(tow24b));
    });
}

// Gives the day part of a civil time. Call CallConvertCivilTime2MSOD with the same six values to
// get the matching milliseconds of the day.
unsigned CallConvertCivilTime2MJD(uint32_t* status, char** error, unsigned year, unsigned month, unsigned day,
                                  unsigned hour, unsigned minute, double second)
{
    return callFramed<unsigned>("[Wrapper::CallConvertCivilTime2MJD]", status, error, 0u, [&]() {
        return Wrapper::GetInstance().ConvertCivilTime2MJD(year, month, day, hour, minute, second);
    });
}

// Returns 0 on failure, but midnight is also 0 milliseconds into its day, so only status tells the
// two apart.
unsigned CallConvertCivilTime2MSOD(uint32_t* status, char** error, unsigned year, unsigned month, unsigned day,
                                   unsigned hour, unsigned minute, double second)
{
    return callFramed<unsigned>("[Wrapper::CallConvertCivilTime2MSOD]", status, error, 0u, [&]() {
        return Wrapper::GetInstance().ConvertCivilTime2MSOD(year, month, day, hour, minute, second);
    });
}

// Each record is followed by its own time system: in with from, then out with to. Both records
// must be non-null.
void CallConvertCivilTimeSystem(uint32_t* status, char** error, const _DAYTIME* in, TIMESYSTEM from, _DAYTIME* out,
                                TIMESYSTEM to)
{
    const char* tag = "[Wrapper::CallConvertCivilTimeSystem]";
    callFramed(tag, status, error, [&]() {
        requireRecord(in, tag, "the input _DAYTIME");
        requireRecord(out, tag, "the output _DAYTIME");
        Wrapper::GetInstance().ConvertCivilTimeSystem(in, from, out, to);
    });
}

// Here mjd and msOfDay stay plain int; the widening used for the UE fix times is not applied.
void CallGetReferenceTime(uint32_t* status, char** error, GNSS gnss, int mjd, int msOfDay, _REF_TIME* out)
{
    const char* tag = "[Wrapper::CallGetRefTime]";
    callFramed(tag, status, error, [&]() {
        requireRecord(out, tag, "the output _REF_TIME");
        Wrapper::GetInstance().GetReferenceTime(gnss, mjd, msOfDay, out);
    });
}

}  // extern "C"

}  // namespace WrapperDll
