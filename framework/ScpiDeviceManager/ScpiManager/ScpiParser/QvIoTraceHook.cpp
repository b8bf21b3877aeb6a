#include "QvIoTraceHook.h"

#include <atomic>

#include "QvThread.h"

namespace QvOrvane {

namespace {

void DefaultHook(uint32_t, uint32_t, uint32_t, int64_t) {}

std::atomic<QvIoTraceHookFunction> g_hook{&DefaultHook};

}  // namespace

QvIoTraceHookFunction SetIoTraceHook(QvIoTraceHookFunction hook)
{
    return g_hook.exchange(hook != nullptr ? hook : &DefaultHook);
}

void CallIoTraceHook(uint32_t eventCode, uint32_t remotePath, int64_t value)
{
    // With no hook set (the program's case) the thread's id is not even asked.
    const QvIoTraceHookFunction hook = g_hook.load(std::memory_order_acquire);
    if (hook != &DefaultHook) {
        hook(CThread::GetCurrentThreadId(), eventCode, remotePath, value);
    }
}

}  // namespace QvOrvane
