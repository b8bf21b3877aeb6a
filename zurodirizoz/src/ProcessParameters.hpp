#pragma once
// Process-wide switches of the library (unsynchronised: one thread at a time).

namespace QVZURODirizoz {

// Kick-out of faulty satellites in the GNSS pseudo-range preparation; set by SetParameter id 0.
extern bool s_satelliteKickOut;

}  // namespace QVZURODirizoz
