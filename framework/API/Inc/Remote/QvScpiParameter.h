#pragma once
// One parameter of a program message unit as the parsers hand it to an
// execution sink (SScpiParameter), and the snapshot of the current token from
// which a candidate stores a parameter (CParameterText).

#include <cstdint>
#include <memory>
#include <string>

namespace QvOrvane {

class IQVScpiBlockData;

enum EScpiParameterKind : uint32_t {
    ScpiParameter_None = 0,
    ScpiParameter_Numeric = 1,
    ScpiParameter_Keyword = 2,  // an entry of the command's keyword list
    ScpiParameter_String = 3,
    ScpiParameter_Block = 4,
    ScpiParameter_Expression = 5,
    ScpiParameter_NumericKeyword = 6,  // MINimum, MAXimum, DEFault, UP, DOWN, ON, OFF, KEEP
};

// Codes of the numeric keywords (value of a kind-6 record).
enum EScpiNumericKeyword : uint32_t {
    ScpiKeyword_Minimum = 1,
    ScpiKeyword_Maximum = 2,
    ScpiKeyword_Default = 3,
    ScpiKeyword_Up = 4,
    ScpiKeyword_Down = 5,
    ScpiKeyword_On = 6,
    ScpiKeyword_Off = 7,
    ScpiKeyword_Keep = 8,
};

struct SScpiParameter {
    static constexpr size_t kTextBufferSize = 1024;

    SScpiParameter() noexcept { m_acText[0] = '\0'; }
    SScpiParameter(const SScpiParameter& other) noexcept { CopyFrom(other); }
    SScpiParameter& operator=(const SScpiParameter& other) noexcept
    {
        if (this != &other) {
            CopyFrom(other);
        }
        return *this;
    }

    bool TextInBuffer() const noexcept { return m_pText == m_acText; }
    // Copies text into the own buffer; false when it does not fit.
    bool SetBufferText(const char* text, uint64_t length) noexcept;

    uint32_t m_uKind = ScpiParameter_None;
    // Keyword enum (kind 2) or numeric keyword code (kind 6).
    uint32_t m_uValue = 0;
    // NUL-terminated: the own buffer or a text of the candidate's long-text store.
    const char* m_pText = m_acText;
    uint64_t m_uTextLength = 0;
    // Kind 1: the candidate's most recent exponent.
    int32_t m_iExponent = 0;
    // The unit that applies (given, else the first of the suffix list); -1
    // without suffix list.
    int32_t m_iUnit = 0;
    // The unit the message gave; -1 when the default applies.
    int32_t m_iGivenUnit = -1;
    uint8_t m_bDefaultUnit = 1;
    uint64_t m_uBlockLength = 0;
    IQVScpiBlockData* m_pBlockData = nullptr;
    // Kind 1: the number as received.
    const char* m_pRawToken = nullptr;
    uint64_t m_uRawTokenLength = 0;
    char m_acText[kTextBufferSize];

private:
    void CopyFrom(const SScpiParameter& other) noexcept;
};

// The current token as the store operations see it.
struct CParameterText {
    static constexpr size_t kLongText = 1024;

    // raw: the token as the lexer delivered it; normalised: the number text
    // (or the collected string); a normalised text of kLongText bytes or more
    // is held as a shared heap copy instead.
    CParameterText(const char* raw, uint64_t rawLength, const std::string& normalised, bool bQuery)
        : m_pRaw(raw), m_uRawLength(raw != nullptr ? rawLength : 0), m_bQuery(bQuery)
    {
        if (normalised.size() >= kLongText) {
            TakeLongText(normalised);
        } else {
            m_pNormalised = normalised.c_str();
            m_uNormalisedLength = normalised.size();
        }
    }

    const char* m_pRaw = nullptr;
    uint64_t m_uRawLength = 0;
    const char* m_pNormalised = nullptr;
    uint64_t m_uNormalisedLength = 0;
    std::shared_ptr<const std::string> m_pLongText;
    bool m_bQuery = false;

private:
    void TakeLongText(const std::string& normalised);
};

}  // namespace QvOrvane
