// Non-ASCII case mapping and case-insensitive comparison of the UTF-8 string.
#include "QvStringEx.h"

#include "Platform/QvLocale.h"

namespace QvUtilityLib {
namespace StringDetail {

void MapCase(std::u16string& text, bool upper)
{
    const QvPlatform::CQvCaseLocale locale;
    for (char16_t& unit : text) {
        const wint_t mapped = upper ? locale.ToUpper(unit) : locale.ToLower(unit);
        // A unit maps to a unit; anything else keeps the unit as it is.
        if (mapped <= 0xFFFF)
            unit = static_cast<char16_t>(mapped);
    }
}

int CompareNoCaseUtf16(const char* own, size_t ownBytes, size_t ownChars, const char* other, size_t otherBytes,
                       size_t otherChars)
{
    const size_t n = otherChars < ownChars ? otherChars : ownChars;
    std::u16string a;
    std::u16string b;
    Utf8ToUtf16Bounded(a, own, n, ownBytes);
    Utf8ToUtf16Bounded(b, other, n, otherBytes);
    const QvPlatform::CQvCaseLocale locale;
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const wint_t x = locale.ToLower(a[i]);
        const wint_t y = locale.ToLower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    if (ownChars == otherChars)
        return 0;
    return ownChars > otherChars ? 1 : -1;
}

}  // namespace StringDetail
}  // namespace QvUtilityLib
