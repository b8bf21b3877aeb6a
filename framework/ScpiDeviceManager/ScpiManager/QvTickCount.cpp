#include "QvTickCount.h"

#include <chrono>

namespace QvOrvane {

uint32_t GetTickCountMs()
{
    return ToTickCountMs(std::chrono::steady_clock::now());
}

uint32_t ToTickCountMs(std::chrono::steady_clock::time_point time)
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

uint32_t TicksSince(uint32_t start)
{
    const uint32_t now = GetTickCountMs();
    return now >= start ? now - start : now;
}

}  // namespace QvOrvane
