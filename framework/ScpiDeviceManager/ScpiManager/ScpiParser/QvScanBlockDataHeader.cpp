#include "QvScanBlockDataHeader.h"

#include <limits>

namespace QvOrvane {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Adds one decimal digit; false beyond the 64-bit signed range.
bool AddDigit(int64_t& value, char digit)
{
    const int64_t d = digit - '0';
    if (value > (std::numeric_limits<int64_t>::max() - d) / 10) {
        return false;
    }
    value = value * 10 + d;
    return true;
}

int32_t ScanParenthesised(std::string_view text, int64_t* pLength)
{
    size_t i = 2;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    if (i == text.size()) {
        return QvBlockHeader_Incomplete;
    }
    if (!IsDigit(text[i])) {
        return QvBlockHeader_NotABlock;
    }
    int64_t length = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == ')') {
            *pLength = length;
            return QvBlockHeader_Complete;
        }
        if (!IsDigit(text[i]) || !AddDigit(length, text[i])) {
            return QvBlockHeader_NotABlock;
        }
    }
    return QvBlockHeader_Incomplete;
}

}  // namespace

int32_t ScanBlockDataHeader(std::string_view text, int64_t* pLength)
{
    if (text.empty()) {
        return QvBlockHeader_Incomplete;
    }
    if (text[0] != '#') {
        return QvBlockHeader_NotABlock;
    }
    if (text.size() == 1) {
        return QvBlockHeader_Incomplete;
    }
    if (text[1] == '(') {
        return ScanParenthesised(text, pLength);
    }
    if (!IsDigit(text[1])) {
        return QvBlockHeader_NotABlock;
    }
    const size_t digits = static_cast<size_t>(text[1] - '0');
    if (digits == 0) {
        *pLength = -1;
        return QvBlockHeader_Complete;
    }
    if (text.size() < digits + 2) {
        return QvBlockHeader_Incomplete;
    }
    int64_t length = 0;
    for (size_t i = 2; i < digits + 2; ++i) {
        if (!IsDigit(text[i]) || !AddDigit(length, text[i])) {
            return QvBlockHeader_NotABlock;
        }
    }
    *pLength = length;
    return QvBlockHeader_Complete;
}

}  // namespace QvOrvane
