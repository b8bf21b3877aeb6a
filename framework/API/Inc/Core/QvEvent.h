#pragma once
// Events with manual or automatic reset. Waits return the raw wait codes:
// 0 (plus the index for a multiple wait), 258 on time-out, all ones on failure.

#include <cstdint>

namespace QvPlatform {
class CPlatformEvent;
}

namespace QvOrvane {

class CQvEvent {
public:
    enum WaitResult : uint32_t {
        WaitResult_Signaled = 0,
        WaitResult_Timeout = 258,
        WaitResult_Failed = 0xFFFFFFFFu,
    };
    static constexpr uint32_t Infinite = 0xFFFFFFFFu;

    // The flags are inverted: manual reset = !bAutoReset, initially signalled =
    // !bInitiallyReset. The name is accepted and not used (events are unnamed here).
    CQvEvent(bool bInitiallyReset, bool bAutoReset, const char16_t* name = nullptr);
    virtual ~CQvEvent();
    CQvEvent(const CQvEvent&) = delete;
    CQvEvent& operator=(const CQvEvent&) = delete;

    bool Set();
    bool Reset();
    // A wait with time-out 0; consumes the signal of an automatic-reset event.
    bool IsSet();
    uint32_t Wait(uint32_t timeoutMs);
    uint32_t Wait();

    // Waits until any of the first count events is signalled; a count of 0 or
    // above 64 fails.
    static uint32_t WaitForAny(uint32_t count, CQvEvent* const* events, uint32_t timeoutMs);
    QvPlatform::CPlatformEvent* GetHandle() const { return m_EventHandle; }

private:
    QvPlatform::CPlatformEvent* m_EventHandle;
};

}  // namespace QvOrvane
