/*
 * Holds the master trace switch and the flags behind it, and answers each query by combining the
 * two. Loads and stores are relaxed, so a switch change orders no other memory.
 */
#include "QvPerformanceDiagnose.h"

namespace QvOrvane {

namespace {

std::atomic<bool> s_bDebugTrace{false};

bool IsOn(const std::atomic<bool>& flag)
{
    // Flags set while the master is off keep their value and count as soon as it goes on.
    return s_bDebugTrace.load(std::memory_order_relaxed) && flag.load(std::memory_order_relaxed);
}

}  // namespace

bool IsDebugTraceEnabled()
{
    return s_bDebugTrace.load(std::memory_order_relaxed);
}

void SetDebugTraceEnabled(bool bEnabled)
{
    s_bDebugTrace.store(bEnabled, std::memory_order_relaxed);
}

CPerformanceDiagnose::CRunControl& GetDebugTraceSwitches()
{
    static CPerformanceDiagnose::CRunControl* control = new CPerformanceDiagnose::CRunControl;  // outlives every tracer
    return *control;
}

bool CPerformanceDiagnose::IsStatEnabled() { return IsOn(GetDebugTraceSwitches().m_bStat); }
bool CPerformanceDiagnose::IsTraceEnabled() { return IsOn(GetDebugTraceSwitches().m_bTrac); }
bool CPerformanceDiagnose::IsRpcEnabled() { return IsOn(GetDebugTraceSwitches().m_bRpc); }
bool CPerformanceDiagnose::IsTimeEnabled() { return IsOn(GetDebugTraceSwitches().m_bTim); }

}  // namespace QvOrvane
