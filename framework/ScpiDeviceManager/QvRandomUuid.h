#pragma once
// Random version-4 GUIDs for the registered observers, from one process-wide
// 64-bit Mersenne Twister seeded once from the platform's random device.
// Threading: safe from any thread; calls are serialised.

#include "QvUuid.h"

namespace QvOrvane {

void CreateRandomUuid(QvUuid* pUuid);

}  // namespace QvOrvane
