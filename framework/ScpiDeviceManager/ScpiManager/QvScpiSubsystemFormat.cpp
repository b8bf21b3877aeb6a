#include "QvScpiSubsystemFormat.h"

#include <algorithm>
#include <cstdio>

#include "QvScpiManagerContext.h"
#include "QvScpiParserInterfaces.h"

namespace QvOrvane {

namespace {

constexpr uint64_t kDefaultLengths[8] = {0, 16, 16, 64, 0, 0, 0, 0};
constexpr const char* kFormatNames[8] = {"ASC", "INT", "UINT", "REAL", "HEX", "OCT", "BIN", "PACK"};

// Digits of value in base 2, 8 or 16 (upper case), at least minDigits of them.
std::string Digits(uint32_t value, uint32_t base, uint64_t minDigits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value % base]);
        value /= base;
    } while (value != 0);
    if (text.size() < minDigits) {
        text.insert(0, minDigits - text.size(), '0');
    }
    return text;
}

}  // namespace

CScpiSubsystemFormat::CScpiSubsystemFormat(IScpiManagerContext* pContext) : m_pContext(pContext)
{
}

int32_t CScpiSubsystemFormat::Refuse(int16_t code)
{
    m_iLastError = code;
    return Refused;
}

uint64_t* CScpiSubsystemFormat::LengthOf(uint32_t format)
{
    return format >= 1 && format <= 8 ? &m_aLengths[format - 1] : nullptr;
}

uint64_t CScpiSubsystemFormat::GetDataLength()
{
    const uint64_t* length = LengthOf(m_eDataFormat);
    return length != nullptr ? *length : 0;
}

bool CScpiSubsystemFormat::SetDataLength(uint64_t length)
{
    uint64_t* slot = LengthOf(m_eDataFormat);
    if (slot == nullptr) {
        Refuse(-200);
        return false;
    }
    bool accepted = true;
    switch (m_eDataFormat) {
    case ScpiDataFormat_Integer:
    case ScpiDataFormat_UInteger:
        accepted = length == 8 || length == 16 || length == 32 || length == 64;
        break;
    case ScpiDataFormat_Real:
        accepted = length == 32 || length == 64;
        break;
    default:
        break;
    }
    if (!accepted) {
        Refuse(-222);
        return false;
    }
    *slot = length;
    return true;
}

int32_t CScpiSubsystemFormat::Reset()
{
    m_eByteOrder = ScpiByteOrder_Normal;
    m_eDataFormat = ScpiDataFormat_Ascii;
    for (int i = 0; i < 8; ++i) {
        m_aLengths[i] = kDefaultLengths[i];
    }
    m_bBooleanOption = 0;
    m_eRegisterFormat = ScpiRegisterFormat_Ascii;
    return 0;
}

void CScpiSubsystemFormat::GetSettings(FormatSettings& settings)
{
    settings.m_eByteOrder = m_eByteOrder;
    settings.m_eDataFormat = m_eDataFormat;
    settings.m_iLength = GetDataLength();
    settings.m_bBooleanOption = m_bBooleanOption;
    settings.m_eRegisterFormat = m_eRegisterFormat;
}

bool CScpiSubsystemFormat::SetSettings(const FormatSettings& settings)
{
    const uint32_t byteOrder = m_eByteOrder;
    const uint32_t dataFormat = m_eDataFormat;
    m_eByteOrder = settings.m_eByteOrder;
    m_eDataFormat = settings.m_eDataFormat;
    if (!SetDataLength(settings.m_iLength)) {
        m_eByteOrder = byteOrder;
        m_eDataFormat = dataFormat;
        return false;
    }
    m_bBooleanOption = settings.m_bBooleanOption;
    m_eRegisterFormat = settings.m_eRegisterFormat;
    return true;
}

int32_t CScpiSubsystemFormat::WriteRegisterValue(uint32_t value)
{
    return WriteRegisterValueBits(value, 0);
}

int32_t CScpiSubsystemFormat::WriteRegisterValueBits(uint32_t value, uint64_t minimumBits)
{
    if (minimumBits > 64) {
        return Refuse(-200);
    }
    std::string text;
    switch (m_eRegisterFormat) {
    case ScpiRegisterFormat_Ascii:
        text = std::to_string(value);
        break;
    case ScpiRegisterFormat_Binary:
        text = "#B" + Digits(value, 2, std::max<uint64_t>(1, minimumBits));
        break;
    case ScpiRegisterFormat_Hexadecimal:
        text = "#H" + Digits(value, 16, std::max<uint64_t>(1, (minimumBits + 3) / 4));
        break;
    case ScpiRegisterFormat_Octal:
        text = "#Q" + Digits(value, 8, std::max<uint64_t>(1, (minimumBits + 2) / 3));
        break;
    default:
        return Refuse(-200);
    }
    IQVScpiOutputBuffer* output = m_pContext != nullptr ? m_pContext->GetOutputBuffer() : nullptr;
    if (output == nullptr) {
        return QvScpiInput_Closed;
    }
    uint64_t written = 0;
    return output->WriteUnit(text.size(), text.data(), &written);
}

int32_t CScpiSubsystemFormat::WriteData(const std::string& text)
{
    IQVScpiOutputBuffer* output = m_pContext != nullptr ? m_pContext->GetOutputBuffer() : nullptr;
    if (output == nullptr) {
        return QvScpiInput_Closed;
    }
    uint64_t written = 0;
    return output->WriteData(text.size(), text.data(), &written);
}

int32_t CScpiSubsystemFormat::WriteDouble(double value)
{
    // The other data formats come with the value writers.
    if (m_eDataFormat != ScpiDataFormat_Ascii) {
        return Refuse(-200);
    }
    char text[400];
    const uint64_t precision = m_aLengths[0];
    if (precision == 0) {
        std::snprintf(text, sizeof text, "%E", value);
    } else {
        std::snprintf(text, sizeof text, "%.*E", static_cast<int>(std::min<uint64_t>(precision, 300)), value);
    }
    return WriteData(text);
}

int32_t CScpiSubsystemFormat::WriteSeparator()
{
    if (m_bCollecting || m_iHeaderlessCount > 0) {
        return 0;
    }
    return WriteData(",");
}

int32_t CScpiSubsystemFormat::GetBinaryLayout(uint32_t* pValueSize, uint32_t* pHeaderlessCount, bool* pBinary,
                                              bool* pSwap, uint16_t* pVarType)
{
    uint32_t size = 0;
    bool binary = false;
    uint16_t varType = 0;
    int32_t result = 0;
    const uint64_t length = GetDataLength();
    // Variant types: 16/2/3/20 signed, 17/18/19/21 unsigned, 4 and 5 floats.
    auto bySize = [length](uint16_t t8, uint16_t t16, uint16_t t32, uint16_t t64) -> uint16_t {
        switch (length) {
        case 8:
            return t8;
        case 16:
            return t16;
        case 32:
            return t32;
        case 64:
            return t64;
        default:
            return 0;
        }
    };
    switch (m_eDataFormat) {
    case ScpiDataFormat_Ascii:
    case ScpiDataFormat_Hexadecimal:
    case ScpiDataFormat_Octal:
    case ScpiDataFormat_Binary:
        break;
    case ScpiDataFormat_Integer:
    case ScpiDataFormat_UInteger:
    case ScpiDataFormat_Real:
    case ScpiDataFormat_Packed:
        binary = true;
        size = static_cast<uint32_t>(length / 8);
        if (m_eDataFormat == ScpiDataFormat_Integer) {
            varType = bySize(16, 2, 3, 20);
        } else if (m_eDataFormat == ScpiDataFormat_UInteger) {
            varType = bySize(17, 18, 19, 21);
        } else if (m_eDataFormat == ScpiDataFormat_Real) {
            varType = bySize(0, 0, 4, 5);
        } else {
            varType = bySize(17, 18, 19, 21);
            if (varType == 0) {
                varType = 17;
                size = 1;
            }
        }
        if (varType == 0) {
            result = Refuse(-200);
        }
        break;
    default:
        result = Refuse(-200);
        break;
    }
    if (pValueSize != nullptr) {
        *pValueSize = size;
    }
    if (pHeaderlessCount != nullptr) {
        *pHeaderlessCount = static_cast<uint32_t>(m_iHeaderlessCount);
    }
    if (pBinary != nullptr) {
        *pBinary = binary;
    }
    if (pSwap != nullptr) {
        *pSwap = m_eByteOrder == ScpiByteOrder_Swapped;
    }
    if (pVarType != nullptr) {
        *pVarType = varType;
    }
    return result;
}

void CScpiSubsystemFormat::GetSettingsText(Text& text)
{
    if (m_eDataFormat < 1 || m_eDataFormat > 8 ||
        (m_eByteOrder != ScpiByteOrder_Normal && m_eByteOrder != ScpiByteOrder_Swapped)) {
        text.Clear();
        return;
    }
    std::string settings(kFormatNames[m_eDataFormat - 1]);
    settings += ',';
    settings += std::to_string(GetDataLength());
    settings += ";SWAP ";
    settings += m_eByteOrder == ScpiByteOrder_Normal ? "NORM" : "SWAP";
    text.Append(settings.c_str());
}

void CScpiSubsystemFormat::GetLastError(int16_t* pCode, Text& text)
{
    if (pCode != nullptr) {
        *pCode = m_iLastError;
    }
    text = Text(m_sLastErrorText);
}

}  // namespace QvOrvane
