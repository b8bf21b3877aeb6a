/*
 * Throws the standard library exceptions out of line for the string code, and compiles the string
 * template's explicit instantiation with the argument 64 here.
 */
#include "QvStringEx.h"

namespace QvUtilityLib {
namespace StringDetail {
void ThrowSizeError()
{
    throw std::length_error("Requested buffer size exceeds value range of size_t.");
}

void ThrowRuntime(const char* message)
{
    throw std::runtime_error(message);
}

void ThrowInvalidArgument(const char* message)
{
    throw std::invalid_argument(message);
}

void ThrowOutOfRange(const char* message)
{
    throw std::out_of_range(message);
}
}  // namespace StringDetail

template class CQvStringEx<64>;

}  // namespace QvUtilityLib
