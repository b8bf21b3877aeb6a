#include "QvEvent.h"

#include <new>

#include "Platform/QvPlatformEvent.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

[[noreturn]] void ReportNullHandle(int line)
{
    SystemError("m_EventHandle == NULL", __FILE__, __TIMESTAMP__, line, nullptr, nullptr, nullptr, "", -3);
}

}  // namespace

CQvEvent::CQvEvent(bool bInitiallyReset, bool bAutoReset, const char16_t* /*name*/)
    : m_EventHandle(new (std::nothrow) QvPlatform::CPlatformEvent(!bAutoReset, !bInitiallyReset))
{
    if (m_EventHandle == nullptr) {
        ReportNullHandle(__LINE__);
    }
}

CQvEvent::~CQvEvent()
{
    try {
        if (m_EventHandle == nullptr) {
            ReportNullHandle(__LINE__);
        }
        delete m_EventHandle;
        m_EventHandle = nullptr;
    } catch (...) {
        try {
            ReportError("exception in destructor", __FILE__, __TIMESTAMP__, "QvOrvane::CQvEvent::~CQvEvent", __LINE__,
                        nullptr, nullptr, nullptr, "exception occured during destructor", -1);
        } catch (...) {
        }
    }
}

bool CQvEvent::Set()
{
    if (m_EventHandle == nullptr) {
        ReportNullHandle(__LINE__);
    }
    m_EventHandle->Set();
    return true;
}

bool CQvEvent::Reset()
{
    if (m_EventHandle == nullptr) {
        ReportNullHandle(__LINE__);
    }
    m_EventHandle->Reset();
    return true;
}

bool CQvEvent::IsSet()
{
    // No lock: a signal there is taken in one atomic step.
    return m_EventHandle != nullptr && m_EventHandle->Poll();
}

uint32_t CQvEvent::Wait(uint32_t timeoutMs)
{
    if (m_EventHandle == nullptr) {
        return WaitResult_Failed;
    }
    return m_EventHandle->Wait(timeoutMs);
}

uint32_t CQvEvent::Wait()
{
    return Wait(Infinite);
}

namespace {

// The platform events of the first count events (at most 64; a null entry stays null, and the
// platform wait then fails). Only those are written: the platform wait reads no more of them,
// and refuses a count above 64 before it reads any.
struct SHandles {
    SHandles(uint32_t count, CQvEvent* const* events)
    {
        const uint32_t copied = count < QvPlatform::kMaxWaitObjects ? count : QvPlatform::kMaxWaitObjects;
        for (uint32_t i = 0; i < copied; ++i) {
            handles[i] = events[i] != nullptr ? events[i]->GetHandle() : nullptr;
        }
    }
    QvPlatform::CPlatformEvent* handles[QvPlatform::kMaxWaitObjects];
};

}  // namespace

uint32_t CQvEvent::WaitForAny(uint32_t count, CQvEvent* const* events, uint32_t timeoutMs)
{
    if (events == nullptr) {
        return WaitResult_Failed;
    }
    return QvPlatform::CPlatformEvent::WaitForAny(count, SHandles(count, events).handles, timeoutMs);
}

}  // namespace QvOrvane
