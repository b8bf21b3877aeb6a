#pragma once
// Short and long forms of a command-tree keyword written in mnemonic case
// (upper-case letters form the short form, the whole word the long form,
// square brackets mark an optional node), and the SCPI short-form helpers.

#include <cstddef>

#include "QvStringEx.h"

namespace QvOrvane {

class CMnemonicForms {
public:
    using String = QvUtilityLib::CQvStringEx<64>;

    CMnemonicForms() = default;
    explicit CMnemonicForms(const String& keyword) { SetMnemonic(keyword); }

    void SetMnemonic(const String& keyword);

    const String& GetName() const noexcept { return m_Name; }
    const String& GetLongForm() const noexcept { return m_LongForm; }
    const String& GetShortForm() const noexcept { return m_ShortForm; }
    const String& GetCapitals() const noexcept { return m_Capitals; }
    const bool& IsOptional() const noexcept { return m_bOptional; }
    const bool& IsIrregular() const noexcept { return m_bIrregular; }

    // The received mnemonic, upper-cased, equals the short form when it has
    // fewer than 5 bytes, else the long form.
    bool Matches(String received) const;
    // Length of the long form when the upper-cased text begins with it, else
    // of the short form when it begins with that, else 0.
    unsigned PrefixMatchLength(String received) const;

private:
    String m_Name;       // keyword without brackets, as written
    String m_LongForm;   // name upper-cased
    String m_ShortForm;  // MakeShortForm of the long form
    String m_Capitals;   // leading upper-case letters of name
    bool m_bOptional = false;
    bool m_bIrregular = false;
};

// First 4 bytes of a text longer than 4 bytes, or 3 when the fourth byte is a
// vowel (A, E, I, O, U in either case); otherwise the whole text. Keeps case.
QvUtilityLib::CQvStringEx<64> MakeShortForm(const QvUtilityLib::CQvStringEx<64>& text);
// Byte length of MakeShortForm's result for a text of length bytes.
inline size_t ShortFormLength(const char* text, size_t length) noexcept
{
    if (length <= 4) {
        return length;
    }
    switch (text[3]) {
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U':
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u': return 3;
    default: return 4;
    }
}
// Each ':'-separated non-empty piece replaced by its short form, joined by ':'.
QvUtilityLib::CQvStringEx<64> MakeShortHeader(const QvUtilityLib::CQvStringEx<64>& header);
// The text is not empty and ends with ']'.
bool EndsWithBracket(const QvUtilityLib::CQvStringEx<64>& text);

}  // namespace QvOrvane
