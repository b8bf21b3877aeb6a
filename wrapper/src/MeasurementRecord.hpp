#pragma once
// Checks and value scalings of the caller's measurement record.

#include <WrapperDll.h>

namespace WrapperDll {

// Doppler steps of 0.2 Hz, code-phase steps of 2^-21 ms (the decimal literal of the interface).
constexpr double kDopplerFactor = 0.2;
constexpr double kCodePhaseFactor = 4.768371582e-7;

// Refuses (std::runtime_error) a null record, a count outside its array and a GNSS entry of
// a constellation the interface does not number. Counts of the OTDOA and E-CID parts are
// checked only when the part is present.
void checkMeasurements(const _MEASUREMENTS* measurements);

// Toolkit satellite system of a checked gnssId: GPS 1, GLO 3, GAL 2, BDS 7.
int satelliteSystemOf(int gnssId);

}  // namespace WrapperDll
