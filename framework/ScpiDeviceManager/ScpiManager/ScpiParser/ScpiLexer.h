#pragma once
// Table-driven lexer of the SCPI parser: cuts one program message into tokens,
// reading the bytes in place from the connection's input buffer.
//
// The lexer state is the parser's read position, its unit text and the current
// token. The parser derives from CScpiLexer, drives it with its expected-token
// mask and reads the tokens back through the accessors below.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QvScpiResultCodes.h"
#include "ScpiTokenClass.h"

namespace QvOrvane {

class IQVScpiInputBuffer;
class CObjectDataReferenceBase;

// A token read from the fetched chunk alone. The read position goes to next;
// the last byte taken is the one before it, or next itself when the token
// ended by stepping back over it. A text of null keeps the token text.
struct SChunkToken {
    enum EUnitEnd : uint8_t {
        kNone,
        kSeparator,  // the ';' just taken leaves the unit text
        kLineFeed,   // the line feed leaves it where it was written
    };
    const char* next = nullptr;
    bool steppedBack = false;
    EUnitEnd unitEnd = kNone;
    uint32_t tokenClass = 0;
    const char* text = nullptr;
    uint64_t textLength = 0;
    const char* suffix = nullptr;  // the numeric suffix of a mnemonic, up to the token's end
};

class CScpiLexer {
public:
    // Results of GetNextToken.
    static constexpr int32_t kTokenReady = 0;
    static constexpr int32_t kEndInsideToken = 1;  // message ended in a string, expression or block header
    static constexpr int32_t kUnknownAction = 2;   // the action table holds a code the lexer does not know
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
    // The same token as GetNextToken, by the table machine alone; GetNextToken
    // leaves to it the tokens that its run over the fetched chunk cannot finish.
    int32_t GetNextTokenByTable();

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
            ++m_udwChunkCount;
            --m_udwUngetCount;
            if (m_udwUnitTextCount > 0) {
                --m_udwUnitTextCount;
            }
        }
        m_iInputState = 0;
    }
    void StepBack(uint64_t n);

    // Input buffer the bytes come from (not owned).
    void SetInputBuffer(IQVScpiInputBuffer* pInputBuffer) { m_pInputBuffer = pInputBuffer; }
    IQVScpiInputBuffer* GetInputBuffer() const { return m_pInputBuffer; }

    // Clears the read position, the current character and the input state.
    void ResetReadPosition();
    // Clears the token text, the string buffer and the unit text.
    void ResetToken();

    // Read position: m_udwInpBufOffs is the input-buffer offset up to which
    // bytes have been fetched; the chunk holds the fetched bytes not yet read.
    uint64_t GetInpBufOffs() const { return m_udwInpBufOffs; }
    void SetInpBufOffs(uint64_t offset) { m_udwInpBufOffs = offset; }
    const char* GetChunk() const { return m_pChunk; }
    uint64_t GetChunkCount() const { return m_udwChunkCount; }
    void DropChunk();
    uint64_t GetUngetCount() const { return m_udwUngetCount; }
    void ClearUngetCount() { m_udwUngetCount = 0; }
    int32_t GetInputState() const { return m_iInputState; }
    void SetInputState(int32_t state) { m_iInputState = state; }
    uint8_t GetCurrentChar() const { return m_ucCurrentChar; }
    bool HasCurrentChar() const { return m_udwCurrentCharFlag != 0; }

    // Unit text: the current program message unit as an error detail
    // (QvScpiErrorDetail.h), NUL-terminated: valid UTF-8, at most
    // kUnitTextSize - 1 bytes, ending "..." when the unit is longer. The
    // pointer stays valid while the lexer lives; the next call rewrites it.
    const char* GetUnitText();
    uint64_t GetUnitTextCount() const { return m_udwUnitTextCount; }
    void ClearUnitText() { m_udwUnitTextCount = 0; }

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

private:
    // Runs one action on the current character; may replace the next state.
    enum class EStep { Continue, Redispatch, EndInsideToken, UnknownAction };
    EStep RunAction(uint32_t action, uint32_t state, uint32_t& nextState);
    // One whole token from the fetched chunk, with the read position and the
    // token kept in locals until it is done: the common tokens and their
    // common actions. False, with nothing changed, when the token needs a
    // byte beyond the chunk or another action.
    bool TakeTokenFromChunk();
    // Stores a token that ScanCommonToken (ScpiLexer.cpp) read from the chunk.
    void StoreChunkToken(const SChunkToken& token);
    // Takes the chunk bytes up to next, as TakeChunkByte takes each, and ends
    // the unit text as unitEnd tells; the current character is the byte before
    // next, or next itself after a step back.
    void TakeChunkRun(const char* next, bool steppedBack, SChunkToken::EUnitEnd unitEnd);

    // Takes the next byte of the fetched chunk as ReadCharacter does; false,
    // with nothing changed, when the chunk is used up.
    bool TakeChunkByte()
    {
        if (m_udwChunkCount == 0) {
            return false;
        }
        const uint8_t byte = static_cast<uint8_t>(*m_pChunk);
        ++m_pChunk;
        --m_udwChunkCount;
        ++m_udwUngetCount;
        m_ucCurrentChar = byte;
        m_udwCurrentCharFlag = 1;
        if (m_udwUnitTextCount < kUnitTextSize) {
            m_acUnitText[m_udwUnitTextCount] = static_cast<char>(byte);
        }
        ++m_udwUnitTextCount;
        return true;
    }
    // GetUnitText for a unit that is longer than the detail or not plain ASCII.
    const char* MakeUnitDetail(size_t kept, bool bContinues);
    // ReadCharacter once the fetched chunk is used up.
    void FetchAndReadCharacter();
    bool ExpectsToken(uint32_t tokenClass) const { return (m_udwExpectedTokens & tokenClass) != 0; }
    bool TokenEmpty(uint32_t state) const { return state == 0 || m_udwTokenLength == 0; }
    const char* CurrentCharPointer() const { return m_pChunk - 1; }
    const char* NextCharPointer() const { return m_pChunk; }
    void TokenIsCurrentChar()
    {
        m_pTokenStart = CurrentCharPointer();
        m_udwTokenLength = 1;
    }
    void TokenAfterCurrentChar()
    {
        m_pTokenStart = NextCharPointer();
        m_udwTokenLength = 0;
    }
    void ClearSuffix()
    {
        m_pSuffixStart = nullptr;
        m_udwSuffixLength = 0;
    }
    void SetSuffixLength();
    void SetErrorIfNone(int16_t error)
    {
        if (m_sPendingError == 0) {
            m_sPendingError = error;
        }
    }

    IQVScpiInputBuffer* m_pInputBuffer = nullptr;

    uint64_t m_udwInpBufOffs = 0;
    const char* m_pChunk = nullptr;  // next unread byte of the fetched chunk
    uint64_t m_udwChunkCount = 0;    // bytes of the chunk not yet read
    uint64_t m_udwUngetCount = 0;    // bytes read since the count was last cleared
    int32_t m_iInputState = 0;
    uint8_t m_ucCurrentChar = '\n';
    uint64_t m_udwCurrentCharFlag = 0;  // 1: the current character is a real byte

    char m_acUnitText[kUnitTextSize] = {};
    uint64_t m_udwUnitTextCount = 0;
    char m_acUnitDetail[kUnitTextSize] = {};  // what GetUnitText last gave

    uint32_t m_udwTokenClass = ScpiToken::NONE;
    const char* m_pTokenStart = nullptr;
    uint64_t m_udwTokenLength = 0;
    const char* m_pSuffixStart = nullptr;
    uint64_t m_udwSuffixLength = 0;
    std::string m_sStringBuffer;
    uint8_t m_ucBlockDigits = 0;
    uint64_t m_udwBlockLength = 0;
    uint64_t m_udwParenDepth = 0;

    uint32_t m_udwExpectedTokens = 0;
    bool m_bRelaxedSyntax = false;
    int16_t m_sPendingError = 0;
};

}  // namespace QvOrvane
