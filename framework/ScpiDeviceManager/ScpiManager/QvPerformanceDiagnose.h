#pragma once
// The process-wide switches of the debugger-output diagnostics: the master
// debug-trace switch and the run-control flags behind it. Only the flag
// queries live here so far; timing and counters come with the diagnostics.
//
// Thread-safe: every switch is an atomic byte, read without a lock.

#include <atomic>

namespace QvOrvane {

// The master switch of the debugger-output traces; off at start.
bool IsDebugTraceEnabled();
void SetDebugTraceEnabled(bool bEnabled);

class CPerformanceDiagnose {
public:
    // The run-control flags, switched by the HiSLIP diagnostics and the device
    // manager; all false at start.
    class CRunControl {
    public:
        virtual ~CRunControl() = default;
        std::atomic<bool> m_bStat{false};
        std::atomic<bool> m_bTrac{false};
        std::atomic<bool> m_bRpc{false};
        std::atomic<bool> m_bTim{false};
    };

    // Each true only while the master switch is on and the flag is set.
    static bool IsStatEnabled();
    static bool IsTraceEnabled();
    static bool IsRpcEnabled();
    static bool IsTimeEnabled();
};

CPerformanceDiagnose::CRunControl& GetDebugTraceSwitches();

}  // namespace QvOrvane
