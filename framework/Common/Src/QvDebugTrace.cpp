/*
 * Hands out the address of the debug trace switches as run control.
 */
#include "QvDebugTrace.h"

namespace QvOrvane {

CPerformanceDiagnose::CRunControl* GetRunControl()
{
    return &GetDebugTraceSwitches();
}

}  // namespace QvOrvane
