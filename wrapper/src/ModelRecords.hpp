#pragma once
// Scaling of the handler's model arrays (time, UTC and ionospheric models) into the LPP
// records: pure functions of the array, which must hold the model's full length.

#include <WrapperDll.h>

namespace WrapperDll {

_GNSS_TIME_MOD timeModelRecord(const double* a);   // 7 elements
_UTC_MOD_1 utcModel1Record(const double* a);       // 8 elements
_UTC_MOD_3 utcModel3Record(const double* a);       // elements 0 to 2
_UTC_MOD_5 utcModel5Record(const double* a);       // 6 elements
_IONO_KLUBUCHAR klobucharRecord(const double* a);  // 8 elements
_IONO_NEQUICK neQuickRecord(const double* a);      // 8 elements

}  // namespace WrapperDll
