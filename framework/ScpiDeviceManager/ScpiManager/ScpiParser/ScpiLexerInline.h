#pragma once
// The lexer's hot path: the token scanners that most tokens take, inline so
// that the parser's token loop reads a token without a call. Included by the
// lexer and by the token loop only.

#include <cstdint>

#include "QvShortBytes.h"
#include "ScpiLexer.h"
#include "ScpiLexerTables.h"

namespace QvOrvane {

namespace ScpiLexerDetail {

constexpr int kEnd = -1;    // Peek: the message has ended
constexpr int kAbort = -2;  // Peek: the input buffer broke the read off

inline uint8_t ClassOf(int ch)
{
    return ScpiLexerTables::g_aucCharClass[static_cast<uint8_t>(ch)];
}

inline bool IsNameClass(uint8_t cls)
{
    return cls == ScpiLexerTables::kClassLetter || cls == ScpiLexerTables::kClassE;
}

// A letter or a digit: the bytes of a header name after its first letter.
inline bool IsNameOrDigitClass(uint8_t cls)
{
    constexpr uint32_t kMask =
        (1u << ScpiLexerTables::kClassLetter) | (1u << ScpiLexerTables::kClassE) | (1u << ScpiLexerTables::kClassDigit);
    return ((kMask >> cls) & 1u) != 0;
}

// '+', '-', '.' or '/': a byte that carries a mnemonic on as a unit suffix.
inline bool IsSuffixContinuationClass(uint8_t cls)
{
    constexpr uint32_t kMask = (1u << ScpiLexerTables::kClassPlus) | (1u << ScpiLexerTables::kClassMinus) |
                               (1u << ScpiLexerTables::kClassPoint) | (1u << ScpiLexerTables::kClassSlash);
    return ((kMask >> cls) & 1u) != 0;
}

// The end of the run of letters and digits that begins at p, before end:
// four bytes a step while four remain, each tested once.
[[gnu::always_inline]] inline const char* NameRunEnd(const char* p, const char* end)
{
    while (end - p >= 4) {
        if (!IsNameOrDigitClass(ClassOf(p[0]))) {
            return p;
        }
        if (!IsNameOrDigitClass(ClassOf(p[1]))) {
            return p + 1;
        }
        if (!IsNameOrDigitClass(ClassOf(p[2]))) {
            return p + 2;
        }
        if (!IsNameOrDigitClass(ClassOf(p[3]))) {
            return p + 3;
        }
        p += 4;
    }
    while (p != end && IsNameOrDigitClass(ClassOf(*p))) {
        ++p;
    }
    return p;
}

}  // namespace ScpiLexerDetail

// The two files that include this one read the classes and tokens unqualified.
using namespace ScpiLexerDetail;
using namespace ScpiLexerTables;
using namespace ScpiToken;

// The scanners read through a cursor over the fetched chunk and take the
// bytes it has passed into the members when a token is ready, or before a
// fetch (Commit): the unit text, unget count and read position then move as
// if each byte had been read alone, and a byte looked at but left to the next
// token counts as read and stepped back over. The bytes passed but not yet
// taken begin at m_pChunk. The scanners take the cursor by value, so that it
// stays in registers.
struct CScpiLexer::SCursor {
    const char* p;    // next byte to look at
    const char* end;  // end of the bytes the cursor may look at without a fetch
};

// Numbers: digits, a sign, a point and the digits after it.
enum class CScpiLexer::ENumber : uint8_t {
    Integer,          // digits
    Fraction,         // digits after the point
    AfterPlus,        // '+', a digit or '.' must follow
    AfterPoint,       // a leading '.', a digit must follow
    NegativeInteger,  // '-' and digits
    NegativeFraction,
    AfterMinus,
    AfterMinusPoint,
};

// Unit suffixes such as "M/S2" or "DBM-1".
enum class CScpiLexer::ESuffix : uint8_t {
    AfterSeparator,  // '.' or '/', a letter must follow
    Letters,
    Sign,  // '+' or '-', a digit must follow
    Digits,
};

// Parenthesised expressions; quotes and "#<n><length>" blocks inside are opaque.
enum class CScpiLexer::EExpression : uint8_t {
    Body,
    DoubleQuoted,
    AfterDoubleQuote,  // a quote here opens the string again; '#' and the other quote are plain
    SingleQuoted,
    AfterSingleQuote,
    Hash,         // '#' in the body: a digit opens a block
    BlockLength,  // the length digits of a block
    BlockBytes,
};

// Inlined into Commit, which every token ends with. The bytes reach the unit
// text later (KeepUnitText).
[[gnu::always_inline]] inline void CScpiLexer::TakeRun(const char* begin, const char* next)
{
    const uint64_t taken = static_cast<uint64_t>(next - begin);
    m_udwUnitTextCount += taken;
    m_pChunk = next;
    m_udwUngetCount += taken;
}

[[gnu::always_inline]] inline void CScpiLexer::Commit(const SCursor& c)
{
    if (c.p != m_pChunk) {
        TakeRun(m_pChunk, c.p);
        SetCurrentChar(static_cast<uint8_t>(c.p[-1]));
    }
}

[[gnu::always_inline]] inline int CScpiLexer::Peek(SCursor& c)
{
    if (c.p != c.end) {
        return static_cast<uint8_t>(*c.p);
    }
    const int ch = Refill(c.p);
    if (ch >= 0) {
        c = {m_pChunk, m_pChunkEnd};
    }
    return ch;
}

[[gnu::always_inline]] inline int32_t CScpiLexer::Ready(const SCursor& c, bool bPeeked)
{
    if (!bPeeked) {
        Commit(c);
        return kTokenReady;
    }
    if (c.p != m_pChunk) {
        TakeRun(m_pChunk, c.p);
    }
    SetCurrentChar(static_cast<uint8_t>(*c.p));
    m_iInputState = 0;
    return kTokenReady;
}

// Any byte but white space, ';' and LF belongs to the unit's header or data:
// it is passed.
[[gnu::always_inline]] inline void CScpiLexer::EnterUnitBody(SCursor& c)
{
    if (m_ePosition == EPosition::UnitStart) {
        m_ePosition = EPosition::Header;
    }
    ++c.p;
}

// Between tokens: the byte ch at the cursor chooses the token, through one
// switch on its class. The scanners of the common tokens are inlined into it,
// and it into GetNextToken.
[[gnu::always_inline]] inline int32_t CScpiLexer::LexToken(SCursor c, int ch)
{
    for (;;) {
        if (ch < 0) {
            return ch == kAbort ? kInputAborted : EndMessage(c, false);
        }
        const uint8_t cls = ClassOf(ch);
        switch (cls) {
        case kClassWhite:
            // White space after the first header byte leads into data.
            if (m_ePosition == EPosition::Header) {
                m_ePosition = EPosition::Data;
            }
            do {
                ++c.p;
                ch = Peek(c);
            } while (ch >= 0 && ClassOf(ch) == kClassWhite);
            if (ch >= 0) {
                switch (ClassOf(ch)) {
                case kClassSemicolon: return EndUnit(c);
                case kClassLf: return EndMessage(c, true);
                case kClassComma:
                    ++c.p;
                    m_udwTokenClass = DATA;
                    return LexDataSeparator(c);
                default:
                    // A header separator where one is expected; elsewhere the
                    // byte begins a token of its own.
                    if (ExpectsToken(HDR)) {
                        m_udwTokenClass = HDR;
                        return Ready(c, true);
                    }
                    break;
                }
            }
            continue;
        case kClassSemicolon: return EndUnit(c);
        case kClassLf: return EndMessage(c, true);
        case kClassLetter:
            EnterUnitBody(c);
            m_udwTokenClass = MNEM;
            m_pTokenStart = c.p - 1;
            return LexHeaderName(c, true);
        case kClassE:
            EnterUnitBody(c);
            if (ExpectsToken(EXP)) {
                return LexExponent(c);
            }
            m_udwTokenClass = MNEM;
            m_pTokenStart = c.p - 1;
            return LexHeaderName(c, true);
        case kClassStar:
        case kClassColon: {
            EnterUnitBody(c);
            // A common command or a compound level: a letter must follow.
            m_udwTokenClass = cls == kClassStar ? CCMD : COMP;
            m_pTokenStart = c.p;
            m_udwTokenLength = 0;
            const int next = Peek(c);
            if (next >= 0 && IsNameClass(ClassOf(next))) {
                ++c.p;
                return LexHeaderName(c, false);
            }
            if (next == kAbort) {
                return kInputAborted;
            }
            if (next == kEnd) {
                m_udwTokenClass = SYNERR;
                return Ready(c, false);
            }
            return ErrorOrPercent(c, next, true);
        }
        case kClassQuestion:
            EnterUnitBody(c);
            m_udwTokenClass = QMARK;
            return Ready(c, false);
        case kClassSlash:
            EnterUnitBody(c);
            m_udwTokenClass = SUFF;
            m_pTokenStart = c.p - 1;
            return LexSuffix(c, ESuffix::AfterSeparator, 1);
        case kClassComma:
            EnterUnitBody(c);
            m_udwTokenClass = DATA;
            return LexDataSeparator(c);
        case kClassHash: EnterUnitBody(c); return LexHash(c);
        case kClassPlus:
            EnterUnitBody(c);
            m_udwTokenClass = ARG_PINT;
            m_pTokenStart = c.p;
            m_udwTokenLength = 0;
            return LexNumber(c, ENumber::AfterPlus);
        case kClassDigit: EnterUnitBody(c); return LexNumberFromByte(c, ARG_PINT, ENumber::Integer);
        case kClassPoint: EnterUnitBody(c); return LexNumberFromByte(c, ARG_PFLOAT_S, ENumber::AfterPoint);
        case kClassMinus: EnterUnitBody(c); return LexNumberFromByte(c, ARG_NINT, ENumber::AfterMinus);
        case kClassDoubleQuote:
        case kClassSingleQuote:
            EnterUnitBody(c);
            if (m_ePosition != EPosition::Data) {
                // A quote outside data is an invalid character, which
                // opens nothing.
                m_udwTokenClass = SYNERR;
                return SkipUnit(c);
            }
            return LexString(c, static_cast<char>(ch));
        case kClassOpen: EnterUnitBody(c); return LexExpression(c);
        default:
            // Other bytes and ')'.
            EnterUnitBody(c);
            --c.p;
            return ErrorOrPercent(c, ch, true);
        }
    }
}

inline void CScpiLexer::SetSuffixLength()
{
    if (m_pSuffixStart != nullptr) {
        m_udwSuffixLength = static_cast<uint64_t>(m_pTokenStart + m_udwTokenLength - m_pSuffixStart);
    }
}

[[gnu::always_inline]] inline int32_t CScpiLexer::LexNumberFromByte(SCursor c, uint32_t tokenClass, ENumber state)
{
    m_udwTokenClass = tokenClass;
    m_pTokenStart = c.p - 1;
    m_udwTokenLength = 1;
    return LexNumber(c, state);
}

[[gnu::always_inline]] inline int32_t CScpiLexer::EndUnit(SCursor c)
{
    ++c.p;
    Commit(c);
    m_udwTokenClass = UNIT;
    // The separator is no part of the unit.
    KeepUnitText();
    if (m_udwUnitTextCount > 0) {
        --m_udwUnitTextCount;
        m_udwUnitTextKept = m_udwUnitTextCount;
    }
    m_ePosition = EPosition::UnitStart;
    return kTokenReady;
}

[[gnu::always_inline]] inline int32_t CScpiLexer::EndMessage(SCursor c, bool bLineFeed)
{
    if (bLineFeed) {
        ++c.p;
    }
    Commit(c);
    m_udwTokenClass = MESS;
    // Nor is the line feed, where it was written.
    KeepUnitText();
    if (m_udwUnitTextCount >= 1 && m_udwUnitTextCount <= kUnitTextSize &&
        m_acUnitText[m_udwUnitTextCount - 1] == '\n') {
        --m_udwUnitTextCount;
        m_udwUnitTextKept = m_udwUnitTextCount;
    }
    m_ePosition = EPosition::UnitStart;
    return kTokenReady;
}

// Letters and digits after the first letter, taken; the trailing digits are
// the numeric suffix. A mnemonic may go on as a unit suffix at '+', '-', '.'
// or '/' where no mnemonic alone is expected.
[[gnu::always_inline]] inline int32_t CScpiLexer::LexHeaderName(SCursor c, bool bMnemonic)
{
    const char* suffix = nullptr;
    uint64_t length = 1;
    int ch = 0;
    for (;;) {
        // The run of letters and digits among the fetched bytes, then its
        // trailing digits: they begin the suffix, or go on with one.
        const char* p = NameRunEnd(c.p, c.end);
        if (p != c.p) {
            const char* digits = p;
            while (digits != c.p && ClassOf(digits[-1]) == kClassDigit) {
                --digits;
            }
            if (digits != c.p) {
                suffix = digits != p ? digits : nullptr;
            } else if (suffix == nullptr) {
                suffix = c.p;
            }
            length += static_cast<uint64_t>(p - c.p);
            c.p = p;
        }
        ch = Peek(c);
        if (ch < 0 || !IsNameOrDigitClass(ClassOf(ch))) {
            break;
        }
    }
    m_udwTokenLength = length;
    m_pSuffixStart = suffix;
    if (ch == kAbort) {
        return kInputAborted;
    }
    if (ch == kEnd) {
        SetSuffixLength();
        return Ready(c, false);
    }
    const uint8_t cls = ClassOf(ch);
    if (bMnemonic && IsSuffixContinuationClass(cls) && !(ExpectsToken(MNEM) && !ExpectsToken(SUFF))) {
        ++c.p;
        m_udwTokenClass = SUFF;
        ClearSuffix();
        return LexSuffix(c, cls == kClassPlus || cls == kClassMinus ? ESuffix::Sign : ESuffix::AfterSeparator,
                         length + 1);
    }
    SetSuffixLength();
    return Ready(c, true);
}

[[gnu::always_inline]] inline int32_t CScpiLexer::LexNumber(SCursor c, ENumber state)
{
    uint64_t length = m_udwTokenLength;
    for (;;) {
        const int ch = Peek(c);
        const uint8_t cls = ch >= 0 ? ClassOf(ch) : static_cast<uint8_t>(kClassEnd);
        if (cls == kClassDigit) {
            ++c.p;
            ++length;
            switch (state) {
            case ENumber::AfterPlus: state = ENumber::Integer; break;
            case ENumber::AfterPoint: state = ENumber::Fraction; break;
            case ENumber::AfterMinus: state = ENumber::NegativeInteger; break;
            case ENumber::AfterMinusPoint: state = ENumber::NegativeFraction; break;
            default: break;
            }
            continue;
        }
        m_udwTokenLength = length;
        if (ch == kAbort) {
            return kInputAborted;
        }
        switch (state) {
        case ENumber::Integer:
        case ENumber::NegativeInteger:
            if (cls == kClassPoint) {
                ++c.p;
                ++length;
                m_udwTokenClass = state == ENumber::Integer ? ARG_PFLOAT_S : ARG_NFLOAT_S;
                state = state == ENumber::Integer ? ENumber::Fraction : ENumber::NegativeFraction;
                continue;
            }
            if (state == ENumber::Integer && (cls == kClassPlus || cls == kClassMinus)) {
                // A trailing '+' is dropped, a trailing '-' makes the
                // integer negative; both are taken.
                ++c.p;
                if (cls == kClassMinus) {
                    m_udwTokenClass = ARG_NINT;
                }
                return Ready(c, false);
            }
            return cls == kClassEnd ? Ready(c, false) : Ready(c, true);
        case ENumber::Fraction:
            if (cls == kClassOpen || cls == kClassClose) {
                return SkipUnit(c);
            }
            return cls == kClassEnd ? Ready(c, false) : Ready(c, true);
        case ENumber::NegativeFraction: return cls == kClassEnd ? Ready(c, false) : Ready(c, true);
        case ENumber::AfterPlus:
        case ENumber::AfterMinus:
            if (cls == kClassPoint) {
                ++c.p;
                ++length;
                m_udwTokenClass = state == ENumber::AfterPlus ? ARG_PFLOAT_S : ARG_NFLOAT_S;
                state = state == ENumber::AfterPlus ? ENumber::AfterPoint : ENumber::AfterMinusPoint;
                continue;
            }
            [[fallthrough]];
        case ENumber::AfterPoint:
        case ENumber::AfterMinusPoint:
            if (cls == kClassEnd) {
                m_udwTokenClass = SYNERR;
                return Ready(c, false);
            }
            return ErrorOrPercent(c, ch, length == 0);
        }
    }
}

[[gnu::always_inline]] inline int32_t CScpiLexer::LexDataSeparator(SCursor c)
{
    // The ',' and the white space after it.
    for (;;) {
        const int ch = Peek(c);
        if (ch == kAbort) {
            return kInputAborted;
        }
        if (ch == kEnd) {
            return Ready(c, false);
        }
        if (ClassOf(ch) != kClassWhite) {
            return Ready(c, true);
        }
        if (m_ePosition == EPosition::Header) {
            m_ePosition = EPosition::Data;
        }
        ++c.p;
    }
}

// Once a unit, inlined into the token loop.
[[gnu::always_inline]] inline void CScpiLexer::SkipUnitSeparators()
{
    for (;;) {
        // The unit text holds every byte taken (ResetReadPosition made it
        // so, and the separators are no part of it).
        if (m_pChunk == m_pChunkEnd && FetchBytes() != 0) {
            break;  // the end or an abort: FetchBytes set the current character
        }
        const char* p = m_pChunk;
        const char* const end = m_pChunkEnd;
        while (p != end && (ClassOf(*p) == kClassWhite || ClassOf(*p) == kClassSemicolon)) {
            ++p;
        }
        if (p != m_pChunk) {
            m_pChunk = p;
            SetCurrentChar(static_cast<uint8_t>(p[-1]));
        }
        if (p != end) {
            // The byte that begins the unit, as if read and stepped back over.
            SetCurrentChar(static_cast<uint8_t>(*p));
            m_iInputState = 0;
            break;
        }
    }
    m_udwUngetCount = 0;
    ClearUnitText();
}

// White space, then a byte that begins no end, comma or further white space.
[[gnu::always_inline]] inline bool CScpiLexer::TakeHeaderSeparator()
{
    const char* p = m_pChunk;
    const char* const end = m_pChunkEnd;
    if (p == end || ClassOf(*p) != kClassWhite || m_iInputState != 0 || !ExpectsToken(HDR)) {
        return false;
    }
    do {
        ++p;
    } while (p != end && ClassOf(*p) == kClassWhite);
    if (p == end) {
        return false;
    }
    const uint8_t cls = ClassOf(*p);
    if (cls == kClassSemicolon || cls == kClassLf || cls == kClassComma) {
        return false;
    }
    if (m_ePosition == EPosition::Header) {
        m_ePosition = EPosition::Data;
    }
    m_udwTokenClass = HDR;
    ClearSuffix();
    TakeRun(m_pChunk, p);
    SetCurrentChar(static_cast<uint8_t>(*p));
    return true;
}

[[gnu::always_inline]] inline bool CScpiLexer::TakeUnitSeparator()
{
    const char* const p = m_pChunk;
    if (p == m_pChunkEnd || *p != ';' || m_iInputState != 0 || !ExpectsToken(UNIT)) {
        return false;
    }
    ClearSuffix();
    EndUnit(SCursor{p, m_pChunkEnd});
    return true;
}

[[gnu::always_inline]] inline int32_t CScpiLexer::NextToken()
{
    m_udwTokenClass = NONE;
    ClearSuffix();
    SCursor c{m_pChunk, m_iInputState == kInputEnded ? m_pChunk : m_pChunkEnd};
    // Peeked first: the cursor is passed as the refill left it.
    const int ch = Peek(c);
    return LexToken(c, ch);
}

}  // namespace QvOrvane
