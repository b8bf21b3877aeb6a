#include "QvStringEx.h"

#include <gtest/gtest.h>

using Str = QvUtilityLib::CQvStringEx<64>;

TEST(StringCore, CountsBytesAndCharacters)
{
    const Str s("Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(s.CharLength(), 5u);
    EXPECT_EQ(s.ByteLength(), 7u);
    EXPECT_EQ(s.Capacity(), 64u);
}
