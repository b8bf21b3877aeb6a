#pragma once
// Lets GoogleTest print UTF-8 strings as text.

#include "QvStringEx.h"

#include <ostream>

namespace QvUtilityLib {
template <std::size_t N>
void PrintTo(const CQvStringEx<N>& s, std::ostream* os)
{
    *os << '"' << s.c_str() << '"';
}
}  // namespace QvUtilityLib
