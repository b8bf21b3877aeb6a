// C exports: ephemeris records.

#include <Wrapper.hpp>

#include "CallFrame.hpp"

namespace WrapperDll {

extern "C" {

// The general form: constellation, instant and time system all come from the caller.
// CallGetGpsEphemeris, CallGetGalEphemeris and CallGetBdsEphemeris end in the same wrapper method
// with those arguments fixed.
void CallGetEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS* out, unsigned svid, GNSS gnss, int mjd,
                      int msOfDay, TIMESYSTEM timeSystem)
{
    callFramed("[Wrapper::CallGetEphemeris]", status, error, [&]() {
        Wrapper::GetInstance().GetGPS_GAL_BDSEphemeris(id, out, svid, gnss, mjd, msOfDay, timeSystem);
    });
}

// Same arguments as CallGetEphemeris, but a different record type and therefore a separate wrapper
// method.
void CallGetEphemerisCNAV(uint32_t* status, char** error, unsigned id, _EPHEMERIS_CNAV* out, unsigned svid, GNSS gnss,
                          int mjd, int msOfDay, TIMESYSTEM timeSystem)
{
    callFramed("[Wrapper::CallGetEphemerisCNAV]", status, error, [&]() {
        Wrapper::GetInstance().GetGPS_GAL_BDSEphemeris_CNAV(id, out, svid, gnss, mjd, msOfDay, timeSystem);
    });
}

void CallGetEphemerisGlo(uint32_t* status, char** error, unsigned id, _EPHEMERIS_GLO* out, unsigned svid, int mjd,
                         int msOfDay, TIMESYSTEM timeSystem)
{
    callFramed("[Wrapper::CallGetGloEphemeris]", status, error,
               [&]() { Wrapper::GetInstance().GetGloEphemeris(id, out, svid, mjd, msOfDay, timeSystem); });
}

// The caller cannot name a time system: the instant is passed on as TS_GLO, so mjd and msOfDay
// have to be given in that system.
void CallGetAuxGlo(uint32_t* status, char** error, unsigned id, _GLO_AUX* out, unsigned svid, int mjd, int msOfDay)
{
    callFramed("[Wrapper::CallGetAuxGlo]", status, error,
               [&]() { Wrapper::GetInstance().GetGloAux(id, out, svid, mjd, msOfDay, TS_GLO); });
}

// The short form takes no instant. It passes -1 for both mjd and msOfDay, and pairs the
// constellation with its own time system, here GPS with TS_GPS.
void CallGetGpsEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS* out, unsigned svid)
{
    callFramed("[Wrapper::CallGetGpsEphemeris]", status, error,
               [&]() { Wrapper::GetInstance().GetGPS_GAL_BDSEphemeris(id, out, svid, GPS, -1, -1, TS_GPS); });
}

// Reaches the same wrapper method as CallGetEphemerisGlo, with -1 for both time values and TS_GLO
// as the time system.
void CallGetGloEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS_GLO* out, unsigned svid)
{
    callFramed("[Wrapper::CallGetGloEphemeris]", status, error,
               [&]() { Wrapper::GetInstance().GetGloEphemeris(id, out, svid, -1, -1, TS_GLO); });
}

void CallGetGalEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS* out, unsigned svid)
{
    callFramed("[Wrapper::CallGetGalEphemeris]", status, error,
               [&]() { Wrapper::GetInstance().GetGPS_GAL_BDSEphemeris(id, out, svid, GAL, -1, -1, TS_GAL); });
}

// Constellation and time system are spelled differently here: BDS goes with TS_BDT. Change the two
// together.
void CallGetBdsEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS* out, unsigned svid)
{
    callFramed("[Wrapper::CallGetBdsEphemeris]", status, error,
               [&]() { Wrapper::GetInstance().GetGPS_GAL_BDSEphemeris(id, out, svid, BDS, -1, -1, TS_BDT); });
}

}  // extern "C"

}  // namespace WrapperDll
