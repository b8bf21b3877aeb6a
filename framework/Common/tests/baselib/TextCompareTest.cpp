// Null-safe text comparisons.
#include <gtest/gtest.h>

#include "QvDebugTrace.h"
#include "QvTextCompare.h"

using namespace QvOrvane;

// Checks that CompareTexts ranks a null text as the empty one and that EqualTexts agrees with a
// zero result on the same pairs.
TEST(TextCompare, ANullTextEqualsTheEmptyOne)
{
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // The byte 0xC3 is 195 unsigned and sorts after z (122); as a signed char it would be -61 and
    // give -1.
    const Case cases[] = {
        {nullptr, "", 0}, {nullptr, "a", -1}, {"a", nullptr, 1},    {nullptr, nullptr, 0},
        {"", "", 0},      {"abc", "abd", -1}, {"abd", "abc", 1},    {"ab", "abc", -1},
        {"abc", "ab", 1}, {"abc", "abc", 0},  {"\xC3\xA4", "z", 1},  // bytes compare unsigned
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareTexts(c.a, c.b), c.result) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
        EXPECT_EQ(EqualTexts(c.a, c.b), c.result == 0);
    }
    const char* same = "x";
    EXPECT_EQ(CompareTexts(same, same), 0);
}

TEST(DebugTrace, TheRunControlIsTheProcessRecord)
{
    EXPECT_EQ(GetRunControl(), &GetDebugTraceSwitches());
    EXPECT_FALSE(IsDebugTraceEnabled());
    SetDebugTraceEnabled(true);
    EXPECT_TRUE(IsDebugTraceEnabled());
    // The switch is process-wide, so it goes back to off for later tests.
    SetDebugTraceEnabled(false);
}
