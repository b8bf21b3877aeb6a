#pragma once
// Byte patterns over a whole C record, padding included, for checks that a call left a
// record as it was (a copy need not keep padding).

#include <cstddef>
#include <cstring>

template <typename Record>
void fill(Record& r, unsigned char byte)
{
    std::memset(&r, byte, sizeof r);
}

template <typename Record>
bool untouched(const Record& r, unsigned char byte)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (std::size_t i = 0; i < sizeof r; ++i)
        if (bytes[i] != byte)
            return false;
    return true;
}
