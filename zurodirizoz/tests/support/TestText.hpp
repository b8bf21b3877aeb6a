#pragma once
// What the handler tests compare as text: the message of a refused call, a printed value.

#include <sstream>
#include <stdexcept>
#include <string>

namespace QVZURODirizozTest {

// The message of the std::runtime_error that f throws, or "<nothing thrown>".
template <typename F>
std::string thrownText(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

// The value as its stream operator writes it.
template <typename T>
std::string printed(const T& value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

}  // namespace QVZURODirizozTest
