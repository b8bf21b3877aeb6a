#pragma once
// Debugger detection, the break into an attached debugger, and the debugger
// output: one line per write to standard error, only while the trace switch
// is on (OutputDebugLineAlways writes regardless). Tests replace the sink to
// capture the lines.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace QvPlatform {

// True when a tracer (debugger) is attached to this process.
bool IsDebuggerAttached();
// Raises SIGTRAP when a debugger is attached; does nothing otherwise.
void BreakIfDebuggerAttached();

void SetDebugOutputEnabled(bool enabled);
bool IsDebugOutputEnabled();
// The switch itself, for a reader that polls it often.
const std::atomic<bool>& DebugOutputWord();

// Writes the text as one line (a line feed is added when missing) to the sink,
// only while debugger output is enabled.
void OutputDebugLine(std::string_view text);
// The same, whether debugger output is enabled or not (for lines that are
// always written, such as the socket error of a listener).
void OutputDebugLineAlways(std::string_view text);

// Writes the bytes to standard error as they stand, whole unless a write fails.
void WriteToStandardError(std::string_view text);

using DebugOutputSink = std::function<void(std::string_view line)>;
// Replaces the sink; an empty function restores standard error. Returns the previous sink.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

}  // namespace QvPlatform
