// C exports: positions and distances.

#include <Wrapper.hpp>

#include "CallFrame.hpp"

namespace WrapperDll {

extern "C" {

// The position is input and is const through to the wrapper call; CallGetReferencePosition takes
// the same record type as its output. Both refuse a null record before the wrapper sees it.
void CallSetReferencePosition(uint32_t* status, char** error, unsigned id, const _POSITION* position)
{
    const char* tag = "[Wrapper::CallSetReferencePosition]";
    callFramed(tag, status, error, [&]() {
        requireRecord(position, tag, "the _POSITION");
        Wrapper::GetInstance().SetReferencePosition(id, position);
    });
}

void CallGetReferencePosition(uint32_t* status, char** error, unsigned id, _POSITION* position)
{
    const char* tag = "[Wrapper::CallGetReferencePosition]";
    callFramed(tag, status, error, [&]() {
        requireRecord(position, tag, "the _POSITION");
        Wrapper::GetInstance().GetReferencePosition(id, position);
    });
}

// startTow and currentTow have the same type, so their order is not checked by the compiler; keep
// the start first.
void CallGetUEPosition(uint32_t* status, char** error, unsigned id, _POSITION* position, unsigned startTow,
                       unsigned currentTow)
{
    const char* tag = "[Wrapper::CallGetUEPosition]";
    callFramed(tag, status, error, [&]() {
        requireRecord(position, tag, "the _POSITION");
        Wrapper::GetInstance().GetUEPosition(id, position, startTow, currentTow);
    });
}

// Two records of the same type are involved: centre is read-only input and result is the output.
// The check texts name them separately so that the caller can tell which one was null.
void CallGetRandomPosition(uint32_t* status, char** error, unsigned id, const _POSITION* centre, _POSITION* result,
                           unsigned radius, double altitude, double angle, double randomRadius)
{
    const char* tag = "[Wrapper::CallGetRandomPosition]";
    callFramed(tag, status, error, [&]() {
        requireRecord(centre, tag, "the centre _POSITION");
        requireRecord(result, tag, "the result _POSITION");
        Wrapper::GetInstance().GetRandomPosition(id, centre, result, radius, altitude, angle, randomRadius);
    });
}

// Works on the two records alone, so no handler id is needed. On any exception the result is -1
// and status stays 1.
int64_t CallComputeDistance2D(uint32_t* status, char** error, const _POSITION* a, const _POSITION* b)
{
    const char* tag = "[Wrapper::CallComputeDistance2D]";
    // The explicit int64_t matters: left to deduction, R would become int from the -1, and the
    // returned distance would be narrowed to int on its way out.
    return callFramed<int64_t>(tag, status, error, -1, [&]() {
        requireRecord(a, tag, "the first _POSITION");
        requireRecord(b, tag, "the second _POSITION");
        return Wrapper::GetInstance().ComputeDistance2D(a, b);
    });
}

// Same frame as the 2D export, including the -1 on failure; only the wrapper method, and with it
// the kind of distance, differs.
int64_t CallComputeDistance3D(uint32_t* status, char** error, const _POSITION* a, const _POSITION* b)
{
    const char* tag = "[Wrapper::CallComputeDistance3D]";
    return callFramed<int64_t>(tag, status, error, -1, [&]() {
        requireRecord(a, tag, "the first _POSITION");
        requireRecord(b, tag, "the second _POSITION");
        return Wrapper::GetInstance().ComputeDistance3D(a, b);
    });
}

// Delivers its result through a record rather than a return value, so failure shows in status and
// error, not as -1.
void CallComputeDistances2D(uint32_t* status, char** error, const _POSITION* a, const _POSITION* b,
                            _LOCATION_2D_ERROR* out)
{
    const char* tag = "[Wrapper::CallComputeDistances2D]";
    callFramed(tag, status, error, [&]() {
        // Checks run in argument order and the first null ends the call, so if both a and out are
        // null the text mentions the first _POSITION.
        requireRecord(a, tag, "the first _POSITION");
        requireRecord(b, tag, "the second _POSITION");
        requireRecord(out, tag, "the output _LOCATION_2D_ERROR");
        Wrapper::GetInstance().ComputeDistances2D(a, b, out);
    });
}

// The 3D variant fills a different record type, so out cannot be exchanged with that of
// CallComputeDistances2D.
void CallComputeDistances3D(uint32_t* status, char** error, const _POSITION* a, const _POSITION* b,
                            _LOCATION_3D_ERROR* out)
{
    const char* tag = "[Wrapper::CallComputeDistances3D]";
    callFramed(tag, status, error, [&]() {
        requireRecord(a, tag, "the first _POSITION");
        requireRecord(b, tag, "the second _POSITION");
        requireRecord(out, tag, "the output _LOCATION_3D_ERROR");
        Wrapper::GetInstance().ComputeDistances3D(a, b, out);
    });
}

}  // extern "C"

}  // namespace WrapperDll
