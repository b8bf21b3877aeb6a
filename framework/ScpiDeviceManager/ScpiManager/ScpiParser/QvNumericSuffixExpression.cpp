#include "QvNumericSuffixExpression.h"

#include <algorithm>
#include <cstring>

namespace QvOrvane {

// Recursive descent over the text; every rule advances one position and a
// failing rule leaves its message in the error text.
class CNumericSuffixExpression::CParser {
public:
    CParser(CNumericSuffixExpression& target, const char* text, std::string& error)
        : m_Target(target), m_pStart(text), m_p(text), m_pEnd(text + std::strlen(text)), m_Error(error)
    {
    }

    bool Expression()
    {
        if (AtEnd())
            return true;
        const char c = *m_p;
        if (std::strchr("!*<=>", c) != nullptr) {
            if (!Operator())
                return false;
            if (!AtEnd())
                return Fail("unexpected character in numeric expression");
            return true;
        }
        if (c != '-' && !IsDigit(c))
            return Fail("invalid character in numeric expression");
        return List();
    }

    std::size_t Offset() const { return static_cast<std::size_t>(m_p - m_pStart); }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    bool AtEnd() const { return m_p >= m_pEnd; }
    bool Fail(const char* message)
    {
        m_Error.assign(message);
        return false;
    }
    void Append(uint64_t first, uint64_t last) { m_Target.m_Ranges.emplace_back(first, last); }

    bool Operator()
    {
        const uint64_t minimum = m_Target.m_Minimum;
        const uint64_t maximum = m_Target.m_Maximum;
        const char op = *m_p++;
        uint64_t n = 0;
        switch (op) {
        case '*': Append(minimum, maximum); return true;
        case '!':
            if (!Number(n))
                return false;
            // "!0" leaves no value below 0: only the upper range remains.
            if (n != 0)
                Append(minimum, n - 1);
            Append(n + 1, maximum);
            return true;
        case '<':
        case '>': {
            uint64_t e = 1;
            if (!AtEnd() && *m_p == '=') {
                ++m_p;
                e = 0;
            }
            if (!Number(n))
                return false;
            if (op == '>')
                Append(n + e, maximum);
            else if (n >= e)  // "<0" holds no value at all
                Append(minimum, n - e);
            return true;
        }
        default:  // '='
            if (AtEnd())
                return Fail("missing equal character");
            if (*m_p != '=')
                return Fail("unexpected character");
            ++m_p;
            if (!Number(n))
                return false;
            Append(n, n);
            return true;
        }
    }

    // A decimal digit run, read as an integer constant: a leading 0 selects
    // base 8 and the conversion stops at the first digit outside the base.
    bool Number(uint64_t& value)
    {
        if (AtEnd())
            return Fail("missing numeric digit");
        const char* run = m_p;
        while (!AtEnd() && IsDigit(*m_p))
            ++m_p;
        if (m_p == run)
            return Fail("missing numeric digit");
        const unsigned base = *run == '0' ? 8 : 10;
        uint64_t v = 0;
        for (const char* q = run; q < m_p; ++q) {
            const unsigned digit = static_cast<unsigned>(*q - '0');
            if (digit >= base)
                break;
            v = v * base + digit;
            if (v > 0x7FFFFFFFu)
                return Fail("numeric conversion error");
        }
        value = v;
        return true;
    }

    bool List()
    {
        if (AtEnd())
            return Fail("unexpected end of expression");
        if (!Element())
            return false;
        while (!AtEnd()) {
            if (*m_p != ';' && *m_p != ',')
                return Fail("invalid seperator character");
            ++m_p;
            if (!Element())
                return false;
        }
        return true;
    }

    bool Element()
    {
        if (AtEnd())
            return Fail("unexpected end of expression");
        uint64_t lo = 0;
        if (!Number(lo))
            return false;
        bool range = false;
        if (!AtEnd() && *m_p == '-') {
            ++m_p;
            range = true;
        } else if (!AtEnd() && *m_p == '.') {
            ++m_p;
            if (!AtEnd() && *m_p == '.') {
                ++m_p;
                if (!AtEnd() && *m_p == '.')
                    ++m_p;
                range = true;
            }
        }
        if (!range) {
            Append(lo, lo);
            return true;
        }
        uint64_t hi = 0;
        if (!Number(hi)) {
            if (AtEnd())
                return Fail("unexpected end of expression");
            if (*m_p != '*' && *m_p != 'n' && *m_p != 'N')
                return Fail("unexpected character");
            ++m_p;
            hi = m_Target.m_Maximum;
        }
        if (lo <= hi)
            Append(lo, hi);
        else
            Append(hi, lo);
        return true;
    }

    CNumericSuffixExpression& m_Target;
    const char* m_pStart;
    const char* m_p;
    const char* m_pEnd;
    std::string& m_Error;
};

bool CNumericSuffixExpression::Parse(const char* text, std::size_t& errorOffset, std::string& errorText,
                                     uint64_t minimum, uint64_t maximum)
{
    m_Minimum = minimum;
    m_Maximum = maximum;
    m_Ranges.clear();
    CParser parser(*this, text != nullptr ? text : "", errorText);
    if (parser.Expression()) {
        errorOffset = 0;
        errorText.clear();
        return true;
    }
    m_Ranges.clear();
    errorOffset = parser.Offset();
    return false;
}

bool CNumericSuffixExpression::Contains(uint64_t value) const
{
    for (const Range& r : m_Ranges)
        if (r.first <= value && value <= r.second)
            return true;
    return false;
}

bool CNumericSuffixExpression::Intersects(const CNumericSuffixExpression& other) const
{
    for (const Range& a : m_Ranges)
        for (const Range& c : other.m_Ranges)
            if (a.second >= c.first && a.first <= c.second)
                return true;
    return false;
}

void CNumericSuffixExpression::Clear()
{
    m_Ranges.clear();
    m_Minimum = 0;
    m_Maximum = kNoMaximum;
}

void CNumericSuffixExpression::Normalize()
{
    if (m_Ranges.size() < 2)
        return;
    m_Ranges.sort();
    auto current = m_Ranges.begin();
    for (auto next = std::next(current); next != m_Ranges.end();) {
        const bool touches = current->second == kNoMaximum || next->first <= current->second + 1;
        if (touches) {
            current->second = std::max(current->second, next->second);
            next = m_Ranges.erase(next);
        } else {
            current = next++;
        }
    }
}

void CNumericSuffixExpression::GetSpanText(String& out) const
{
    out.Clear();
    AppendSpanText(out);
}

void CNumericSuffixExpression::AppendSpanText(String& out) const
{
    uint64_t low = kNoMaximum;
    uint64_t high = 0;
    for (const Range& r : m_Ranges) {
        low = std::min(low, r.first);
        high = std::max(high, r.second);
    }
    low = std::max(low, m_Minimum);
    high = std::min(high, m_Maximum);
    out.Append('{');
    out.AppendUInt64(low);
    if (high > low) {
        out.Append("..");
        if (high >= m_Maximum)
            out.Append('*');
        else
            out.AppendUInt64(high);
    }
    out.Append('}');
}

void CNumericSuffixExpression::GetExpressionText(String& out) const
{
    out.Clear();
    for (auto it = m_Ranges.begin(); it != m_Ranges.end(); ++it) {
        if (it != m_Ranges.begin())
            out.Append(';');
        const uint64_t first = it->first;
        const uint64_t last = it->second;
        if (first > m_Minimum && last == m_Maximum) {
            out.Append('>');
            out.AppendUInt64(first - 1);
        } else if (first > m_Minimum) {
            out.AppendUInt64(first);
            if (last != first) {
                out.Append('-');
                out.AppendUInt64(last);
            }
        } else if (last >= m_Maximum) {
            out.Append('*');
        } else if (auto next = std::next(it);
                   next != m_Ranges.end() && next->first == last + 2 && next->second == m_Maximum) {
            out.Append('!');
            out.AppendUInt64(last + 1);
            it = next;
        } else {
            out.Append('<');
            out.AppendUInt64(last + 1);
        }
    }
}

const char* CNumericSuffixExpression::GetGrammarText()
{
    return "NumericExpression = ( Operator Number ) | List | '*';\n"
           "Number            = [ '-' ] Digit { Digit } ;\n"
           "List              = ListElement { ( ';' | ',' ) ListElement } ;\n"
           "ListElement       = Number | Range ;\n"
           "Range             = Number ( '-' | '..' | '...' ) ( Number | Infinity ) ;\n"
           "Operator          = '<' | '<=' | '==' | '>=' | '>' | '!' ;\n"
           "Infinity          = 'n' | 'N' | '*';";
}

const char* CNumericSuffixExpression::GetExampleText()
{
    return "1,2,3   valid are 1, 2 or 3\n"
           "1-4     valid are 1, 2, 3 or 4\n"
           "1-2;5   valid are 1, 2 or 5\n"
           "<10     less than 10\n"
           "<=20    less or equal 20\n"
           ">=40    greater or equal 40\n"
           ">50     greater 50\n"
           "9..13   valid are 9 to 13\n"
           "!5      invalid is five\n"
           "*       all values accepted\n"
           "1..n    any positive value";
}

void CNumericSuffixExpression::FormatSuffixSpan(String& out, const char* text)
{
    out.Clear();
    AppendSuffixSpan(out, text, 1);
}

void CNumericSuffixExpression::AppendSuffixSpan(String& out, const char* text, uint64_t minimum)
{
    CNumericSuffixExpression expression;
    std::size_t offset = 0;
    std::string error;
    if (expression.Parse(text, offset, error, minimum, 32767))
        expression.AppendSpanText(out);
    else
        out.Append("{1}");
}

}  // namespace QvOrvane
