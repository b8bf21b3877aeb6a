#include "QvDebugTrace.h"

namespace QvOrvane {

namespace {

std::atomic<uint8_t> g_masterSwitch{0};
std::atomic<uint8_t> g_switches[DebugTraceCategoryCount] = {};

}  // namespace

uint8_t IsDebugTraceEnabled()
{
    return g_masterSwitch.load(std::memory_order_relaxed);
}

void SetDebugTraceEnabled(uint8_t bEnabled)
{
    g_masterSwitch.store(bEnabled, std::memory_order_relaxed);
}

std::atomic<uint8_t>* GetDebugTraceSwitches()
{
    return g_switches;
}

bool IsDebugTraceCategoryOn(uint32_t category)
{
    return IsDebugTraceEnabled() != 0 && category < DebugTraceCategoryCount &&
           g_switches[category].load(std::memory_order_relaxed) != 0;
}

}  // namespace QvOrvane
