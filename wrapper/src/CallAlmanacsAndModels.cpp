// C exports: almanac and model records.

#include <Wrapper.hpp>

#include "CallFrame.hpp"

namespace WrapperDll {

extern "C" {

// GPS, Galileo and BeiDou share one wrapper method and one record type. The constant at the end of
// the call selects the constellation, so it has to agree with the export's name when one of these
// three functions is copied or changed.
void CallGetGpsAlmanac(uint32_t* status, char** error, unsigned id, _ALMANACELEMENT* out, unsigned svid,
                       const _DAYTIME* date)
{
    callFramed("[Wrapper::CallGetGpsAlmanac]", status, error,
               [&]() { Wrapper::GetInstance().GetGPS_GAL_BDSAlmanac(id, out, svid, date, GPS); });
}

// Differs from the GPS export in its tag and in the GAL constant; svid and date are passed through
// unchanged.
void CallGetGalAlmanac(uint32_t* status, char** error, unsigned id, _ALMANACELEMENT* out, unsigned svid,
                       const _DAYTIME* date)
{
    callFramed("[Wrapper::CallGetGalAlmanac]", status, error,
               [&]() { Wrapper::GetInstance().GetGPS_GAL_BDSAlmanac(id, out, svid, date, GAL); });
}

void CallGetBdsAlmanac(uint32_t* status, char** error, unsigned id, _ALMANACELEMENT* out, unsigned svid,
                       const _DAYTIME* date)
{
    callFramed("[Wrapper::CallGetBdsAlmanac]", status, error,
               [&]() { Wrapper::GetInstance().GetGPS_GAL_BDSAlmanac(id, out, svid, date, BDS); });
}

// GLONASS goes through its own method because its record type differs, and the satellite is chosen
// by slot. No constellation constant is needed.
void CallGetGloAlmanac(uint32_t* status, char** error, unsigned id, _ALMANACELEMENT_GLO* out, unsigned slot,
                       const _DAYTIME* date)
{
    callFramed("[Wrapper::CallGetGloAlmanac]", status, error,
               [&]() { Wrapper::GetInstance().GetGloAlmanac(id, out, slot, date); });
}

// Takes two constellations of the same type, so the compiler cannot catch a swap; the order gnss,
// secondGnss has to be kept from the export down to the wrapper call.
void CallGetGNSSTimeModel(uint32_t* status, char** error, unsigned id, _GNSS_TIME_MOD* out, int mjd, int msOfDay,
                          GNSS gnss, GNSS secondGnss)
{
    callFramed("[Wrapper::CallGetGNSSTimeModel]", status, error,
               [&]() { Wrapper::GetInstance().GetGNSSTimeModel(id, out, mjd, msOfDay, gnss, secondGnss); });
}

// Unlike the exports for models 3 and 5, this one lets the caller choose the constellation. It
// stands before the time pair here, but after it in CallGetGNSSTimeModel.
void CallGetUTCMod1(uint32_t* status, char** error, unsigned id, _UTC_MOD_1* out, GNSS gnss, int mjd, int msOfDay)
{
    callFramed("[Wrapper::CallGetUTCMod1]", status, error,
               [&]() { Wrapper::GetInstance().GetUTCMod1(id, out, gnss, mjd, msOfDay); });
}

// mjd and msOfDay are both plain int, so exchanging them would still compile; keep the day first,
// then the milliseconds.
void CallGetUTCMod3(uint32_t* status, char** error, unsigned id, _UTC_MOD_3* out, int mjd, int msOfDay)
{
    callFramed("[Wrapper::CallGetUTCMod3]", status, error,
               [&]() { Wrapper::GetInstance().GetUTCMod3(id, out, mjd, msOfDay); });
}

void CallGetUTCMod5(uint32_t* status, char** error, unsigned id, _UTC_MOD_5* out, int mjd, int msOfDay)
{
    callFramed("[Wrapper::CallGetUTCMod5]", status, error,
               [&]() { Wrapper::GetInstance().GetUTCMod5(id, out, mjd, msOfDay); });
}

// The constellation is the caller's choice, and it precedes the time pair in both the export and
// the wrapper call, as in CallGetIonoNeQuick.
void CallGetIonoKlobuchar(uint32_t* status, char** error, unsigned id, _IONO_KLUBUCHAR* out, GNSS gnss, int mjd,
                          int msOfDay)
{
    callFramed("[Wrapper::CallGetIonoKlobuchar]", status, error,
               [&]() { Wrapper::GetInstance().GetIonoKlobuchar(id, out, gnss, mjd, msOfDay); });
}

void CallGetIonoNeQuick(uint32_t* status, char** error, unsigned id, _IONO_NEQUICK* out, GNSS gnss, int mjd,
                        int msOfDay)
{
    callFramed("[Wrapper::CallGetIonoNeQuick]", status, error,
               [&]() { Wrapper::GetInstance().GetIonoNeQuick(id, out, gnss, mjd, msOfDay); });
}

}  // extern "C"

}  // namespace WrapperDll
