#pragma once
// The base library's access to the debugger-output diagnostics: the master
// trace switch (IsDebugTraceEnabled, SetDebugTraceEnabled) and the
// process-wide run-control record. Thread-safe: the switches are atomics.

#include "QvPerformanceDiagnose.h"

namespace QvOrvane {

// The address of the run-control record; never null.
CPerformanceDiagnose::CRunControl* GetRunControl();

}  // namespace QvOrvane
