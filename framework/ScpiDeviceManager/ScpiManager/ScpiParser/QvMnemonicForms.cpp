#include "QvMnemonicForms.h"

#include <cstring>
#include <vector>

namespace QvOrvane {
using String = QvUtilityLib::CQvStringEx<64>;

namespace {
bool StartsWithBytes(const String& text, const String& prefix)
{
    return prefix.ByteLength() <= text.ByteLength() &&
           std::memcmp(text.c_str(), prefix.c_str(), prefix.ByteLength()) == 0;
}
}  // namespace

String MakeShortForm(const String& text)
{
    if (text.ByteLength() <= 4)
        return text;
    return text.Mid(0, ShortFormLength(text.c_str(), text.ByteLength()));
}

String MakeShortHeader(const String& header)
{
    std::vector<String> pieces;
    header.Split(pieces, ':', false);
    for (String& piece : pieces)
        piece = MakeShortForm(piece);
    String result;
    result.Join(pieces.begin(), pieces.end(), ':');
    return result;
}

bool EndsWithBracket(const String& text)
{
    return !text.IsEmpty() && text.c_str()[text.ByteLength() - 1] == ']';
}

void CMnemonicForms::SetMnemonic(const String& keyword)
{
    const size_t n = keyword.ByteLength();
    m_bOptional = n != 0 && keyword.c_str()[0] == '[' && keyword.c_str()[n - 1] == ']';
    if (m_bOptional)
        m_Name = n >= 2 ? keyword.Mid(1, n - 2) : String();
    else
        m_Name = keyword;
    m_LongForm = m_Name;
    m_LongForm.MakeUpper();
    m_ShortForm = MakeShortForm(m_LongForm);
    size_t k = 0;
    while (k < m_Name.ByteLength() && m_Name.c_str()[k] >= 'A' && m_Name.c_str()[k] <= 'Z')
        ++k;
    m_Capitals = m_Name.Mid(0, k);
    m_bIrregular = !(m_Capitals == m_ShortForm);
}

bool CMnemonicForms::Matches(String received) const
{
    received.MakeUpper();
    return received == (received.ByteLength() < 5 ? m_ShortForm : m_LongForm);
}

unsigned CMnemonicForms::PrefixMatchLength(String received) const
{
    if (m_LongForm.IsEmpty())
        return 0;
    received.MakeUpper();
    if (StartsWithBytes(received, m_LongForm))
        return static_cast<unsigned>(m_LongForm.ByteLength());
    if (!m_ShortForm.IsEmpty() && StartsWithBytes(received, m_ShortForm))
        return static_cast<unsigned>(m_ShortForm.ByteLength());
    return 0;
}

}  // namespace QvOrvane
