/*
 * Drives the numeric suffix parser with short texts and checks what it makes of them: the ranges,
 * the message and offset of a failure, membership, the two text forms and normalization. The
 * minimum and maximum handed to Parse matter as much as the text, since they supply the open ends
 * of forms such as "*" or ">50". Table rows parse into a fresh expression, while the other tests
 * parse again into the same object and count on the earlier ranges being replaced. Ranges are
 * compared as vectors, so their order counts too.
 */
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvNumericSuffixExpression.h"

#include "PrintString.h"

#include <gtest/gtest.h>

#include <vector>

using QvOrvane::CNumericSuffixExpression;
using Range = CNumericSuffixExpression::Range;
using String = QvUtilityLib::CQvStringEx<64>;
constexpr uint64_t kMax64 = UINT64_MAX;

namespace {
// Copies the ranges so that one EXPECT_EQ compares their number, their order and both ends of
// each.
std::vector<Range> Ranges(const CNumericSuffixExpression& e)
{
    return {e.GetRanges().begin(), e.GetRanges().end()};
}
}  // namespace

TEST(NumericSuffixExpression, ParsesIntoRanges)
{
    struct Case {
        const char* text;
        uint64_t minimum;
        uint64_t maximum;
        std::vector<Range> ranges;
    };
    // A reversed pair is put in order, so "5-1" gives {1, 5}. A leading 0 means octal: "010" is 8,
    // and "09" gives 0 because 9 is no octal digit. An open end takes the row's bound, so "1-n"
    // with maximum 99 ends at 99, and "!5" splits 0..32767 into {0, 4} and {6, 32767}.
    const std::vector<Case> cases = {
        {"", 0, kMax64, {}},
        {"1,2,3", 0, kMax64, {{1, 1}, {2, 2}, {3, 3}}},
        {"1-2;5", 0, kMax64, {{1, 2}, {5, 5}}},
        {"5-1", 0, kMax64, {{1, 5}}},
        {"9..13", 0, kMax64, {{9, 13}}},
        {"1-n", 0, 99, {{1, 99}}},
        {"1..N", 0, 99, {{1, 99}}},
        {"1...*", 0, 99, {{1, 99}}},
        {"1.", 0, kMax64, {{1, 1}}},
        {"==5", 0, kMax64, {{5, 5}}},
        {"<10", 0, 32767, {{0, 9}}},
        {"<=20", 1, 32767, {{1, 20}}},
        {"<=0", 1, 32767, {{1, 0}}},  // empty range kept
        {">50", 0, 32767, {{51, 32767}}},
        {">=40", 0, 32767, {{40, 32767}}},
        {"!5", 0, 32767, {{0, 4}, {6, 32767}}},
        {"*", 1, 32767, {{1, 32767}}},
        {"010", 0, kMax64, {{8, 8}}},
        {"09", 0, kMax64, {{0, 0}}},
        {"2147483647", 0, kMax64, {{2147483647, 2147483647}}},
    };
    for (const Case& c : cases) {
        CNumericSuffixExpression e;
        // Both outputs start with leftover values, so the checks below show that a successful
        // Parse resets them.
        std::size_t offset = 99;
        std::string error = "stale";
        EXPECT_TRUE(e.Parse(c.text, offset, error, c.minimum, c.maximum)) << c.text << ": " << error;
        EXPECT_EQ(offset, 0u) << c.text;
        EXPECT_EQ(error, "") << c.text;
        EXPECT_EQ(Ranges(e), c.ranges) << c.text;
    }
}

TEST(NumericSuffixExpression, FailuresGiveMessageAndOffset)
{
    struct Case {
        const char* text;
        const char* message;
        std::size_t offset;
    };
    // Offsets count from 0. In "1.5" the dot at 1 may still begin a range, as "1..5" would, so the
    // 5 at 2 is what fails. A text that ends too early reports its length, as "1," does with 2. A
    // number that is too large reports the place behind its last digit: "2147483648" has ten
    // digits and gives 10.
    const Case cases[] = {
        {"1.5", "invalid seperator character", 2},
        {"1,", "unexpected end of expression", 2},
        {"1-", "unexpected end of expression", 2},
        {"-3", "missing numeric digit", 0},
        {" 1", "invalid character in numeric expression", 0},
        {"1, 2", "missing numeric digit", 2},
        {"=5", "unexpected character", 1},
        {"=", "missing equal character", 1},
        {"<5;7", "unexpected character in numeric expression", 2},
        {"1....5", "unexpected character", 4},
        {"1-x", "unexpected character", 2},
        {"<", "missing numeric digit", 1},
        {"2147483648", "numeric conversion error", 10},
        {"99999999999999999999999", "numeric conversion error", 23},
    };
    for (const Case& c : cases) {
        CNumericSuffixExpression e;
        std::size_t offset = 0;
        std::string error;
        EXPECT_FALSE(e.Parse(c.text, offset, error, 0, 32767)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
        // No partial result survives a failure, although "1," had already read a valid 1. The
        // bounds are taken over all the same.
        EXPECT_TRUE(e.GetRanges().empty()) << c.text;
        EXPECT_EQ(e.GetMaximum(), 32767u) << c.text;
    }
}

TEST(NumericSuffixExpression, ContainsAtTheBounds)
{
    CNumericSuffixExpression e;
    std::size_t offset = 0;
    std::string error;
    ASSERT_TRUE(e.Parse("!5", offset, error, 0, 32767));
    EXPECT_TRUE(e.Contains(0));
    EXPECT_TRUE(e.Contains(4));
    EXPECT_FALSE(e.Contains(5));
    EXPECT_TRUE(e.Contains(6));
    EXPECT_TRUE(e.Contains(32767));
    // 32768 is one above the maximum given to Parse, where the range {6, 32767} ends.
    EXPECT_FALSE(e.Contains(32768));
    // If the ranges of "!5" outlived this second Parse, 1 would still be found in {0, 4}.
    ASSERT_TRUE(e.Parse("", offset, error, 0, 32767));
    EXPECT_FALSE(e.Contains(1));  // an empty expression admits nothing
}

// "<0" and "!0" must not wrap below 0 into the whole value range.
TEST(NumericSuffixExpression, OpenFormsAtZeroDoNotWrapAround)
{
    CNumericSuffixExpression e;
    std::size_t offset = 0;
    std::string error;
    // In uint64_t, 0 - 1 is 18446744073709551615, so a range that ended there would admit all four
    // probes.
    ASSERT_TRUE(e.Parse("<0", offset, error, 0, 32767));
    for (uint64_t v : {uint64_t{0}, uint64_t{1}, uint64_t{32767}, kMax64})
        EXPECT_FALSE(e.Contains(v)) << v;
    // Here only the part below the excluded value can wrap. The part above it, 1 to 32767, has to
    // remain.
    ASSERT_TRUE(e.Parse("!0", offset, error, 0, 32767));
    EXPECT_FALSE(e.Contains(0));
    EXPECT_TRUE(e.Contains(1));
    EXPECT_TRUE(e.Contains(32767));
    EXPECT_FALSE(e.Contains(kMax64));
}

TEST(NumericSuffixExpression, SpanTexts)
{
    struct Case {
        const char* text;
        uint64_t minimum;
        const char* span;
    };
    // A span runs from the lowest to the highest value and hides gaps, so "1-2;5" becomes {1..5}.
    // A single value stands without dots. An upper end that reaches the maximum, 32767 in each
    // row, is written as *, and an empty expression shows kMax64.
    const Case cases[] = {
        {"1-2;5", 0, "{1..5}"}, {"5", 0, "{5}"},    {">5", 0, "{6..*}"},  {"<=20", 1, "{1..20}"},
        {"*", 1, "{1..*}"},     {"*", 0, "{0..*}"}, {"<10", 0, "{0..9}"}, {"", 0, "{18446744073709551615}"},
    };
    for (const Case& c : cases) {
        CNumericSuffixExpression e;
        std::size_t offset = 0;
        std::string error;
        ASSERT_TRUE(e.Parse(c.text, offset, error, c.minimum, 32767)) << c.text;
        // The old text must disappear: GetSpanText replaces the content of the string.
        String out("old");
        e.GetSpanText(out);
        EXPECT_EQ(out, c.span) << c.text;
    }
    // AppendSuffixSpan keeps what the string holds, whereas FormatSuffixSpan further down replaces
    // it.
    String out("x:");
    CNumericSuffixExpression::AppendSuffixSpan(out, "1-4", 0);
    EXPECT_EQ(out, "x:{1..4}");
    // A text that cannot be parsed still adds a span, {1}.
    CNumericSuffixExpression::AppendSuffixSpan(out, "bad", 0);
    EXPECT_EQ(out, "x:{1..4}{1}");
    // Called without a minimum, FormatSuffixSpan lets "*" begin at 1.
    CNumericSuffixExpression::FormatSuffixSpan(out, "*");
    EXPECT_EQ(out, "{1..*}");
    // A null text gives the same span as an empty one.
    CNumericSuffixExpression::FormatSuffixSpan(out, nullptr);
    EXPECT_EQ(out, "{18446744073709551615}");
}

TEST(NumericSuffixExpression, ExpressionTextsRoundTrip)
{
    struct Case {
        const char* text;
        uint64_t minimum;
        const char* expression;
    };
    // The text is rebuilt from the ranges and bounds, so it may differ from what was typed. ">=40"
    // is held as {40, 32767} and comes back as ">39", and "<=20" with minimum 1 is held as {1, 20}
    // and comes back as "<21".
    const Case cases[] = {
        {"<10", 0, "<10"},    {"!5", 0, "!5"},       {">50", 0, ">50"},  {"1-2;5", 0, "1-2;5"}, {"*", 0, "*"},
        {"9..13", 0, "9-13"}, {"1,2,3", 0, "1;2;3"}, {">=40", 0, ">39"}, {"<=20", 1, "<21"},    {"!0", 0, ">0"},
    };
    for (const Case& c : cases) {
        CNumericSuffixExpression e;
        std::size_t offset = 0;
        std::string error;
        ASSERT_TRUE(e.Parse(c.text, offset, error, c.minimum, 32767)) << c.text;
        String out;
        e.GetExpressionText(out);
        EXPECT_EQ(out, c.expression) << c.text;
    }
}

TEST(NumericSuffixExpression, NormalizeIntersectsAndCopies)
{
    CNumericSuffixExpression e;
    std::size_t offset = 0;
    std::string error;
    // 1-3, 4 and 5-9 touch without overlapping and 8-12 overlaps the last of them, so all four
    // become one range.
    ASSERT_TRUE(e.Parse("5-9;1-3;4;8-12", offset, error, 0, kMax64));
    e.Normalize();
    EXPECT_EQ(Ranges(e), (std::vector<Range>{{1, 12}}));
    // The first range ends at kMax64, where end plus one is 0, yet 5 must still be recognised as
    // lying inside it.
    ASSERT_TRUE(e.Parse("1-n;5", offset, error, 0, kMax64));  // merging at the top must not wrap
    e.Normalize();
    EXPECT_EQ(Ranges(e), (std::vector<Range>{{1, kMax64}}));
    // The missing 2 keeps these apart: only ranges without a gap are joined.
    ASSERT_TRUE(e.Parse("1;3", offset, error, 0, kMax64));
    e.Normalize();
    EXPECT_EQ(Ranges(e), (std::vector<Range>{{1, 1}, {3, 3}}));

    CNumericSuffixExpression other;
    ASSERT_TRUE(other.Parse("2", offset, error, 0, kMax64));
    EXPECT_FALSE(e.Intersects(other));
    ASSERT_TRUE(other.Parse("2-3", offset, error, 0, kMax64));
    EXPECT_TRUE(e.Intersects(other));

    CNumericSuffixExpression copy(e);
    // An assignment that emptied its target before copying would lose the ranges here.
    copy = copy;
    EXPECT_EQ(Ranges(copy), Ranges(e));
    // Clear also puts the bounds back to 0 and kMax64. The original keeps its two ranges, so the
    // copy has its own.
    copy.Clear();
    EXPECT_TRUE(copy.GetRanges().empty());
    EXPECT_EQ(copy.GetMinimum(), 0u);
    EXPECT_EQ(copy.GetMaximum(), kMax64);
    EXPECT_EQ(Ranges(e).size(), 2u);
}

TEST(NumericSuffixExpression, GrammarAndExampleTexts)
{
    const std::string grammar = CNumericSuffixExpression::GetGrammarText();
    const std::string examples = CNumericSuffixExpression::GetExampleText();
    // Only the line counts and one end of each text are pinned, so wording in between can change
    // without touching this test.
    EXPECT_EQ(std::count(grammar.begin(), grammar.end(), '\n'), 6);
    EXPECT_EQ(std::count(examples.begin(), examples.end(), '\n'), 10);
    EXPECT_EQ(grammar.substr(0, 20), "NumericExpression = ");
    EXPECT_EQ(examples.substr(examples.size() - 4), "alue");
}
