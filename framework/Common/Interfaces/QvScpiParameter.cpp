#include "QvScpiParameter.h"

#include <cstring>

namespace QvOrvane {

bool SScpiParameter::SetBufferText(const char* text, uint64_t length) noexcept
{
    if (length >= kTextBufferSize) {
        return false;
    }
    if (length != 0) {
        std::memmove(m_acText, text, length);
    }
    m_acText[length] = '\0';
    m_pText = m_acText;
    m_uTextLength = length;
    return true;
}

void SScpiParameter::CopyFrom(const SScpiParameter& other) noexcept
{
    m_uKind = other.m_uKind;
    m_uValue = other.m_uValue;
    m_uTextLength = other.m_uTextLength;
    m_iExponent = other.m_iExponent;
    m_iUnit = other.m_iUnit;
    m_iGivenUnit = other.m_iGivenUnit;
    m_bDefaultUnit = other.m_bDefaultUnit;
    m_uBlockLength = other.m_uBlockLength;
    m_pBlockData = other.m_pBlockData;
    m_pRawToken = other.m_pRawToken;
    m_uRawTokenLength = other.m_uRawTokenLength;
    std::memcpy(m_acText, other.m_acText, kTextBufferSize);
    m_pText = other.TextInBuffer() ? m_acText : other.m_pText;
}

void CParameterText::TakeLongText(const std::string& normalised)
{
    m_pLongText = std::make_shared<const std::string>(normalised);
}

}  // namespace QvOrvane
