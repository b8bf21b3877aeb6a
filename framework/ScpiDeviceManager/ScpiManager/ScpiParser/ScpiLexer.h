#pragma once
// Lexer of the SCPI parser: cuts one program message into tokens, reading the
// bytes in place from the connection's input buffer. One hand-written machine:
// GetNextToken dispatches on the first byte to one scanner per token kind.
//
// The lexer state is the parser's read position, its unit text and the current
// token. The parser derives from CScpiLexer, drives it with its expected-token
// mask and reads the tokens back through the accessors below.
//
// Quoted strings open only in data position: after white space that follows
// the first header byte of a program message unit, up to the unit's end (';'
// or LF outside strings, or the end of the message). Elsewhere a quote is an
// invalid character: a syntax error that skips to the unit's end.
//
// Threading: none; the owning parser serialises all calls.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "QvScpiResultCodes.h"
#include "ScpiTokenClass.h"

namespace QvOrvane {

class IQVScpiInputBuffer;
class CObjectDataReferenceBase;

class CScpiLexer {
public:
    // Results of GetNextToken.
    static constexpr int32_t kTokenReady = 0;
    static constexpr int32_t kEndInsideToken = 1;  // message ended in a string, expression or block header
    static constexpr int32_t kInputAborted = 3;    // the input buffer reported a negative result

    // Input state: 0 while reading, kInputEnded once the end of the message was
    // seen, or the negative result of the input buffer. The parser returns it.
    static constexpr int32_t kInputEnded = QvScpiParser_MessageComplete;

    // The unit text keeps the first kUnitTextSize bytes of the unit; it is read
    // back as an error detail of at most kUnitTextSize - 1 bytes.
    static constexpr size_t kUnitTextSize = 129;

    CScpiLexer();
    virtual ~CScpiLexer();

    CScpiLexer(const CScpiLexer&) = delete;
    CScpiLexer& operator=(const CScpiLexer&) = delete;

    // One token: 0 when ready (class, text and block length are set), else one
    // of the results above. The class and the numeric suffix are cleared on
    // entry; the token text is kept by tokens that carry none (HDR, QMARK,
    // UNIT, MESS, DATA) so that a pending string is still there at the next ','.
    int32_t GetNextToken();

    // Reads one character into the current character. Sets the input state to
    // a negative buffer result, or clears the current-character flag at the end
    // of the message; a buffer result outside those is a fatal framework error.
    void ReadCharacter()
    {
        if (!TakeChunkByte()) {
            FetchAndReadCharacter();
        }
    }
    // Steps back over one character, or over at most n (bounded by the unget
    // count); the input state becomes 0.
    void StepBack()
    {
        if (m_udwUngetCount > 0) {
            --m_pChunk;
            --m_udwUngetCount;
            if (m_udwUnitTextCount > 0) {
                --m_udwUnitTextCount;
                m_udwUnitTextKept = std::min(m_udwUnitTextKept, m_udwUnitTextCount);
            }
        }
        m_iInputState = 0;
    }
    void StepBack(uint64_t n);
    // Takes the white space and ';' before a program message unit, fetching
    // as needed; the unget count and the unit text are cleared. Inline, in
    // ScpiLexerInline.h.
    void SkipUnitSeparators();

    // Input buffer the bytes come from (not owned).
    void SetInputBuffer(IQVScpiInputBuffer* pInputBuffer) { m_pInputBuffer = pInputBuffer; }
    IQVScpiInputBuffer* GetInputBuffer() const { return m_pInputBuffer; }

    // Clears the read position, the current character and the input state.
    // The fetched chunk may be gone: unit bytes not yet written into the unit
    // text are not read (a reader writes them before it returns).
    void ResetReadPosition()
    {
        if (m_udwUnitTextKept != m_udwUnitTextCount) {
            m_bUnitTextAscii = false;  // the unwritten bytes are an earlier unit's
        }
        m_udwUnitTextKept = m_udwUnitTextCount;
        m_udwInpBufOffs = 0;
        m_pChunk = nullptr;
        m_pChunkEnd = nullptr;
        m_udwUngetCount = 0;
        m_uCurrentChar = 0;
        m_iInputState = 0;
    }
    // Clears the token text, the string buffer and the unit text; the next
    // token begins a program message unit.
    void ResetToken()
    {
        ClearToken();
        m_sStringBuffer.clear();
        ClearUnitText();
        m_ePosition = EPosition::UnitStart;
    }

    // Read position: m_udwInpBufOffs is the input-buffer offset up to which
    // bytes have been fetched; the chunk holds the fetched bytes not yet read.
    uint64_t GetInpBufOffs() const { return m_udwInpBufOffs; }
    void SetInpBufOffs(uint64_t offset) { m_udwInpBufOffs = offset; }
    const char* GetChunk() const { return m_pChunk; }
    uint64_t GetChunkCount() const { return static_cast<uint64_t>(m_pChunkEnd - m_pChunk); }
    // Unread chunk bytes go back to the buffer; without a chunk there is
    // nothing to step back into.
    void DropChunk()
    {
        KeepUnitText();
        m_udwInpBufOffs -= GetChunkCount();
        m_pChunk = nullptr;
        m_pChunkEnd = nullptr;
        m_udwUngetCount = 0;
    }
    uint64_t GetUngetCount() const { return m_udwUngetCount; }
    void ClearUngetCount() { m_udwUngetCount = 0; }
    int32_t GetInputState() const { return m_iInputState; }
    void SetInputState(int32_t state) { m_iInputState = state; }
    uint8_t GetCurrentChar() const { return static_cast<uint8_t>(m_uCurrentChar); }
    bool HasCurrentChar() const { return (m_uCurrentChar & kRealByte) != 0; }

    // Unit text: the current program message unit as an error detail
    // (QvScpiErrorDetail.h), NUL-terminated: valid UTF-8, at most
    // kUnitTextSize - 1 bytes, ending "..." when the unit is longer. The
    // pointer stays valid while the lexer lives; the text holds until the
    // lexer reads on or the next call.
    const char* GetUnitText()
    {
        // A unit of ASCII characters without NUL that fits, all of it written,
        // is its own detail, terminated where it lies: the unit's next bytes
        // overwrite the NUL.
        if (m_udwUnitTextKept == m_udwUnitTextCount && m_udwUnitTextCount < kUnitTextSize && m_bUnitTextAscii) {
            m_acUnitText[m_udwUnitTextCount] = '\0';
            return m_acUnitText;
        }
        return MakeUnitText();
    }
    uint64_t GetUnitTextCount() const { return m_udwUnitTextCount; }
    void ClearUnitText()
    {
        m_udwUnitTextCount = 0;
        m_udwUnitTextKept = 0;
        m_bUnitTextAscii = true;
    }

    // Token.
    uint32_t GetTokenClass() const { return m_udwTokenClass; }
    void SetTokenClass(uint32_t tokenClass) { m_udwTokenClass = tokenClass; }
    const char* GetTokenStart() const { return m_pTokenStart; }
    uint64_t GetTokenLength() const { return m_udwTokenLength; }
    std::string GetTokenText() const;
    void SetToken(const char* pStart, uint64_t length)
    {
        m_pTokenStart = pStart;
        m_udwTokenLength = length;
    }
    void ClearToken() { SetToken(nullptr, 0); }
    const char* GetSuffixStart() const { return m_pSuffixStart; }
    uint64_t GetSuffixLength() const { return m_udwSuffixLength; }
    // Doubled-quote strings collect here; the parameter code also keeps the
    // normalised text of numbers in it.
    std::string& GetStringBuffer() { return m_sStringBuffer; }
    const std::string& GetStringBuffer() const { return m_sStringBuffer; }
    uint8_t GetBlockDigitCount() const { return m_ucBlockDigits; }
    uint64_t GetBlockLength() const { return m_udwBlockLength; }
    void SetBlockLength(uint64_t length) { m_udwBlockLength = length; }

    // Inputs from the token loop.
    void SetExpectedTokens(uint32_t mask) { m_udwExpectedTokens = mask; }
    uint32_t GetExpectedTokens() const { return m_udwExpectedTokens; }
    void SetRelaxedSyntax(bool bRelaxed) { m_bRelaxedSyntax = bRelaxed; }
    bool GetRelaxedSyntax() const { return m_bRelaxedSyntax; }

    // Pending SCPI error of the unit (0 none). The lexer itself sets only -124
    // (too many length digits) and -103 (no separator after a string).
    int16_t GetPendingError() const { return m_sPendingError; }
    void SetPendingError(int16_t error) { m_sPendingError = error; }

protected:
    // Object named in fatal reports; the parser passes its object data.
    virtual CObjectDataReferenceBase* GetReportObject() const { return nullptr; }
    // GetNextToken inline (ScpiLexerInline.h), for the parser's token loop.
    int32_t NextToken();
    // The header separator as NextToken reads it, when it is expected and the
    // fetched bytes hold it whole with the byte after it; false, with nothing
    // taken, otherwise (ScpiLexerInline.h).
    bool TakeHeaderSeparator();
    // The current character is a ';' just looked at: the next byte may end
    // the unit.
    bool MayEndUnitNext() const { return m_uCurrentChar == (';' | kRealByte); }
    // The ';' that ends the unit as NextToken reads it, when it is expected
    // and the next fetched byte; false, with nothing taken, otherwise
    // (ScpiLexerInline.h).
    bool TakeUnitSeparator();
    // The unit's bytes taken since the unit text was last written lie just
    // before m_pChunk, in the fetched chunk: they are written into the unit
    // text before the chunk goes, when the text is read, and by the reader
    // before it returns.
    void KeepUnitText()
    {
        if (m_udwUnitTextCount > m_udwUnitTextKept) {
            WriteUnitText();
        }
    }
    void WriteUnitText();

private:
    // Where the unit stands: a quote opens a string only in data position.
    enum class EPosition : uint8_t { UnitStart, Header, Data };
    // The bytes a token is read from, and the named states of the scanners
    // that have more than one; defined in ScpiLexer.cpp.
    struct SCursor;
    enum class ENumber : uint8_t;
    enum class ESuffix : uint8_t;
    enum class EExpression : uint8_t;

    // The scanners, one per token kind (ScpiLexer.cpp). Each starts after
    // the byte that chose it, returns a GetNextToken result and leaves the
    // token in the members.
    int32_t LexToken(SCursor c, int ch);
    void EnterUnitBody(SCursor& c);
    int32_t LexHeaderName(SCursor c, bool bMnemonic);
    int32_t LexNumber(SCursor c, ENumber state);
    // A number whose first byte (c.p - 1) is taken already.
    int32_t LexNumberFromByte(SCursor c, uint32_t tokenClass, ENumber state);
    int32_t LexExponent(SCursor c);
    int32_t LexSuffix(SCursor c, ESuffix state, uint64_t length);
    int32_t LexDataSeparator(SCursor c);
    int32_t LexHash(SCursor c);
    int32_t LexRadixDigits(SCursor c);
    int32_t LexBlockLength(SCursor c, bool bParenthesised);
    int32_t LexString(SCursor c, char quote);
    int32_t LexAfterString(SCursor c);
    int32_t LexExpression(SCursor c);
    // A byte that begins no token here: '%' as the unit "PCT" under relaxed
    // syntax when the token is empty, else a syntax error.
    int32_t ErrorOrPercent(SCursor c, int ch, bool bTokenEmpty);
    // The rest of the unit up to ';', LF or the end is skipped.
    int32_t SkipUnit(SCursor c);
    int32_t EndUnit(SCursor c);
    int32_t EndMessage(SCursor c, bool bLineFeed);

    // The next byte without taking it, or kEnd / kAbort (ScpiLexer.cpp).
    int Peek(SCursor& c);
    // Peek once the cursor's bytes are used up at p: takes them and fetches
    // more, which then begin at m_pChunk.
    int Refill(const char* p);
    // Takes the bytes the cursor has passed: read position, unget count and
    // unit text; the current character is the last of them.
    void Commit(const SCursor& c);
    // The token is ready; peeked: the byte at the cursor was read and
    // stepped back over, and is the current character.
    int32_t Ready(const SCursor& c, bool bPeeked);
    // Takes the chunk bytes [begin, next) into the read position and the unit text.
    void TakeRun(const char* begin, const char* next);

    // Takes the next byte of the fetched chunk as ReadCharacter does; false,
    // with nothing changed, when the chunk is used up.
    bool TakeChunkByte()
    {
        if (m_pChunk == m_pChunkEnd) {
            return false;
        }
        const uint8_t byte = static_cast<uint8_t>(*m_pChunk);
        ++m_pChunk;
        ++m_udwUngetCount;
        SetCurrentChar(byte);
        ++m_udwUnitTextCount;
        return true;
    }
    // GetUnitText for the other units: those with bytes still to write, longer
    // than the detail or not plain ASCII.
    const char* MakeUnitText();
    const char* MakeUnitDetail(size_t kept, bool bContinues);
    // ReadCharacter once the fetched chunk is used up.
    void FetchAndReadCharacter();
    // Fetches every byte the buffer holds beyond the read position as the
    // chunk: 0, or kEnd / kAbort (ScpiLexer.cpp) with the current character
    // and the input state set.
    int FetchChunk()
    {
        KeepUnitText();
        return FetchBytes();
    }
    // FetchChunk once the unit text holds every byte taken.
    int FetchBytes();
    bool ExpectsToken(uint32_t tokenClass) const { return (m_udwExpectedTokens & tokenClass) != 0; }
    void ClearSuffix()
    {
        m_pSuffixStart = nullptr;
        m_udwSuffixLength = 0;
    }
    void SetSuffixLength();
    // The end of a string: with doubled quotes the text is the string buffer.
    void EndString();
    void SetErrorIfNone(int16_t error)
    {
        if (m_sPendingError == 0) {
            m_sPendingError = error;
        }
    }

    IQVScpiInputBuffer* m_pInputBuffer = nullptr;

    uint64_t m_udwInpBufOffs = 0;
    const char* m_pChunk = nullptr;     // next unread byte of the fetched chunk
    const char* m_pChunkEnd = nullptr;  // end of the fetched chunk
    uint64_t m_udwUngetCount = 0;       // bytes read since the count was last cleared
    int32_t m_iInputState = 0;
    // The current character, with kRealByte set when it is a real byte: one
    // word, stored once per token and not of a character type, so that its
    // stores alias no other member.
    static constexpr uint32_t kRealByte = 0x100;
    uint32_t m_uCurrentChar = '\n';
    void SetCurrentChar(uint8_t byte) { m_uCurrentChar = byte | kRealByte; }

    char m_acUnitText[kUnitTextSize] = {};
    uint64_t m_udwUnitTextCount = 0;
    // Of the unit's bytes, those written into m_acUnitText (as far as it
    // holds them); the rest are the bytes just before m_pChunk.
    uint64_t m_udwUnitTextKept = 0;
    // Every byte written into m_acUnitText since it was cleared is ASCII
    // without NUL (a byte stepped back over still counts).
    bool m_bUnitTextAscii = true;
    char m_acUnitDetail[kUnitTextSize] = {};  // what GetUnitText last gave, when not the unit text

    uint32_t m_udwTokenClass = ScpiToken::NONE;
    const char* m_pTokenStart = nullptr;
    uint64_t m_udwTokenLength = 0;
    const char* m_pSuffixStart = nullptr;
    uint64_t m_udwSuffixLength = 0;
    std::string m_sStringBuffer;
    uint8_t m_ucBlockDigits = 0;
    uint64_t m_udwBlockLength = 0;
    uint64_t m_udwParenDepth = 0;
    EPosition m_ePosition = EPosition::UnitStart;

    uint32_t m_udwExpectedTokens = 0;
    bool m_bRelaxedSyntax = false;
    int16_t m_sPendingError = 0;
};

}  // namespace QvOrvane
