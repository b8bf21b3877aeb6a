/*
 * Passes trace lines to a replaceable sink, or to standard error when none is set, and detects an
 * attached tracer through the proc file system. The switch is an atomic that is read without a
 * lock. The sink is guarded by a mutex that stays held during the call, so lines are delivered one
 * at a time and a sink is not replaced while it runs.
 */
#include "Platform/QvDebugOutput.h"
#include "Core/QvMutex.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace QvPlatform {

namespace {

std::atomic<bool> g_outputEnabled{false};

struct SinkState {
    CMutex lock;
    DebugOutputSink sink QV_GUARDED_BY(lock);
};

SinkState& Sink()
{
    static SinkState* state = new SinkState;  // outlives every thread that may trace
    return *state;
}

}  // namespace

// One write where possible, so that lines of two threads do not interleave.
void WriteToStandardError(std::string_view line)
{
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again;
            // other errors drop the rest of the line.
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // A write may be partial: after 10 of 30 bytes, the loop goes on with the remaining 20.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool IsDebuggerAttached()
{
    std::FILE* f = std::fopen("/proc/self/status", "re");
    if (f == nullptr) {
        return false;
    }
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The kernel reports the tracer's process id here, and 0 when there is none.
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return tracer != 0;
}

void BreakIfDebuggerAttached()
{
    if (IsDebuggerAttached()) {
        std::raise(SIGTRAP);
    }
}

void SetDebugOutputEnabled(bool enabled)
{
    g_outputEnabled.store(enabled);
}

bool IsDebugOutputEnabled()
{
    return g_outputEnabled.load();
}

const std::atomic<bool>& DebugOutputWord()
{
    return g_outputEnabled;
}

void OutputDebugLine(std::string_view text)
{
    if (IsDebugOutputEnabled()) {
        OutputDebugLineAlways(text);
    }
}

void OutputDebugLineAlways(std::string_view text)
{
    std::string line(text);
    if (line.empty() || line.back() != '\n') {
        line.push_back('\n');
    }
    SinkState& state = Sink();
    CMutexLock guard(state.lock);
    if (state.sink) {
        state.sink(line);
    } else {
        WriteToStandardError(line);
    }
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    SinkState& state = Sink();
    CMutexLock guard(state.lock);
    // The old sink is moved out under the lock, so the caller can put it back later.
    DebugOutputSink previous = std::move(state.sink);
    state.sink = std::move(sink);
    return previous;
}

}  // namespace QvPlatform
