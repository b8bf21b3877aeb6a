#pragma once
// Copies and comparisons of the short byte runs the parser moves per token
// and per unit (mnemonics, header paths, look-up keys), done in a few word
// moves instead of a library call. Both work on any length; only the bytes
// of the runs themselves are read.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QvOrvane {
namespace ShortBytes {

// memcpy for runs that do not overlap.
inline void Copy(char* out, const char* in, size_t length) noexcept
{
    if (length >= 8 && length <= 16) {
        uint64_t head = 0;
        uint64_t tail = 0;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + length - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + length - 8, &tail, 8);
    } else if (length >= 4 && length < 8) {
        uint32_t head = 0;
        uint32_t tail = 0;
        std::memcpy(&head, in, 4);
        std::memcpy(&tail, in + length - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + length - 4, &tail, 4);
    } else if (length < 4) {
        for (size_t i = 0; i < length; ++i) {
            out[i] = in[i];
        }
    } else {
        std::memcpy(out, in, length);
    }
}

// memcmp(a, b, length) == 0.
inline bool Same(const char* a, const char* b, size_t length) noexcept
{
    if (length >= 8 && length <= 16) {
        uint64_t a0 = 0;
        uint64_t a1 = 0;
        uint64_t b0 = 0;
        uint64_t b1 = 0;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + length - 8, 8);
        std::memcpy(&b1, b + length - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (length >= 4 && length < 8) {
        uint32_t a0 = 0;
        uint32_t a1 = 0;
        uint32_t b0 = 0;
        uint32_t b1 = 0;
        std::memcpy(&a0, a, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&a1, a + length - 4, 4);
        std::memcpy(&b1, b + length - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (length < 4) {
        for (size_t i = 0; i < length; ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }
    return std::memcmp(a, b, length) == 0;
}

}  // namespace ShortBytes
}  // namespace QvOrvane
