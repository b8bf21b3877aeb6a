/*
 * Holds the process-wide satellite kick-out switch, off until SetParameter(0, non-zero) sets it.
 */
#include "ProcessParameters.hpp"

namespace QVZURODirizoz {

bool s_satelliteKickOut = false;

}  // namespace QVZURODirizoz
