#include "QvIoTraceHook.h"

#include <atomic>

#include "QvThread.h"

namespace QvOrvane {

namespace {

void DefaultHook(uint32_t, uint32_t, uint32_t, int64_t) {}

std::atomic<QvIoTraceHookFunction> g_hook{&DefaultHook};

}  // namespace

namespace IoTraceDetail {
std::atomic<bool> g_bHookSet{false};
}  // namespace IoTraceDetail

QvIoTraceHookFunction SetIoTraceHook(QvIoTraceHookFunction hook)
{
    const QvIoTraceHookFunction set = hook != nullptr ? hook : &DefaultHook;
    IoTraceDetail::g_bHookSet.store(set != &DefaultHook, std::memory_order_relaxed);
    return g_hook.exchange(set);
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
