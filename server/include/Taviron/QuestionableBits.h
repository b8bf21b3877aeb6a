#pragma once
// The STATus:QUEStionable register and the condition bits the GNSS database sets in it.

#include <cstdint>

namespace Taviron::Questionable {

inline constexpr const char* kRegister = "STATus:QUEStionable";

// An error outside -299..-200 was entered (-300: no plug-in, its binding or its report).
inline constexpr std::uint32_t kDeviceError = 3;
// An execution error (-299..-200) was entered.
inline constexpr std::uint32_t kExecutionError = 4;
// A test process ended; the measurement runs on.
inline constexpr std::uint32_t kTestEnded = 9;
// Fixes wait, of a measurement of one fix (CONF:GNSS:NFIX 1).
inline constexpr std::uint32_t kFixArrived = 10;
// Fixes wait, of a measurement of several.
inline constexpr std::uint32_t kFixesArrived = 11;

}  // namespace Taviron::Questionable
