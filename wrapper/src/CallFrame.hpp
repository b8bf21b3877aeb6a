#pragma once
// The frame of every exported C function: status word 1 on entry and 0 on success; any
// exception becomes a text "<tag><kind><message>\n" that goes to standard output and to
// the caller (allocated with malloc, released with CallReleaseErrorText).

#include <gpstk/Exception.hpp>

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace WrapperDll {

// Joins the text, prints it and hands a malloc'd copy out through error (dropped when
// error is null).
void handleCallException(const char* tag, const char* kind, const std::string& text, char** error);

// The interface widens its int time arguments by sign extension.
inline std::uint64_t widen(int value)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// Runs body inside the guard. Returns its result, or onFailure when it threw.
template <class R, class Body>
R callFramed(const char* tag, std::uint32_t* status, char** error, R onFailure, Body&& body)
{
    std::uint32_t ignored = 0;
    std::uint32_t& st = status ? *status : ignored;
    st = 1;
    try {
        R result = std::forward<Body>(body)();
        st = 0;
        return result;
    } catch (const std::exception& e) {
        handleCallException(tag, "Exception caught: ", e.what(), error);
    } catch (const gpstk::Exception& e) {
        handleCallException(tag, "GPSTK Exception caught: ", e.getText(0), error);
    } catch (...) {
        handleCallException(tag, "Unknown Exception caught!", std::string(), error);
    }
    return onFailure;
}

template <class Body>
void callFramed(const char* tag, std::uint32_t* status, char** error, Body&& body)
{
    callFramed<int>(tag, status, error, 0, [&]() {
        std::forward<Body>(body)();
        return 0;
    });
}

// Refuses a null record pointer with a clear text.
void requireRecord(const void* record, const char* tag, const char* what);

}  // namespace WrapperDll
