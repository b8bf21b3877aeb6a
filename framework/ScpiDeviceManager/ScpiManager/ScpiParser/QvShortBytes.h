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

// A run of sizeof(Word) to 2 * sizeof(Word) bytes, moved or compared as two
// words that may overlap: its head and its tail.
template <class Word>
inline void CopyEnds(char* out, const char* in, size_t length) noexcept
{
    Word head = 0;
    Word tail = 0;
    std::memcpy(&head, in, sizeof head);
    std::memcpy(&tail, in + length - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + length - sizeof tail, &tail, sizeof tail);
}

template <class Word>
inline bool SameEnds(const char* a, const char* b, size_t length) noexcept
{
    Word a0 = 0;
    Word a1 = 0;
    Word b0 = 0;
    Word b1 = 0;
    std::memcpy(&a0, a, sizeof a0);
    std::memcpy(&b0, b, sizeof b0);
    std::memcpy(&a1, a + length - sizeof a1, sizeof a1);
    std::memcpy(&b1, b + length - sizeof b1, sizeof b1);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// memcpy for runs that do not overlap.
inline void Copy(char* out, const char* in, size_t length) noexcept
{
    if (length >= 8 && length <= 16) {
        CopyEnds<uint64_t>(out, in, length);
    } else if (length >= 4 && length < 8) {
        CopyEnds<uint32_t>(out, in, length);
    } else if (length < 4) {
        for (size_t i = 0; i < length; ++i) {
            out[i] = in[i];
        }
    } else {
        std::memcpy(out, in, length);
    }
}

// memcmp(a, b, length) == 0, inline wherever it is called (the look-up
// key's runs are compared in the hottest path).
[[gnu::always_inline]] inline bool Same(const char* a, const char* b, size_t length) noexcept
{
    if (length >= 8 && length <= 16) {
        return SameEnds<uint64_t>(a, b, length);
    }
    if (length >= 4 && length < 8) {
        return SameEnds<uint32_t>(a, b, length);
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
