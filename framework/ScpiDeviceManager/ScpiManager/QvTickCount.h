#pragma once
// A 32-bit millisecond tick count from the steady clock, and the time elapsed
// since an earlier tick. Safe on any thread.

#include <chrono>
#include <cstdint>

namespace QvOrvane {

uint32_t GetTickCountMs();
// The tick count of a time read from the steady clock.
uint32_t ToTickCountMs(std::chrono::steady_clock::time_point time);

// Milliseconds from start to now; a count that wrapped meanwhile counts from 0.
uint32_t TicksSince(uint32_t start);

}  // namespace QvOrvane
