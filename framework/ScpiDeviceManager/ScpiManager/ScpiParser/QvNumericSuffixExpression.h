#pragma once
// Allowed-suffix expression of a header node ("1-4", "<=20", "1..n", "!5", "*"):
// parsed into closed ranges of unsigned 64-bit values, tested for a value,
// and written back as text for the header listings.

#include "QvStringEx.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <utility>

namespace QvOrvane {

class CNumericSuffixExpression {
public:
    using Range = std::pair<uint64_t, uint64_t>;  // (first, last); first > last holds no value
    using String = QvUtilityLib::CQvStringEx<64>;

    static constexpr uint64_t kNoMaximum = UINT64_MAX;

    CNumericSuffixExpression() = default;
    CNumericSuffixExpression(const CNumericSuffixExpression&) = default;
    CNumericSuffixExpression& operator=(const CNumericSuffixExpression&) = default;
    virtual ~CNumericSuffixExpression() = default;

    // Parses text (null counts as empty) with the bounds that the open forms
    // stand for. On failure the ranges are empty, errorOffset is the index at
    // which parsing stopped and errorText the message.
    bool Parse(const char* text, std::size_t& errorOffset, std::string& errorText, uint64_t minimum, uint64_t maximum);

    bool Contains(uint64_t value) const;
    bool Intersects(const CNumericSuffixExpression& other) const;
    void Clear();
    // Sorts the ranges and merges overlapping and adjacent ones.
    void Normalize();

    // "{low}" or "{low..high}" with "*" for a high end at the maximum.
    void GetSpanText(String& out) const;
    void AppendSpanText(String& out) const;
    // The ranges written back as an expression (";"-separated).
    void GetExpressionText(String& out) const;

    static const char* GetGrammarText();
    static const char* GetExampleText();
    // Span text of text parsed with minimum 1 and maximum 32767, "{1}" when it does not parse.
    static void FormatSuffixSpan(String& out, const char* text);
    // Appends the span text of text parsed with the minimum and maximum 32767, or "{1}".
    static void AppendSuffixSpan(String& out, const char* text, uint64_t minimum);

    const std::list<Range>& GetRanges() const noexcept { return m_Ranges; }
    uint64_t GetMinimum() const noexcept { return m_Minimum; }
    uint64_t GetMaximum() const noexcept { return m_Maximum; }

private:
    class CParser;

    std::list<Range> m_Ranges;
    uint64_t m_Minimum = 0;
    uint64_t m_Maximum = kNoMaximum;
};

}  // namespace QvOrvane
