#pragma once
// What the program does when a framework thread ends by an exception.

namespace QvOrvane {

// A framework thread that ends by an exception (its fatal report made) tells
// the program through this handler, on that thread, so that the program ends
// instead of living on without the thread. Null: nobody is told. Any thread.
using ThreadFailureHandler = void (*)(const char* pThreadName);
void SetThreadFailureHandler(ThreadFailureHandler handler);
void NotifyThreadFailure(const char* pThreadName);

}  // namespace QvOrvane
