#pragma once
// A 32-bit millisecond tick count from the steady clock, and the time elapsed
// since an earlier tick. Safe on any thread.

#include <cstdint>

namespace QvOrvane {

uint32_t GetTickCountMs();

// Milliseconds from start to now; a count that wrapped meanwhile counts from 0.
uint32_t TicksSince(uint32_t start);

}  // namespace QvOrvane
