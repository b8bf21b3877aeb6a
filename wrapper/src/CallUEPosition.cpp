// C exports: UE position computation, the satellites of the last fix and the record probe.

#include <Wrapper.hpp>

#include "CallFrame.hpp"

#include <iostream>

namespace WrapperDll {

extern "C" {

// Reference and result are separate arguments: the reference position is const input, the result
// is written by the wrapper. The reference time and tow24b are sign-extended by widen.
void CallComputeUEPosition_tow24b(uint32_t* status, char** error, unsigned id, _POSITION* result,
                                  const _POSITION* reference, int refMjd, int refMsOfDay, int tow24b,
                                  const _MEASUREMENTS* measurements)
{
    // This trace line runs before the frame is entered, so it needs its own null test. The
    // measurements pointer itself is passed on to the wrapper as received, null or not.
    if (measurements)
        std::cout << "p_numGnss: " << measurements->numGnss << std::endl;
    const char* tag = "[Wrapper::CallComputeUEPosition_tow24b]";
    callFramed(tag, status, error, [&]() {
        requireRecord(result, tag, "the result _POSITION");
        requireRecord(reference, tag, "the reference _POSITION");
        Wrapper::GetInstance().ComputeUEPosition_tow24b(id, result, reference, widen(refMjd), widen(refMsOfDay),
                                                        widen(tow24b), measurements);
    });
}

// The time-of-day variant also needs a time system from the caller, placed between the time value
// and the measurements.
void CallComputeUEPosition_tod22b(uint32_t* status, char** error, unsigned id, _POSITION* result,
                                  const _POSITION* reference, int refMjd, int refMsOfDay, int tod22b,
                                  TIMESYSTEM timeSystem, const _MEASUREMENTS* measurements)
{
    const char* tag = "[Wrapper::CallComputeUEPosition_tod22b]";
    callFramed(tag, status, error, [&]() {
        requireRecord(result, tag, "the result _POSITION");
        requireRecord(reference, tag, "the reference _POSITION");
        Wrapper::GetInstance().ComputeUEPosition_tod22b(id, result, reference, widen(refMjd), widen(refMsOfDay),
                                                        widen(tod22b), timeSystem, measurements);
    });
}

// Takes no handler id and calls a static Wrapper method, so the request does not say which
// handler's fix is wanted.
void CallGetSatPosAndPseudoranges(uint32_t* status, char** error, _FIX_INFO* info)
{
    const char* tag = "[Wrapper::CallGetSatPosAndPseudoranges]";
    callFramed(tag, status, error, [&]() {
        requireRecord(info, tag, "the _FIX_INFO");
        Wrapper::GetSatPosAndPseudoranges(info);
    });
}

// A probe for checking that a caller lays out _MEASUREMENTS as the library does. The four unnamed
// pointers are ignored.
void CallTestStruct(void*, void*, void*, void*, const _MEASUREMENTS* measurements)
{
    std::cout << "CallTestStruct Called" << std::endl;
    if (!measurements)
        return;
    // Reads the first constellation, signal and satellite without consulting the counts, so the
    // caller must have filled those entries for the output to mean anything.
    const _MEAS_GNSS_ELEMENT& first = measurements->meas_gnss_element[0];
    // The cast to int makes the stream print a number even where a field is a character-sized
    // integer.
    std::cout << "Cno2: " << static_cast<int>(first.meas_signal_element[0].meas_sat_element[0].cno) << std::endl;
    std::cout << "p_numSigs: " << static_cast<int>(first.numSigs) << std::endl;
    std::cout << "p_numGnss: " << static_cast<int>(measurements->numGnss) << std::endl;
}

}  // extern "C"

}  // namespace WrapperDll
