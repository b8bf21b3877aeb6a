#pragma once
// Test text made of one piece repeated: long messages, floods and padding.

#include <cstddef>
#include <string>

namespace QvTest {

inline std::string Repeat(const std::string& piece, size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

}  // namespace QvTest
