#include "LexerTestUtil.h"

namespace QvLexerTest {

std::string TokenClassName(uint32_t tokenClass)
{
    static const struct {
        uint32_t value;
        const char* name;
    } names[] = {
        {T::CCMD, "CCMD"},
        {T::MNEM, "MNEM"},
        {T::COMP, "COMP"},
        {T::QMARK, "QMARK"},
        {T::HDR, "HDR"},
        {T::UNIT, "UNIT"},
        {T::MESS, "MESS"},
        {T::ARG_PINT, "ARG_PINT"},
        {T::ARG_NINT, "ARG_NINT"},
        {T::ARG_PFLOAT_S, "ARG_PFLOAT_S"},
        {T::ARG_NFLOAT_S, "ARG_NFLOAT_S"},
        {T::ARG_IBLOCK, "ARG_IBLOCK"},
        {T::ARG_DBLOCK, "ARG_DBLOCK"},
        {T::ARG_HEX, "ARG_HEX"},
        {T::ARG_BIN, "ARG_BIN"},
        {T::ARG_OCT, "ARG_OCT"},
        {T::ARG_STRG, "ARG_STRG"},
        {T::ARG_EXPR, "ARG_EXPR"},
        {T::EXP, "EXP"},
        {T::SUFF, "SUFF"},
        {T::DATA, "DATA"},
        {T::SYNERR, "SYNERR"},
    };
    if (tokenClass == 0) {
        return "none";
    }
    for (const auto& entry : names) {
        if (entry.value == tokenClass) {
            return entry.name;
        }
    }
    return "0x" + std::to_string(tokenClass);
}

std::ostream& operator<<(std::ostream& os, const Token& token)
{
    os << "{" << token.result << ", " << TokenClassName(token.tokenClass) << ", '" << token.text << "'}";
    return os;
}

}  // namespace QvLexerTest
