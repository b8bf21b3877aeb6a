#pragma once
// The process-wide switches of the debugger-output traces: the master switch
// and the per-category switch bytes. Categories 8 to 11 are the run-control
// switches of remote diagnostics: STAT, TRAC, RPC and TIM.
// Threading: relaxed atomic bytes, set and read from any thread without a
// lock; a trace that reads a stale value writes one line more or less.

#include <atomic>
#include <cstdint>

namespace QvOrvane {

inline constexpr uint32_t DebugTraceCategoryCount = 16;
inline constexpr uint32_t DebugTraceCategory_Stat = 8;
inline constexpr uint32_t DebugTraceCategory_Trace = 9;
inline constexpr uint32_t DebugTraceCategory_Rpc = 10;
inline constexpr uint32_t DebugTraceCategory_Time = 11;

uint8_t IsDebugTraceEnabled();
void SetDebugTraceEnabled(uint8_t bEnabled);

// DebugTraceCategoryCount switch bytes, 1 for a set switch; all 0 at start.
std::atomic<uint8_t>* GetDebugTraceSwitches();

// The master switch is on and the category's switch is set.
bool IsDebugTraceCategoryOn(uint32_t category);

}  // namespace QvOrvane
