#pragma once
// Failed preconditions of the utility containers: a std::runtime_error whose
// text names the condition, as in: Assertion "pos != NULL" failed.

#include <stdexcept>
#include <string>

namespace QvUtilityLib {
[[noreturn]] inline void QvContainerAssertionFailed(const char* condition)
{
    throw std::runtime_error(std::string("Assertion \"") + condition + "\" failed.");
}
}  // namespace QvUtilityLib
