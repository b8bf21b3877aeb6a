#include "ScpiLexer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "QvScpiErrorDetail.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"
#include "ScpiLexerTables.h"

namespace QvOrvane {

using namespace ScpiLexerTables;

namespace {

// Input-buffer results that abort a read: the manager is stopping, the
// connection was closed, device clear or abort.
bool IsInputAbort(int32_t result)
{
    return result == QvScpiInput_Stopping || result == QvScpiInput_Closed || result == QvScpiInput_DeviceClear;
}

constexpr uint64_t kMaxBlockLengthBeforeDigit = std::numeric_limits<uint64_t>::max() / 10;

uint8_t ClassAt(const char* at)
{
    return g_aucCharClass[static_cast<uint8_t>(*at)];
}

// The first byte from p on that is not of the class cls, or end.
const char* SkipClass(const char* p, const char* end, uint8_t cls)
{
    while (p != end && ClassAt(p) == cls) {
        ++p;
    }
    return p;
}

// Every byte in 1..0x7F, tested a word at a time.
bool IsAsciiWithoutNul(const char* text, size_t length)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text + i, sizeof word);
        // A byte with its high bit set, or a zero byte.
        if (((word | ((word - kOnes) & ~word)) & kHighBits) != 0) {
            return false;
        }
    }
    for (; i < length; ++i) {
        if (static_cast<uint8_t>(text[i]) - 1u >= 0x7Fu) {
            return false;
        }
    }
    return true;
}

// Letters, and digits that make the suffix of the mnemonic, from p on (the
// lexer's states 3 and 24, or 2 and 25): false at the end of the chunk.
bool ScanMnemonic(const char*& p, const char* end, const char*& suffix)
{
    for (; p != end; ++p) {
        const uint8_t cls = ClassAt(p);
        if (cls == kClassLetter || cls == kClassE) {
            suffix = nullptr;
        } else if (cls == kClassDigit) {
            if (suffix == nullptr) {
                suffix = p;
            }
        } else {
            return true;
        }
    }
    return false;
}

// A token of the kinds that may also follow white space read again, from its
// first byte at start in state 0.
[[gnu::always_inline]] inline bool ScanTokenFrom(const char* start, const char* end, uint32_t expected,
                                                 SChunkToken& token)
{
    uint8_t cls = ClassAt(start);
    if (cls == kClassE && (expected & ScpiToken::EXP) != 0) {
        // State 9, and 10 after a sign, then the exponent digits of 11, which
        // any other byte ends by stepping back.
        const char* p = start + 1;
        if (p == end) {
            return false;
        }
        const char* text = p;
        if (ClassAt(p) == kClassPlus || ClassAt(p) == kClassMinus) {
            text = *p == '+' ? p + 1 : p;
            ++p;
            if (p == end || ClassAt(p) != kClassDigit) {
                return false;
            }
        } else if (ClassAt(p) != kClassDigit) {
            return false;
        }
        ++p;
        p = SkipClass(p, end, kClassDigit);
        if (p == end) {
            return false;
        }
        token = {p, true, SChunkToken::kNone, ScpiToken::EXP, text, static_cast<uint64_t>(p - text), nullptr};
        return true;
    }
    if (cls == kClassLetter || cls == kClassE) {
        // States 3 and 24: the byte after the mnemonic ends it and is stepped
        // back over, but '+', '-', '.' and '/' depend on the mask.
        const char* p = start + 1;
        const char* suffix = nullptr;
        if (!ScanMnemonic(p, end, suffix)) {
            return false;
        }
        cls = ClassAt(p);
        if (cls == kClassPlus || cls == kClassMinus || cls == kClassPoint || cls == kClassSlash) {
            return false;
        }
        token = {p, true, SChunkToken::kNone, ScpiToken::MNEM, start, static_cast<uint64_t>(p - start), suffix};
        return true;
    }
    if (cls != kClassDigit) {
        return false;
    }
    // An unsigned decimal number: states 5 and, after a point, 6.
    const char* p = SkipClass(start + 1, end, kClassDigit);
    if (p == end) {
        return false;
    }
    uint32_t tokenClass = ScpiToken::ARG_PINT;
    cls = ClassAt(p);
    if (cls == kClassPlus || cls == kClassMinus) {
        // A trailing '+' is dropped, a trailing '-' makes the integer
        // negative; both are taken.
        token = {p + 1,
                 false,
                 SChunkToken::kNone,
                 cls == kClassMinus ? ScpiToken::ARG_NINT : ScpiToken::ARG_PINT,
                 start,
                 static_cast<uint64_t>(p - start),
                 nullptr};
        return true;
    }
    if (cls == kClassPoint) {
        tokenClass = ScpiToken::ARG_PFLOAT_S;
        ++p;
        p = SkipClass(p, end, kClassDigit);
        if (p == end) {
            return false;
        }
        cls = ClassAt(p);
        if (cls == kClassOpen || cls == kClassClose) {
            return false;
        }
    }
    token = {p, true, SChunkToken::kNone, tokenClass, start, static_cast<uint64_t>(p - start), nullptr};
    return true;
}

// ScanTokenFrom after white space, apart from the common tokens.
[[gnu::noinline]] bool ScanTokenAfterWhiteSpace(const char* start, const char* end, uint32_t expected,
                                                SChunkToken& token)
{
    return ScanTokenFrom(start, end, expected, token);
}

bool IsRadixDigit(uint32_t tokenClass, char ch)
{
    if (tokenClass == ScpiToken::ARG_HEX) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
    }
    if (tokenClass == ScpiToken::ARG_BIN) {
        return ch == '0' || ch == '1';
    }
    return ch >= '0' && ch <= '7';
}

// The common tokens, each read from the chunk [begin, end) by the steps the
// tables give it: false when the token needs a byte beyond the chunk, or a
// step not taken here.
bool ScanCommonToken(const char* begin, const char* end, uint32_t expected, SChunkToken& token)
{
    switch (ClassAt(begin)) {
    case kClassLetter:
    case kClassDigit:
    case kClassE: return ScanTokenFrom(begin, end, expected, token);
    case kClassColon:
    case kClassStar: {
        // State 4 (or 1) wants a letter; then states 2 and 25, which any
        // other byte ends by stepping back.
        const char* const name = begin + 1;
        if (name == end || (ClassAt(name) != kClassLetter && ClassAt(name) != kClassE)) {
            return false;
        }
        const char* p = name + 1;
        const char* suffix = nullptr;
        if (!ScanMnemonic(p, end, suffix)) {
            return false;
        }
        token = {p,
                 true,
                 SChunkToken::kNone,
                 *begin == ':' ? ScpiToken::COMP : ScpiToken::CCMD,
                 name,
                 static_cast<uint64_t>(p - name),
                 suffix};
        return true;
    }
    case kClassSemicolon: token = {begin + 1, false, SChunkToken::kSeparator, ScpiToken::UNIT}; return true;
    case kClassLf: token = {begin + 1, false, SChunkToken::kLineFeed, ScpiToken::MESS}; return true;
    case kClassQuestion: token = {begin + 1, false, SChunkToken::kNone, ScpiToken::QMARK}; return true;
    case kClassSingleQuote:
    case kClassDoubleQuote: {
        // States 29 or 31 up to the closing quote, then 30 or 32 and, after
        // white space, 38: a separator or the end after it ends the string.
        if ((expected & ScpiToken::OPEN_STRG) != 0) {
            return false;
        }
        const char* const text = begin + 1;
        const char* const quote = static_cast<const char*>(std::memchr(text, *begin, static_cast<size_t>(end - text)));
        if (quote == nullptr) {
            return false;
        }
        const char* const p = SkipClass(quote + 1, end, kClassWhite);
        if (p == end || (ClassAt(p) != kClassSemicolon && ClassAt(p) != kClassComma && ClassAt(p) != kClassLf)) {
            return false;
        }
        token = {p, true, SChunkToken::kNone, ScpiToken::ARG_STRG, text, static_cast<uint64_t>(quote - text), nullptr};
        return true;
    }
    case kClassHash: {
        // State 26, then 27 and 28 for a radix letter and its digits, which
        // any byte but a letter or digit ends by stepping back.
        const char* p = begin + 1;
        if (p == end) {
            return false;
        }
        uint32_t tokenClass = ScpiToken::NONE;
        switch (*p) {
        case 'B':
        case 'b': tokenClass = ScpiToken::ARG_BIN; break;
        case 'H':
        case 'h': tokenClass = ScpiToken::ARG_HEX; break;
        case 'Q':
        case 'q': tokenClass = ScpiToken::ARG_OCT; break;
        default: return false;
        }
        const char* const digits = ++p;
        for (;; ++p) {
            if (p == end) {
                return false;
            }
            const uint8_t cls = ClassAt(p);
            if (cls != kClassDigit && cls != kClassLetter && cls != kClassE) {
                break;
            }
            if (!IsRadixDigit(tokenClass, *p)) {
                return false;
            }
        }
        if (p == digits) {
            return false;
        }
        token = {p, true, SChunkToken::kNone, tokenClass, begin, static_cast<uint64_t>(p - begin), nullptr};
        return true;
    }
    case kClassComma:
    case kClassWhite: {
        // State 17 for white space, then state 18 after a ','.
        const char* p = begin;
        if (ClassAt(p) == kClassWhite) {
            p = SkipClass(p, end, kClassWhite);
            if (p == end) {
                return false;
            }
            switch (ClassAt(p)) {
            case kClassSemicolon: token = {p + 1, false, SChunkToken::kSeparator, ScpiToken::UNIT}; return true;
            case kClassLf: token = {p + 1, false, SChunkToken::kLineFeed, ScpiToken::MESS}; return true;
            case kClassComma: break;
            default:
                // Where no header separator is expected, the byte is read
                // again as a token of its own.
                if ((expected & ScpiToken::HDR) == 0) {
                    return ScanTokenAfterWhiteSpace(p, end, expected, token);
                }
                token = {p, true, SChunkToken::kNone, ScpiToken::HDR};
                return true;
            }
        }
        // The ',' and the white space after it; the byte after them is
        // stepped back over.
        p = SkipClass(p + 1, end, kClassWhite);
        if (p == end) {
            return false;
        }
        token = {p, true, SChunkToken::kNone, ScpiToken::DATA};
        return true;
    }
    default: return false;
    }
}

const char kTextE[] = "E";
const char kTextPct[] = "PCT";

}  // namespace

CScpiLexer::CScpiLexer() = default;

CScpiLexer::~CScpiLexer() = default;

void CScpiLexer::FetchAndReadCharacter()
{
    {
        const char* pData = nullptr;
        uint64_t count = 0;
        uint8_t endOfMessage = 0;
        int32_t result = 0;
        if (m_pInputBuffer != nullptr) {
            result = m_pInputBuffer->GetPointer(m_udwInpBufOffs, 1, &pData, &count, &endOfMessage);
        }
        if (IsInputAbort(result)) {
            m_ucCurrentChar = 0;
            m_udwCurrentCharFlag = 0;
            m_iInputState = result;
            return;
        }
        if (result != 0) {
            QV_SYSTEM_ERROR("iResult == 0", GetReportObject(), "Unexpected result code from input buffer.", -1);
        }
        if (count == 0 || pData == nullptr) {
            // The message has ended and no byte follows.
            m_ucCurrentChar = '\n';
            m_udwCurrentCharFlag = 0;
            return;
        }
        // The chunk is everything the buffer holds beyond the offset; a buffer
        // that reports fewer bytes held than it just returned gives its count.
        const uint64_t held = m_pInputBuffer->GetFillLevel();
        m_udwChunkCount = held > m_udwInpBufOffs ? held - m_udwInpBufOffs : count;
        m_udwInpBufOffs += m_udwChunkCount;
        m_pChunk = pData;
    }
    TakeChunkByte();
}

void CScpiLexer::StepBack(uint64_t n)
{
    const uint64_t k = std::min(n, m_udwUngetCount);
    m_pChunk -= k;
    m_udwChunkCount += k;
    m_udwUngetCount -= k;
    m_udwUnitTextCount -= std::min(k, m_udwUnitTextCount);
    m_iInputState = 0;
}

void CScpiLexer::ResetReadPosition()
{
    m_udwInpBufOffs = 0;
    m_pChunk = nullptr;
    m_udwChunkCount = 0;
    m_udwUngetCount = 0;
    m_ucCurrentChar = 0;
    m_udwCurrentCharFlag = 0;
    m_iInputState = 0;
}

void CScpiLexer::ResetToken()
{
    ClearToken();
    m_sStringBuffer.clear();
    m_udwUnitTextCount = 0;
}

void CScpiLexer::DropChunk()
{
    // Unread chunk bytes go back to the buffer; without a chunk there is
    // nothing to step back into.
    m_udwInpBufOffs -= m_udwChunkCount;
    m_pChunk = nullptr;
    m_udwChunkCount = 0;
    m_udwUngetCount = 0;
}

const char* CScpiLexer::GetUnitText()
{
    // Written in place: a nested command's call leaves the caller's pointer valid.
    const size_t kept = std::min<uint64_t>(m_udwUnitTextCount, kUnitTextSize);
    const bool bContinues = m_udwUnitTextCount > kUnitTextSize - 1;
    // A unit of ASCII characters without NUL that fits is its own detail.
    if (!bContinues && IsAsciiWithoutNul(m_acUnitText, kept)) {
        // A short unit moves as a block; the bytes past it are not read.
        constexpr size_t kBlock = 16;
        if (kept <= kBlock) {
            std::memcpy(m_acUnitDetail, m_acUnitText, kBlock);
        } else {
            std::memcpy(m_acUnitDetail, m_acUnitText, kept);
        }
        m_acUnitDetail[kept] = '\0';
        return m_acUnitDetail;
    }
    return MakeUnitDetail(kept, bContinues);
}

[[gnu::noinline]] const char* CScpiLexer::MakeUnitDetail(size_t kept, bool bContinues)
{
    const std::string detail =
        MakeErrorDetail(std::string_view(m_acUnitText, kept), kUnitTextSize - 1, false, bContinues);
    std::memcpy(m_acUnitDetail, detail.data(), detail.size());
    m_acUnitDetail[detail.size()] = '\0';
    return m_acUnitDetail;
}

std::string CScpiLexer::GetTokenText() const
{
    if (m_pTokenStart == nullptr) {
        return std::string();
    }
    return std::string(m_pTokenStart, m_udwTokenLength);
}

void CScpiLexer::SetSuffixLength()
{
    if (m_pSuffixStart != nullptr) {
        m_udwSuffixLength = static_cast<uint64_t>(m_pTokenStart + m_udwTokenLength - m_pSuffixStart);
    }
}

// Inlined into both runs over the chunk, which end with it.
[[gnu::always_inline]] inline void CScpiLexer::TakeChunkRun(const char* next, bool steppedBack,
                                                            SChunkToken::EUnitEnd unitEnd)
{
    const char* const begin = m_pChunk;
    const uint64_t taken = static_cast<uint64_t>(next - begin);
    const uint64_t unitStart = m_udwUnitTextCount;
    // Bytes written past the new unit-text count are written again before
    // the count reaches them.
    constexpr uint64_t kBlock = 16;
    if (taken <= kBlock && unitStart + kBlock <= kUnitTextSize && m_udwChunkCount >= kBlock) {
        std::memcpy(m_acUnitText + unitStart, begin, kBlock);
    } else if (unitStart < kUnitTextSize) {
        std::memcpy(m_acUnitText + unitStart, begin, std::min<uint64_t>(taken, kUnitTextSize - unitStart));
    }
    uint64_t unitCount = unitStart + taken;
    if (unitEnd == SChunkToken::kSeparator || (unitEnd == SChunkToken::kLineFeed && unitCount <= kUnitTextSize)) {
        // The separator, or the line feed where it was written, is no part of the unit.
        --unitCount;
    }
    m_udwUnitTextCount = unitCount;
    m_ucCurrentChar = static_cast<uint8_t>(steppedBack ? next[0] : next[-1]);
    m_udwCurrentCharFlag = 1;
    m_pChunk = next;
    m_udwChunkCount -= taken;
    m_udwUngetCount += taken;
}

// Inlined into GetNextToken, its only caller.
[[gnu::always_inline]] inline void CScpiLexer::StoreChunkToken(const SChunkToken& token)
{
    TakeChunkRun(token.next, token.steppedBack, token.unitEnd);
    m_udwTokenClass = token.tokenClass;
    if (token.text != nullptr) {
        m_pTokenStart = token.text;
        m_udwTokenLength = token.textLength;
    }
    m_pSuffixStart = token.suffix;
    m_udwSuffixLength =
        token.suffix != nullptr ? static_cast<uint64_t>(token.text + token.textLength - token.suffix) : 0;
    if (token.tokenClass == ScpiToken::ARG_STRG) {
        m_sStringBuffer.clear();
    }
}

int32_t CScpiLexer::GetNextToken()
{
    if (m_iInputState == 0 && m_udwChunkCount != 0) {
        SChunkToken token;
        if (ScanCommonToken(m_pChunk, m_pChunk + m_udwChunkCount, m_udwExpectedTokens, token)) {
            StoreChunkToken(token);
            return kTokenReady;
        }
        if (TakeTokenFromChunk()) {
            return kTokenReady;
        }
    }
    return GetNextTokenByTable();
}

// The table machine as GetNextTokenByTable runs it, for the actions of the
// common tokens; the effects on the members are those of RunAction, done on
// locals and stored once the token is ready.
bool CScpiLexer::TakeTokenFromChunk()
{
    if (m_iInputState != 0 || m_udwChunkCount == 0) {
        return false;
    }
    const char* const begin = m_pChunk;
    const char* const end = begin + m_udwChunkCount;
    const char* p = begin;
    uint32_t tokenClass = ScpiToken::NONE;
    const char* tokenStart = m_pTokenStart;
    uint64_t tokenLength = m_udwTokenLength;
    const char* suffixStart = nullptr;
    uint64_t suffixLength = 0;
    bool clearStringBuffer = false;
    // The unit text moves with the read position: a byte taken is written at
    // the unit-text count, a step back takes both back by one. Only the end of
    // the unit lowers the count alone.
    SChunkToken::EUnitEnd unitEnd = SChunkToken::kNone;
    // Whether the action that ended the token stepped back: the current
    // character is then the byte after the read position.
    bool endedByStepBack = false;
    auto setSuffixLength = [&] {
        if (suffixStart != nullptr) {
            suffixLength = static_cast<uint64_t>(tokenStart + tokenLength - suffixStart);
        }
    };
    auto expects = [this](uint32_t token) { return (m_udwExpectedTokens & token) != 0; };
    uint32_t state = 0;
    const uint16_t* row = g_Steps.steps[0];
    for (;;) {
        if (p == end) {
            return false;
        }
        const uint8_t ch = static_cast<uint8_t>(*p++);
        const uint8_t charClass = g_aucCharClass[ch];
        uint32_t cell = row[charClass];
        if ((cell & 0xFFu) == kAppend) {
            ++tokenLength;
            if (cell < 0x100u) {
                break;
            }
            state = cell >> 8;
            row = g_Steps.steps[state];
            continue;
        }
        for (;;) {
            uint32_t nextState = cell >> 8;
            bool redispatch = false;
            switch (cell & 0xFFu) {
            case kIgnore: break;
            case kOpenCommon:
                tokenClass = ScpiToken::CCMD;
                tokenStart = p;
                tokenLength = 0;
                break;
            case kEndMnemonic:
                --p;
                endedByStepBack = true;
                tokenClass = ScpiToken::MNEM;
                setSuffixLength();
                break;
            case kOpenCompound:
                tokenClass = ScpiToken::COMP;
                tokenStart = p;
                tokenLength = 0;
                break;
            case kStartMnemonic:
                tokenClass = ScpiToken::MNEM;
                tokenStart = p - 1;
                tokenLength = 1;
                break;
            case kStartExponent:
                tokenClass = ScpiToken::EXP;
                tokenStart = ch == '+' ? p : p - 1;
                tokenLength = ch == '+' ? 0 : 1;
                break;
            case kQuestionMark: tokenClass = ScpiToken::QMARK; break;
            case kEndMnemonicOrSuffix:
                if (state != 0 && expects(ScpiToken::MNEM) && !expects(ScpiToken::SUFF)) {
                    tokenClass = ScpiToken::MNEM;
                    --p;
                    endedByStepBack = true;
                    setSuffixLength();
                    nextState = 0;
                } else {
                    tokenClass = ScpiToken::SUFF;
                    if (state != 0 && tokenLength != 0) {
                        ++tokenLength;
                        suffixStart = nullptr;
                        suffixLength = 0;
                    } else {
                        tokenStart = p - 1;
                        tokenLength = 1;
                    }
                }
                break;
            case kWhiteSpace:
                if (expects(ScpiToken::HDR)) {
                    tokenClass = ScpiToken::HDR;
                    --p;
                    endedByStepBack = true;
                    nextState = 0;
                } else {
                    redispatch = true;
                }
                break;
            case kDataSeparator: tokenClass = ScpiToken::DATA; break;
            case kEndUnit:
                tokenClass = ScpiToken::UNIT;
                unitEnd = SChunkToken::kSeparator;
                break;
            case kEndMessage:
                tokenClass = ScpiToken::MESS;
                unitEnd = SChunkToken::kLineFeed;
                break;
            case kStepBack:
                // The byte is read again when the token goes on.
                --p;
                endedByStepBack = nextState == 0;
                break;
            case kLetterE:
                if (!expects(ScpiToken::EXP)) {
                    tokenClass = ScpiToken::MNEM;
                    tokenStart = p - 1;
                    tokenLength = 1;
                    nextState = 3;
                }
                break;
            case kNotExponent:
                --p;
                endedByStepBack = true;
                tokenClass = ScpiToken::MNEM;
                tokenStart = kTextE;
                tokenLength = 1;
                break;
            case kStartSuffix:
                suffixStart = p - 1;
                ++tokenLength;
                break;
            case kLetterAfterSuffix:
                suffixStart = nullptr;
                suffixLength = 0;
                ++tokenLength;
                break;
            case kEndCommonSuffix:
                --p;
                endedByStepBack = true;
                setSuffixLength();
                break;
            case kRadixLetter:
                switch (ch) {
                case 'B':
                case 'b': tokenClass = ScpiToken::ARG_BIN; break;
                case 'H':
                case 'h': tokenClass = ScpiToken::ARG_HEX; break;
                case 'Q':
                case 'q': tokenClass = ScpiToken::ARG_OCT; break;
                default: return false;
                }
                tokenStart = p - 2;
                tokenLength = 2;
                break;
            case kRadixDigit: {
                const bool accepted = IsRadixDigit(tokenClass, ch);
                if (!accepted) {
                    return false;
                }
                ++tokenLength;
                break;
            }
            case kOpenQuote:
                tokenClass = ScpiToken::ARG_STRG;
                tokenStart = p;
                tokenLength = 0;
                clearStringBuffer = true;
                if (expects(ScpiToken::OPEN_STRG)) {
                    if (nextState == 29) {
                        nextState = 44;
                    } else if (nextState == 31) {
                        nextState = 46;
                    }
                }
                break;
            case kStepBackEndString:
                // Without doubled quotes the string buffer stays empty.
                if (!clearStringBuffer) {
                    return false;
                }
                --p;
                endedByStepBack = nextState == 0;
                break;
            case kStartInteger:
                tokenClass = ScpiToken::ARG_PINT;
                tokenStart = ch == '+' ? p : p - 1;
                tokenLength = ch == '+' ? 0 : 1;
                break;
            case kStartFraction:
                tokenClass = ScpiToken::ARG_PFLOAT_S;
                tokenStart = p - 1;
                tokenLength = 1;
                break;
            case kPointAfterDigits:
                tokenClass = ScpiToken::ARG_PFLOAT_S;
                ++tokenLength;
                break;
            case kStartNegative:
                tokenClass = ScpiToken::ARG_NINT;
                tokenStart = p - 1;
                tokenLength = 1;
                break;
            case kTrailingMinus:
                tokenClass = ScpiToken::ARG_NINT;
                nextState = 0;
                break;
            case kNegativePoint:
                tokenClass = ScpiToken::ARG_NFLOAT_S;
                ++tokenLength;
                break;
            default: return false;
            }
            if (!redispatch) {
                state = nextState;
                break;
            }
            // The character is read again between tokens.
            state = 0;
            cell = g_Steps.steps[0][charClass];
            if ((cell & 0xFFu) == kAppend) {
                ++tokenLength;
                state = cell >> 8;
                break;
            }
        }
        if (state == 0) {
            break;
        }
        row = g_Steps.steps[state];
    }
    TakeChunkRun(p, endedByStepBack, unitEnd);
    m_udwTokenClass = tokenClass;
    m_pTokenStart = tokenStart;
    m_udwTokenLength = tokenLength;
    m_pSuffixStart = suffixStart;
    m_udwSuffixLength = suffixLength;
    if (clearStringBuffer) {
        m_sStringBuffer.clear();
    }
    return true;
}

int32_t CScpiLexer::GetNextTokenByTable()
{
    m_udwTokenClass = ScpiToken::NONE;
    ClearSuffix();

    uint32_t state = 0;
    uint8_t charClass = kClassEnd;
    bool redispatch = false;
    for (;;) {
        if (!redispatch && m_iInputState != kInputEnded && m_udwChunkCount != 0) {
            // The common case: a run of chunk bytes that only extend the token,
            // taken at once, up to the byte that ends it or needs an action.
            const char* const begin = m_pChunk;
            const char* const end = begin + m_udwChunkCount;
            const char* p = begin;
            uint64_t unitCount = m_udwUnitTextCount;
            const uint16_t* row = g_Steps.steps[state];
            uint32_t cell = 0;
            do {
                const char c = *p++;
                if (unitCount < kUnitTextSize) {
                    m_acUnitText[unitCount] = c;
                }
                ++unitCount;
                charClass = g_aucCharClass[static_cast<uint8_t>(c)];
                cell = row[charClass];
                // Appending with a next state: the token goes on.
                if ((cell & 0xFFu) != kAppend || cell < 0x100u) {
                    break;
                }
                state = cell >> 8;
                row = g_Steps.steps[state];
            } while (p != end);
            const uint32_t action = cell & 0xFFu;
            uint32_t nextState = cell >> 8;
            const uint64_t taken = static_cast<uint64_t>(p - begin);
            m_udwUnitTextCount = unitCount;
            m_pChunk = p;
            m_udwChunkCount -= taken;
            m_udwUngetCount += taken;
            m_ucCurrentChar = static_cast<uint8_t>(p[-1]);
            m_udwCurrentCharFlag = 1;
            if (action == kAppend) {
                m_udwTokenLength += taken;
                if (nextState == 0) {
                    return kTokenReady;
                }
                continue;
            }
            m_udwTokenLength += taken - 1;
            const EStep step = RunAction(action, state, nextState);
            if (step != EStep::Continue) {
                if (step == EStep::Redispatch) {
                    state = 0;
                    redispatch = true;
                    continue;
                }
                return step == EStep::EndInsideToken ? kEndInsideToken : kUnknownAction;
            }
            if (nextState == 0) {
                return kTokenReady;
            }
            state = nextState;
            continue;
        }
        if (!redispatch) {
            if (m_iInputState != kInputEnded && !TakeChunkByte()) {
                ReadCharacter();
                if (m_iInputState < 0) {
                    return kInputAborted;
                }
            }
            if (m_iInputState == kInputEnded || m_udwCurrentCharFlag == 0) {
                charClass = kClassEnd;
                m_iInputState = kInputEnded;
            } else {
                charClass = g_aucCharClass[m_ucCurrentChar];
            }
        }
        redispatch = false;

        uint32_t nextState = g_aucNextState[state][charClass];
        const uint32_t action = g_aucAction[state][charClass];
        if (action == 0) {
            // The common case: the byte extends the token.
            ++m_udwTokenLength;
            if (nextState == 0) {
                return kTokenReady;
            }
            state = nextState;
            continue;
        }
        switch (RunAction(action, state, nextState)) {
        case EStep::Continue: break;
        case EStep::Redispatch:
            state = 0;
            redispatch = true;
            continue;
        case EStep::EndInsideToken: return kEndInsideToken;
        case EStep::UnknownAction: return kUnknownAction;
        }
        if (nextState == 0) {
            return kTokenReady;
        }
        state = nextState;
    }
}

// Inlined into the token loop, which calls it for most bytes.
[[gnu::always_inline]] inline CScpiLexer::EStep CScpiLexer::RunAction(uint32_t action, uint32_t state,
                                                                      uint32_t& nextState)
{
    const uint8_t ch = m_ucCurrentChar;
    switch (action) {
    case kAppend: ++m_udwTokenLength; break;
    case kIgnore: break;
    case kErrorOrPercent:  // error, or '%' as the unit "PCT"
        if (m_bRelaxedSyntax && TokenEmpty(state) && ch == '%') {
            SetToken(kTextPct, 3);
            m_udwTokenClass = ScpiToken::SUFF;
            nextState = 0;
        } else {
            m_udwTokenClass = ScpiToken::SYNERR;
            StepBack();
        }
        break;
    case kOpenCommon:  // '*' opens a common command
        m_udwTokenClass = ScpiToken::CCMD;
        TokenAfterCurrentChar();
        break;
    case kEndMnemonic:  // end of a mnemonic
        StepBack();
        m_udwTokenClass = ScpiToken::MNEM;
        SetSuffixLength();
        break;
    case kOpenCompound:  // ':' opens a compound level
        m_udwTokenClass = ScpiToken::COMP;
        TokenAfterCurrentChar();
        break;
    case kStartMnemonic:
        m_udwTokenClass = ScpiToken::MNEM;
        TokenIsCurrentChar();
        break;
    case kBlockDigitCount:  // block-header digit count
        m_ucBlockDigits = static_cast<uint8_t>(ch - '0');
        m_udwBlockLength = 0;
        if (ch != '0') {
            m_udwTokenClass = ScpiToken::ARG_DBLOCK;
        } else {
            m_udwTokenClass = ScpiToken::ARG_IBLOCK;
            nextState = 0;
        }
        break;
    case kStartExponent:  // exponent begins
        m_udwTokenClass = ScpiToken::EXP;
        if (ch == '+') {
            TokenAfterCurrentChar();
        } else {
            TokenIsCurrentChar();
        }
        break;
    case kQuestionMark: m_udwTokenClass = ScpiToken::QMARK; break;
    case kEndMnemonicOrSuffix:  // '+', '-', '.' or '/' after letters: end of a header mnemonic or a unit suffix
        // In state 0 no mnemonic has been read: the character starts a suffix
        // (a mnemonic here would be the previous token's text, and nothing
        // would be consumed).
        if (state != 0 && ExpectsToken(ScpiToken::MNEM) && !ExpectsToken(ScpiToken::SUFF)) {
            m_udwTokenClass = ScpiToken::MNEM;
            StepBack();
            SetSuffixLength();
            nextState = 0;
        } else {
            m_udwTokenClass = ScpiToken::SUFF;
            if (!TokenEmpty(state)) {
                ++m_udwTokenLength;
                ClearSuffix();
            } else {
                TokenIsCurrentChar();
            }
        }
        break;
    case kWhiteSpace:  // white space is a token only where a header separator is expected
        if (ExpectsToken(ScpiToken::HDR)) {
            m_udwTokenClass = ScpiToken::HDR;
            StepBack();
            nextState = 0;
            break;
        }
        return EStep::Redispatch;
    case kDataSeparator: m_udwTokenClass = ScpiToken::DATA; break;
    case kEndUnit:
        m_udwTokenClass = ScpiToken::UNIT;
        if (m_udwUnitTextCount > 0) {
            --m_udwUnitTextCount;
        }
        break;
    case kEndMessage:
        m_udwTokenClass = ScpiToken::MESS;
        if (m_udwUnitTextCount >= 1 && m_udwUnitTextCount <= kUnitTextSize &&
            m_acUnitText[m_udwUnitTextCount - 1] == '\n') {
            --m_udwUnitTextCount;
        }
        break;
    case kStepBack: StepBack(); break;
    case kLetterE:  // 'E' between tokens: mnemonic, or an exponent where one is expected
        if (!ExpectsToken(ScpiToken::EXP)) {
            m_udwTokenClass = ScpiToken::MNEM;
            TokenIsCurrentChar();
            nextState = 3;
        }
        break;
    case kNotExponent:  // the 'E' was no exponent after all
        StepBack();
        m_udwTokenClass = ScpiToken::MNEM;
        SetToken(kTextE, 1);
        break;
    case kStartSuffix:
        m_pSuffixStart = CurrentCharPointer();
        ++m_udwTokenLength;
        break;
    case kLetterAfterSuffix:
        ClearSuffix();
        ++m_udwTokenLength;
        break;
    case kEndCommonSuffix:
        StepBack();
        SetSuffixLength();
        m_iInputState = 0;
        break;
    case kRadixLetter:  // radix letter after '#'
        switch (ch) {
        case 'B':
        case 'b': m_udwTokenClass = ScpiToken::ARG_BIN; break;
        case 'H':
        case 'h': m_udwTokenClass = ScpiToken::ARG_HEX; break;
        case 'Q':
        case 'q': m_udwTokenClass = ScpiToken::ARG_OCT; break;
        default: nextState = 19; return EStep::Continue;
        }
        SetToken(CurrentCharPointer() - 1, 2);
        break;
    case kRadixDigit: {
        const bool accepted = IsRadixDigit(m_udwTokenClass, ch);
        if (accepted) {
            ++m_udwTokenLength;
        } else {
            m_udwTokenClass = ScpiToken::SYNERR;
            nextState = 19;
        }
        break;
    }
    case kOpenQuote:
        m_udwTokenClass = ScpiToken::ARG_STRG;
        TokenAfterCurrentChar();
        m_sStringBuffer.clear();
        if (ExpectsToken(ScpiToken::OPEN_STRG)) {
            if (nextState == 29) {
                nextState = 44;
            } else if (nextState == 31) {
                nextState = 46;
            }
        }
        break;
    case kDoubledQuote:  // doubled quote: one quote stays
        if (m_udwTokenLength > 0) {
            m_sStringBuffer.append(m_pTokenStart, m_udwTokenLength);
        }
        TokenIsCurrentChar();
        break;
    case kOpenExpression:  // '(' opens an expression
        m_udwTokenClass = ScpiToken::ARG_EXPR;
        TokenAfterCurrentChar();
        m_sStringBuffer.clear();
        m_udwParenDepth = 1;
        break;
    case kNestedOpen:
        ++m_udwTokenLength;
        ++m_udwParenDepth;
        break;
    case kNestedClose:
        if (m_udwParenDepth > 0) {
            --m_udwParenDepth;
        }
        if (m_udwParenDepth == 0) {
            nextState = 0;
        } else {
            ++m_udwTokenLength;
        }
        break;
    case kExpressionBlockDigitCount:  // '#' and a digit inside an expression
        if (ch == '0') {
            m_udwTokenClass = ScpiToken::SYNERR;
            nextState = 19;
        } else {
            m_ucBlockDigits = static_cast<uint8_t>(ch - '0');
            m_udwBlockLength = 0;
            ++m_udwTokenLength;
        }
        break;
    case kExpressionBlockLength:  // block-length digit inside an expression
        ++m_udwTokenLength;
        m_udwBlockLength = m_udwBlockLength * 10 + static_cast<uint64_t>(ch - '0');
        if (m_ucBlockDigits > 0) {
            --m_ucBlockDigits;
        }
        if (m_ucBlockDigits == 0) {
            nextState = m_udwBlockLength != 0 ? 41 : 33;
        }
        break;
    case kExpressionBlockByte:  // block byte inside an expression
        ++m_udwTokenLength;
        if (m_udwBlockLength > 0) {
            --m_udwBlockLength;
        }
        if (m_udwBlockLength == 0) {
            nextState = 33;
        }
        break;
    case kBlockLengthDigit:  // block-length digit
        m_udwBlockLength = m_udwBlockLength * 10 + static_cast<uint64_t>(ch - '0');
        if (m_ucBlockDigits > 0) {
            --m_ucBlockDigits;
        }
        if (m_ucBlockDigits == 0) {
            nextState = 0;
        }
        break;
    case kEndsInsideToken: return EStep::EndInsideToken;
    case kSyntaxError: m_udwTokenClass = ScpiToken::SYNERR; break;
    case kEndMnemonicAtEnd:
        m_udwTokenClass = ScpiToken::MNEM;
        SetSuffixLength();
        break;
    case kLetterEAtEnd:
        m_udwTokenClass = ScpiToken::MNEM;
        SetToken(kTextE, 1);
        break;
    case kEndSuffixAtEnd: SetSuffixLength(); break;
    case kStepBackEndString: StepBack(); [[fallthrough]];
    case kEndString:  // end of a string: with doubled quotes the text is the string buffer
        if (!m_sStringBuffer.empty() && m_udwTokenLength != 0) {
            m_sStringBuffer.append(m_pTokenStart, m_udwTokenLength);
            m_udwTokenLength = 1;
        }
        break;
    case kOpenLength:  // '(' after '#': length in parentheses
        m_udwBlockLength = 0;
        TokenAfterCurrentChar();
        break;
    case kLengthDigit: {  // length digit in parentheses
        const uint64_t digit = static_cast<uint64_t>(ch - '0');
        if (m_udwBlockLength > kMaxBlockLengthBeforeDigit ||
            m_udwBlockLength * 10 > std::numeric_limits<uint64_t>::max() - digit) {
            m_udwBlockLength = 0;
            m_udwTokenClass = ScpiToken::SYNERR;
            SetErrorIfNone(-124);
            nextState = 0;
        } else {
            m_udwBlockLength = m_udwBlockLength * 10 + digit;
            ++m_udwTokenLength;
        }
        break;
    }
    case kCloseLength: m_udwTokenClass = m_udwTokenLength != 0 ? ScpiToken::ARG_DBLOCK : ScpiToken::ARG_IBLOCK; break;
    case kNoSeparatorAfterString:  // no separator after a closing quote
        SetErrorIfNone(-103);
        nextState = 19;
        break;
    case kStartInteger:
        m_udwTokenClass = ScpiToken::ARG_PINT;
        if (ch == '+') {
            TokenAfterCurrentChar();
        } else {
            TokenIsCurrentChar();
        }
        break;
    case kStartFraction:
        m_udwTokenClass = ScpiToken::ARG_PFLOAT_S;
        TokenIsCurrentChar();
        break;
    case kPointAfterDigits:
        m_udwTokenClass = ScpiToken::ARG_PFLOAT_S;
        ++m_udwTokenLength;
        break;
    case kStartNegative:
        m_udwTokenClass = ScpiToken::ARG_NINT;
        TokenIsCurrentChar();
        break;
    case kTrailingMinus:
        m_udwTokenClass = ScpiToken::ARG_NINT;
        nextState = 0;
        break;
    case kNegativePoint:
        m_udwTokenClass = ScpiToken::ARG_NFLOAT_S;
        ++m_udwTokenLength;
        break;
    default: return EStep::UnknownAction;
    }
    return EStep::Continue;
}

}  // namespace QvOrvane
