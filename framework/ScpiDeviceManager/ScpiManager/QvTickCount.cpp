#include "QvTickCount.h"

#include <chrono>

namespace QvOrvane {

uint32_t GetTickCountMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t TicksSince(uint32_t start)
{
    const uint32_t now = GetTickCountMs();
    return now >= start ? now - start : now;
}

}  // namespace QvOrvane
