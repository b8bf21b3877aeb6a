#include "ScpiLexer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "QvScpiErrorDetail.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"
#include "ScpiLexerInline.h"
#include "ScpiLexerTables.h"

namespace QvOrvane {

using namespace ScpiLexerDetail;
using namespace ScpiLexerTables;
using namespace ScpiToken;

namespace {

// Input-buffer results that abort a read: the manager is stopping, the
// connection was closed, device clear or abort.
bool IsInputAbort(int32_t result)
{
    return result == QvScpiInput_Stopping || result == QvScpiInput_Closed || result == QvScpiInput_DeviceClear;
}

constexpr uint64_t kMaxBlockLengthBeforeDigit = std::numeric_limits<uint64_t>::max() / 10;

// White space, ';', ',' or LF: what may follow a closing quote.
bool EndsString(uint8_t cls)
{
    return cls == kClassWhite || cls == kClassSemicolon || cls == kClassComma || cls == kClassLf;
}

// Copies a run that does not overlap out, a word at a time (words that
// overlap at its end), and tells whether every byte is in 1..0x7F; only the
// run's own bytes are read and written.
[[gnu::always_inline]] inline bool CopyAsciiRun(char* out, const char* in, size_t length)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    // The high bit of each byte that has its high bit set or is zero.
    auto bad = [](uint64_t word) { return (word | (word - kOnes)) & kHighBits; };
    auto copyWord = [out, in](size_t at) {
        uint64_t word = 0;
        std::memcpy(&word, in + at, sizeof word);
        std::memcpy(out + at, &word, sizeof word);
        return word;
    };
    if (length >= 8) {
        // Most units are 8 to 16 bytes long: a first and a last word.
        uint64_t found = bad(copyWord(0)) | bad(copyWord(length - 8));
        for (size_t i = 8; i + 8 < length; i += 8) {
            found |= bad(copyWord(i));
        }
        return found == 0;
    }
    if (length >= 4) {
        uint32_t head = 0;
        uint32_t tail = 0;
        std::memcpy(&head, in, sizeof head);
        std::memcpy(&tail, in + length - 4, sizeof tail);
        std::memcpy(out, &head, sizeof head);
        std::memcpy(out + length - 4, &tail, sizeof tail);
        return bad((uint64_t{head} << 32) | tail) == 0;
    }
    bool ascii = true;
    for (size_t i = 0; i < length; ++i) {
        out[i] = in[i];
        ascii = ascii && static_cast<uint8_t>(in[i]) - 1u < 0x7Fu;
    }
    return ascii;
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

const char kTextE[] = "E";
const char kTextPct[] = "PCT";

}  // namespace

CScpiLexer::CScpiLexer() = default;

CScpiLexer::~CScpiLexer() = default;

void CScpiLexer::WriteUnitText()
{
    const uint64_t pending = m_udwUnitTextCount - m_udwUnitTextKept;
    if (m_udwUnitTextKept < kUnitTextSize) {
        const char* const source = m_pChunk - pending;
        const size_t length = std::min<uint64_t>(pending, kUnitTextSize - m_udwUnitTextKept);
        if (!CopyAsciiRun(m_acUnitText + m_udwUnitTextKept, source, length)) {
            m_bUnitTextAscii = false;
        }
    }
    m_udwUnitTextKept = m_udwUnitTextCount;
}

int CScpiLexer::FetchBytes()
{
    const char* pData = nullptr;
    uint64_t count = 0;
    uint8_t endOfMessage = 0;
    if (m_pInputBuffer != nullptr) {
        const int32_t result = m_pInputBuffer->GetPointer(m_udwInpBufOffs, 1, &pData, &count, &endOfMessage);
        if (result != 0) {
            if (IsInputAbort(result)) {
                m_uCurrentChar = 0;
                m_iInputState = result;
                return kAbort;
            }
            QV_SYSTEM_ERROR("iResult == 0", GetReportObject(), "Unexpected result code from input buffer.", -1);
        }
    }
    if (count == 0 || pData == nullptr) {
        // The message has ended and no byte follows.
        m_uCurrentChar = '\n';
        return kEnd;
    }
    // The chunk is everything the buffer holds beyond the offset; a buffer
    // that reports fewer bytes held than it just returned gives its count.
    const uint64_t held = m_pInputBuffer->GetFillLevel();
    const uint64_t chunkCount = held > m_udwInpBufOffs ? held - m_udwInpBufOffs : count;
    m_udwInpBufOffs += chunkCount;
    m_pChunk = pData;
    m_pChunkEnd = pData + chunkCount;
    return 0;
}

void CScpiLexer::FetchAndReadCharacter()
{
    if (FetchChunk() == 0) {
        TakeChunkByte();
    }
}

void CScpiLexer::StepBack(uint64_t n)
{
    const uint64_t k = std::min(n, m_udwUngetCount);
    m_pChunk -= k;
    m_udwUngetCount -= k;
    m_udwUnitTextCount -= std::min(k, m_udwUnitTextCount);
    m_udwUnitTextKept = std::min(m_udwUnitTextKept, m_udwUnitTextCount);
    m_iInputState = 0;
}

const char* CScpiLexer::MakeUnitText()
{
    // Written in place: a nested command's call leaves the caller's pointer valid.
    KeepUnitText();
    const size_t kept = std::min<uint64_t>(m_udwUnitTextCount, kUnitTextSize);
    const bool bContinues = m_udwUnitTextCount > kUnitTextSize - 1;
    // A unit of ASCII characters without NUL that fits is its own detail,
    // terminated where it lies: the unit's next bytes overwrite the NUL.
    if (!bContinues && m_bUnitTextAscii) {
        m_acUnitText[kept] = '\0';
        return m_acUnitText;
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

[[gnu::noinline]] int CScpiLexer::Refill(const char* p)
{
    Commit(SCursor{p, p});
    // Once the end has been read every further byte is the end, until a
    // step back.
    if (m_iInputState == kInputEnded) {
        return kEnd;
    }
    const int fetched = FetchChunk();
    if (m_iInputState < 0) {
        // Broken off now, or before: a unit resumed after a block whose
        // reader failed reads one byte and stops.
        if (fetched == 0) {
            TakeChunkByte();
        }
        return kAbort;
    }
    if (fetched == kEnd) {
        m_iInputState = kInputEnded;
        return kEnd;
    }
    return static_cast<uint8_t>(*m_pChunk);
}

int32_t CScpiLexer::GetNextToken()
{
    return NextToken();
}

int32_t CScpiLexer::SkipUnit(SCursor c)
{
    // To the ';' or LF that ends the unit; a later quote opens a string whose
    // bytes, ';' and LF among them, are skipped up to its closing quote. (A
    // quote that is the error itself, one outside data, has been passed.)
    char quote = 0;
    for (;;) {
        if (quote == 0) {
            while (c.p != c.end && *c.p != ';' && *c.p != '\n' && *c.p != '"' && *c.p != '\'') {
                ++c.p;
            }
        } else {
            const auto* q = static_cast<const char*>(std::memchr(c.p, quote, static_cast<size_t>(c.end - c.p)));
            c.p = q != nullptr ? q : c.end;
        }
        const int ch = Peek(c);
        if (ch == kAbort) {
            return kInputAborted;
        }
        if (ch == kEnd) {
            return Ready(c, false);
        }
        if (quote == 0 && (ch == ';' || ch == '\n')) {
            return Ready(c, true);
        }
        if (quote == 0) {
            if (ch == '"' || ch == '\'') {
                quote = static_cast<char>(ch);
            }
        } else if (ch == static_cast<uint8_t>(quote)) {
            quote = 0;  // a doubled quote opens the string again at once
        }
        ++c.p;
    }
}

int32_t CScpiLexer::ErrorOrPercent(SCursor c, int ch, bool bTokenEmpty)
{
    if (m_bRelaxedSyntax && bTokenEmpty && ch == '%') {
        ++c.p;
        SetToken(kTextPct, 3);
        m_udwTokenClass = SUFF;
        return Ready(c, false);
    }
    m_udwTokenClass = SYNERR;
    if (ch == '"' || ch == '\'') {
        ++c.p;  // a quote outside data opens nothing
    }
    return SkipUnit(c);
}

int32_t CScpiLexer::LexSuffix(SCursor c, ESuffix state, uint64_t length)
{
    for (;;) {
        const int ch = Peek(c);
        m_udwTokenLength = length;
        if (ch == kAbort) {
            return kInputAborted;
        }
        const uint8_t cls = ch >= 0 ? ClassOf(ch) : static_cast<uint8_t>(kClassEnd);
        bool taken = true;
        switch (state) {
        case ESuffix::AfterSeparator:
        case ESuffix::Sign:
            if (state == ESuffix::AfterSeparator ? IsNameClass(cls) : cls == kClassDigit) {
                state = state == ESuffix::AfterSeparator ? ESuffix::Letters : ESuffix::Digits;
            } else if (cls == kClassEnd) {
                m_udwTokenClass = SYNERR;
                return Ready(c, false);
            } else {
                return ErrorOrPercent(c, ch, length == 0);
            }
            break;
        case ESuffix::Letters:
            if (cls == kClassPlus || cls == kClassMinus) {
                state = ESuffix::Sign;
            } else if (cls == kClassDigit) {
                state = ESuffix::Digits;
            } else if (cls == kClassPoint || cls == kClassSlash) {
                state = ESuffix::AfterSeparator;
            } else if (!IsNameClass(cls)) {
                taken = false;
            }
            break;
        case ESuffix::Digits:
            if (cls == kClassPoint || cls == kClassSlash) {
                // Read again where a separator needs a letter after it.
                return ErrorOrPercent(c, ch, length == 0);
            }
            taken = cls == kClassDigit;
            break;
        }
        if (!taken) {
            return cls == kClassEnd ? Ready(c, false) : Ready(c, true);
        }
        ++c.p;
        ++length;
    }
}

// After an 'E' where an exponent may come: the exponent, else the mnemonic "E".
int32_t CScpiLexer::LexExponent(SCursor c)
{
    bool bAfterWhiteSpace = false;
    int ch = 0;
    for (;;) {
        ch = Peek(c);
        if (ch == kAbort) {
            return kInputAborted;
        }
        if (ch == kEnd) {
            m_udwTokenClass = MNEM;
            SetToken(kTextE, 1);
            return Ready(c, false);
        }
        const uint8_t cls = ClassOf(ch);
        if (cls == kClassPlus || cls == kClassMinus || cls == kClassDigit) {
            break;
        }
        if (cls == kClassWhite) {
            ++c.p;
            bAfterWhiteSpace = true;
            continue;
        }
        if (bAfterWhiteSpace || cls == kClassQuestion || cls == kClassColon || cls == kClassSemicolon ||
            cls == kClassLf) {
            m_udwTokenClass = MNEM;
            SetToken(kTextE, 1);
            return Ready(c, true);
        }
        return ErrorOrPercent(c, ch, m_udwTokenLength == 0);
    }
    // The exponent keeps a '-' and drops a '+'.
    ++c.p;
    m_udwTokenClass = EXP;
    m_pTokenStart = ch == '+' ? c.p : c.p - 1;
    uint64_t length = ch == '+' ? 0 : 1;
    bool bDigits = ClassOf(ch) == kClassDigit;
    for (;;) {
        ch = Peek(c);
        if (ch >= 0 && ClassOf(ch) == kClassDigit) {
            ++c.p;
            ++length;
            bDigits = true;
            continue;
        }
        m_udwTokenLength = length;
        if (ch == kAbort) {
            return kInputAborted;
        }
        if (bDigits) {
            return ch == kEnd ? Ready(c, false) : Ready(c, true);
        }
        if (ch == kEnd) {
            m_udwTokenClass = SYNERR;
            return Ready(c, false);
        }
        return ErrorOrPercent(c, ch, length == 0);
    }
}

// After '#': a block header, or a binary, octal or hexadecimal number.
int32_t CScpiLexer::LexHash(SCursor c)
{
    const int ch = Peek(c);
    if (ch == kAbort) {
        return kInputAborted;
    }
    if (ch == kEnd) {
        m_udwTokenClass = SYNERR;
        return Ready(c, false);
    }
    switch (ClassOf(ch)) {
    case kClassDigit:
        // The count of length digits, or 0 for an indefinite block.
        ++c.p;
        m_ucBlockDigits = static_cast<uint8_t>(ch - '0');
        m_udwBlockLength = 0;
        if (ch == '0') {
            m_udwTokenClass = ARG_IBLOCK;
            return Ready(c, false);
        }
        m_udwTokenClass = ARG_DBLOCK;
        return LexBlockLength(c, false);
    case kClassLetter:
        ++c.p;
        switch (ch) {
        case 'B':
        case 'b': m_udwTokenClass = ARG_BIN; break;
        case 'H':
        case 'h': m_udwTokenClass = ARG_HEX; break;
        case 'Q':
        case 'q': m_udwTokenClass = ARG_OCT; break;
        default: return SkipUnit(c);  // no radix letter: no token
        }
        SetToken(c.p - 2, 2);
        return LexRadixDigits(c);
    case kClassOpen:
        // The length in parentheses.
        ++c.p;
        m_udwBlockLength = 0;
        SetToken(c.p, 0);
        return LexBlockLength(c, true);
    default: return ErrorOrPercent(c, ch, m_udwTokenLength == 0);
    }
}

int32_t CScpiLexer::LexRadixDigits(SCursor c)
{
    uint64_t length = m_udwTokenLength;
    for (;;) {
        const int ch = Peek(c);
        const uint8_t cls = ch >= 0 ? ClassOf(ch) : static_cast<uint8_t>(kClassEnd);
        if (cls == kClassDigit || IsNameClass(cls)) {
            ++c.p;
            if (!IsRadixDigit(m_udwTokenClass, static_cast<char>(ch))) {
                m_udwTokenLength = length;
                m_udwTokenClass = SYNERR;
                return SkipUnit(c);
            }
            ++length;
            continue;
        }
        const bool bDigits = length > 2;
        m_udwTokenLength = length;
        if (ch == kAbort) {
            return kInputAborted;
        }
        if (cls == kClassEnd) {
            if (!bDigits) {
                m_udwTokenClass = SYNERR;
            }
            return Ready(c, false);
        }
        return bDigits ? Ready(c, true) : ErrorOrPercent(c, ch, false);
    }
}

// The length digits of a block header: as many as its digit count, or any
// number of them up to ')'.
int32_t CScpiLexer::LexBlockLength(SCursor c, bool bParenthesised)
{
    for (;;) {
        const int ch = Peek(c);
        if (ch == kAbort) {
            return kInputAborted;
        }
        if (ch == kEnd) {
            return kEndInsideToken;
        }
        if (ClassOf(ch) == kClassDigit) {
            ++c.p;
            const uint64_t digit = static_cast<uint64_t>(ch - '0');
            if (!bParenthesised) {
                m_udwBlockLength = m_udwBlockLength * 10 + digit;
                if (m_ucBlockDigits > 0) {
                    --m_ucBlockDigits;
                }
                if (m_ucBlockDigits == 0) {
                    return Ready(c, false);
                }
                continue;
            }
            if (m_udwBlockLength > kMaxBlockLengthBeforeDigit ||
                m_udwBlockLength * 10 > std::numeric_limits<uint64_t>::max() - digit) {
                m_udwBlockLength = 0;
                m_udwTokenClass = SYNERR;
                SetErrorIfNone(-124);
                return Ready(c, false);
            }
            m_udwBlockLength = m_udwBlockLength * 10 + digit;
            ++m_udwTokenLength;
            continue;
        }
        if (bParenthesised && ClassOf(ch) == kClassClose) {
            ++c.p;
            m_udwTokenClass = m_udwTokenLength != 0 ? ARG_DBLOCK : ARG_IBLOCK;
            return Ready(c, false);
        }
        return ErrorOrPercent(c, ch, m_udwTokenLength == 0);
    }
}

void CScpiLexer::EndString()
{
    if (!m_sStringBuffer.empty() && m_udwTokenLength != 0) {
        m_sStringBuffer.append(m_pTokenStart, m_udwTokenLength);
        m_udwTokenLength = 1;
    }
}

// A quoted string; a doubled quote stays as one. In the open form white
// space, ';', ',' and LF also end it.
int32_t CScpiLexer::LexString(SCursor c, char quote)
{
    m_udwTokenClass = ARG_STRG;
    m_pTokenStart = c.p;
    m_sStringBuffer.clear();
    const bool bOpen = ExpectsToken(OPEN_STRG);
    uint64_t length = 0;
    for (;;) {
        if (!bOpen) {
            const auto* q = static_cast<const char*>(std::memchr(c.p, quote, static_cast<size_t>(c.end - c.p)));
            const char* stop = q != nullptr ? q : c.end;
            length += static_cast<uint64_t>(stop - c.p);
            c.p = stop;
        }
        int ch = Peek(c);
        if (ch < 0) {
            m_udwTokenLength = length;
            if (ch == kAbort) {
                return kInputAborted;
            }
            if (!bOpen) {
                return kEndInsideToken;
            }
            EndString();
            return Ready(c, false);
        }
        if (ch != static_cast<uint8_t>(quote)) {
            if (bOpen && EndsString(ClassOf(ch))) {
                m_udwTokenLength = length;
                EndString();
                return ClassOf(ch) == kClassWhite ? LexAfterString(c) : Ready(c, true);
            }
            ++c.p;
            ++length;
            continue;
        }
        // The closing quote, or the first of two.
        ++c.p;
        ch = Peek(c);
        if (ch == static_cast<uint8_t>(quote)) {
            ++c.p;
            if (length > 0) {
                m_sStringBuffer.append(m_pTokenStart, length);
            }
            m_pTokenStart = c.p - 1;
            length = 1;
            continue;
        }
        m_udwTokenLength = length;
        if (ch == kAbort) {
            return kInputAborted;
        }
        if (ch == kEnd) {
            EndString();
            return Ready(c, false);
        }
        if (EndsString(ClassOf(ch))) {
            EndString();
            return ClassOf(ch) == kClassWhite ? LexAfterString(c) : Ready(c, true);
        }
        ++c.p;
        SetErrorIfNone(-103);
        return SkipUnit(c);
    }
}

// White space after a string: a separator or the end must follow.
int32_t CScpiLexer::LexAfterString(SCursor c)
{
    for (;;) {
        const int ch = Peek(c);
        if (ch == kAbort) {
            return kInputAborted;
        }
        if (ch == kEnd) {
            return Ready(c, false);
        }
        const uint8_t cls = ClassOf(ch);
        if (cls != kClassWhite) {
            if (EndsString(cls)) {
                return Ready(c, true);
            }
            ++c.p;
            SetErrorIfNone(-103);
            return SkipUnit(c);
        }
        ++c.p;
    }
}

// A parenthesised expression up to the ')' that closes the '(' taken; the
// text is without the outer pair.
int32_t CScpiLexer::LexExpression(SCursor c)
{
    m_udwTokenClass = ARG_EXPR;
    SetToken(c.p, 0);
    m_sStringBuffer.clear();
    m_udwParenDepth = 1;
    EExpression state = EExpression::Body;
    for (;;) {
        const int ch = Peek(c);
        if (ch == kAbort) {
            return kInputAborted;
        }
        if (ch == kEnd) {
            return kEndInsideToken;
        }
        const uint8_t cls = ClassOf(ch);
        switch (state) {
        case EExpression::Body:
        case EExpression::AfterDoubleQuote:
        case EExpression::AfterSingleQuote:
            if (cls == kClassOpen) {
                ++m_udwParenDepth;
                state = EExpression::Body;
                break;
            }
            if (cls == kClassClose) {
                if (m_udwParenDepth > 0) {
                    --m_udwParenDepth;
                }
                if (m_udwParenDepth == 0) {
                    ++c.p;
                    return Ready(c, false);
                }
                state = EExpression::Body;
                break;
            }
            if (cls == kClassDoubleQuote && state != EExpression::AfterSingleQuote) {
                state = EExpression::DoubleQuoted;
            } else if (cls == kClassSingleQuote && state != EExpression::AfterDoubleQuote) {
                state = EExpression::SingleQuoted;
            } else if (cls == kClassHash && state == EExpression::Body) {
                state = EExpression::Hash;
            } else {
                state = EExpression::Body;
            }
            break;
        case EExpression::DoubleQuoted:
            if (cls == kClassDoubleQuote) {
                state = EExpression::AfterDoubleQuote;
            }
            break;
        case EExpression::SingleQuoted:
            if (cls == kClassSingleQuote) {
                state = EExpression::AfterSingleQuote;
            }
            break;
        case EExpression::Hash:
            if (cls == kClassDigit) {
                if (ch == '0') {
                    // No indefinite block inside an expression.
                    ++c.p;
                    m_udwTokenClass = SYNERR;
                    return SkipUnit(c);
                }
                m_ucBlockDigits = static_cast<uint8_t>(ch - '0');
                m_udwBlockLength = 0;
                state = EExpression::BlockLength;
            } else {
                state = EExpression::Body;
            }
            break;
        case EExpression::BlockLength:
            if (cls != kClassDigit) {
                return ErrorOrPercent(c, ch, m_udwTokenLength == 0);
            }
            m_udwBlockLength = m_udwBlockLength * 10 + static_cast<uint64_t>(ch - '0');
            if (m_ucBlockDigits > 0) {
                --m_ucBlockDigits;
            }
            if (m_ucBlockDigits == 0) {
                state = m_udwBlockLength != 0 ? EExpression::BlockBytes : EExpression::Body;
            }
            break;
        case EExpression::BlockBytes:
            if (m_udwBlockLength > 0) {
                --m_udwBlockLength;
            }
            if (m_udwBlockLength == 0) {
                state = EExpression::Body;
            }
            break;
        }
        ++c.p;
        ++m_udwTokenLength;
    }
}

}  // namespace QvOrvane
