/*
 * Turns a caught exception into one line of text for standard output and for the C caller. The
 * null check for records throws, so inside callFramed its message takes the same path.
 */
#include "CallFrame.hpp"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace WrapperDll {

void handleCallException(const char* tag, const char* kind, const std::string& text, char** error)
{
    std::string line;
    try {
        line = std::string(tag) + kind + text + "\n";
    } catch (...) {
        return;  // out of memory: the status word alone reports the failure
    }
    std::cout << line;
    if (!error)
        return;
    // Allocated with malloc because CallReleaseErrorText uses free; the extra byte holds the
    // terminator. If this fails, *error is left as it was.
    char* copy = static_cast<char*>(std::malloc(line.size() + 1));
    if (!copy)
        return;
    std::memcpy(copy, line.c_str(), line.size() + 1);
    *error = copy;
}

void requireRecord(const void* record, const char* tag, const char* what)
{
    if (!record)
        throw std::runtime_error(std::string(tag) + " " + what + " is a null pointer");
}

}  // namespace WrapperDll
