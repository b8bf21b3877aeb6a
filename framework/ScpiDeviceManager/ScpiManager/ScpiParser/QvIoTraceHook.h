#pragma once
// The process-wide I/O trace hook: a function that the SCPI managers call at
// fixed points of reading, parsing and writing. It does nothing by default.
// Threading: SetIoTraceHook and CallIoTraceHook may run on any thread; a hook
// replaced while another thread calls it may still be called once.

#include <atomic>
#include <cstdint>

namespace QvOrvane {

// (thread id, event code, remote path, value)
using QvIoTraceHookFunction = void (*)(uint32_t threadId, uint32_t eventCode, uint32_t remotePath, int64_t value);

// The event codes the SCPI manager and the connections of the transports send.
enum EIoTraceEvent : uint32_t {
    IoTrace_WaitForChannelEvent = 0,
    IoTrace_SocketDataAvailable = 1,  // connection; value: bytes waiting
    IoTrace_InputPosted = 2,
    IoTrace_BeforeChannelRead = 3,  // value: bytes wanted
    IoTrace_AfterChannelRead = 4,   // value: bytes read
    IoTrace_ParserStart = 5,        // value: attempt number
    IoTrace_ParserEnd = 8,
    IoTrace_BeforeFinalWrite = 9,  // value: byte count
    IoTrace_SocketWrite = 10,      // connection; value: bytes to write
    IoTrace_SocketWriteEnd = 11,   // connection; value: bytes written
    IoTrace_AfterFinalWrite = 12,
    IoTrace_MessageProcessed = 13,
    IoTrace_TurnYielded = 14,  // a long message lets others run before its next unit
};

// Installs the hook and returns the previous one; null restores the default.
QvIoTraceHookFunction SetIoTraceHook(QvIoTraceHookFunction hook);
// Calls the hook with the calling thread's id.
void CallIoTraceHook(uint32_t eventCode, uint32_t remotePath, int64_t value);

namespace IoTraceDetail {
extern std::atomic<bool> g_bHookSet;
}  // namespace IoTraceDetail

// Whether a hook is set: callers ask before they gather a call's arguments.
inline bool IsIoTraceHookSet()
{
    return IoTraceDetail::g_bHookSet.load(std::memory_order_relaxed);
}

}  // namespace QvOrvane
