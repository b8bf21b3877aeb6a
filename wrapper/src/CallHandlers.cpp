// C exports: handlers, behaviour switches and the release of what the library hands out.

#include <Wrapper.hpp>

#include "CallFrame.hpp"

#include <cstdlib>

namespace WrapperDll {

extern "C" {

// Counterpart of the malloc in handleCallException. Releasing inside the library keeps both calls
// on the same C runtime, whatever the caller is built with. A null text is allowed, since free
// ignores it.
void CallReleaseErrorText(char* text)
{
    std::free(text);
}

void CallReleaseIntArray(int* list)
{
    std::free(list);
}

// Returns what Initialize returns, or 0 when it threw. The other exports that take an id expect a
// handler id from the caller, while this one takes none.
unsigned CallInitialize(uint32_t* status, char** error, const char* normalLogPath, const char* debugLogPath,
                        unsigned refMjd, unsigned refMsOfDay)
{
    return callFramed<unsigned>("[Wrapper::CallInitialize]", status, error, 0u, [&]() {
        return Wrapper::GetInstance().Initialize(normalLogPath, debugLogPath, refMjd, refMsOfDay, "");
    });
}

void CallAddGNSS(uint32_t* status, char** error, unsigned id, GNSS gnss, const char* ephemerisPath,
                 const char* almanacPath, const char* assistancePath, const char* ionoPath,
                 const char* timeCorrectionPath)
{
    callFramed("[Wrapper::CallAddGNSS]", status, error, [&]() {
        Wrapper::GetInstance().AddGNSS(id, gnss, ephemerisPath, almanacPath, assistancePath, ionoPath,
                                       timeCorrectionPath);
    });
}

void CallAddOTDOA(uint32_t* status, char** error, unsigned id, const char* almanacPath, const _POSITION* reference)
{
    callFramed("[Wrapper::CallAddOTDOA]", status, error,
               [&]() { Wrapper::GetInstance().AddOTDOA(id, almanacPath, reference); });
}

// Takes no handler id, unlike CallAddGNSS and CallAddOTDOA: the request goes to the shared Wrapper
// instance as a whole.
void DisposeWrapper(uint32_t* status, char** error)
{
    callFramed("[Wrapper::DisposeWrapper]", status, error, [&]() { Wrapper::GetInstance().DeleteHandler(); });
}

// Has neither status nor error, so it calls the shared instance directly instead of going through
// callFramed.
void CallSetParameter(behaviourparameter parameter, unsigned value)
{
    Wrapper::GetInstance().SetParameter(parameter, value);
}

}  // extern "C"

}  // namespace WrapperDll
