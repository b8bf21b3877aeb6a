#pragma once
// Operating-system threads: start, wait for the end with a time-out, thread
// ids and names (the OS name is cut to 15 characters).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include "Core/QvMutex.h"

namespace QvPlatform {

class CPlatformThread {
public:
    using Function = unsigned (*)(void* arg);

    // Starts a thread running function(arg); null when no thread can be made.
    // The stack size is accepted for the callers' sake; 0 means the default.
    static CPlatformThread* Start(Function function, void* arg, std::size_t stackSize);

    // Waits, without limit, for the thread to end.
    ~CPlatformThread();
    CPlatformThread(const CPlatformThread&) = delete;
    CPlatformThread& operator=(const CPlatformThread&) = delete;

    // True once the thread function has returned; waits at most timeoutMs.
    bool WaitForEnd(uint32_t timeoutMs);

    // True when the calling code runs on this thread.
    bool IsCurrent() const;

    static uint32_t CurrentThreadId();
    // Names the calling thread for the operating system (first 15 bytes).
    static void SetCurrentThreadName(std::string_view name);

private:
    CPlatformThread() = default;
    void Run(Function function, void* arg);

    std::thread m_thread;
    CMutex m_lock;
    std::condition_variable m_endedCv;
    bool m_ended QV_GUARDED_BY(m_lock) = false;
};

}  // namespace QvPlatform
