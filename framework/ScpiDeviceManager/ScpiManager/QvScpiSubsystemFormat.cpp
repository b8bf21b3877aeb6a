/*
 * Holds the data format, byte order and register format, and turns register values into text for
 * the connected output buffer. The current data format selects a slot in the length array, so each
 * format keeps its own length while another is in use. Refused calls go through Refuse, which
 * stores the code that GetLastError later reports. The write helpers answer QvScpiInput_Closed
 * while no buffer is connected, and otherwise hand back the buffer's own result.
 */
#include "QvScpiSubsystemFormat.h"

#include <algorithm>
#include <cstdio>

#include "QvScpiOutputBuffer.h"
#include "QvScpiParserInterfaces.h"

namespace QvOrvane {

namespace {

// Indexed by data format minus one, as kFormatNames is, so both must keep the order of
// ScpiDataFormat. The header initialises m_aLengths with the same numbers; change them together,
// or a new object and a reset one will differ.
constexpr uint64_t kDefaultLengths[8] = {0, 16, 16, 64, 0, 0, 0, 0};
constexpr const char* kFormatNames[8] = {"ASC", "INT", "UINT", "REAL", "HEX", "OCT", "BIN", "PACK"};

// Digits of value in base 2, 8 or 16 (upper case), at least minDigits of them.
std::string Digits(uint32_t value, uint32_t base, uint64_t minDigits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // The body runs once even for zero, which gives "0". Digits come out lowest first and are
    // inserted at the front: 10 in base 2 becomes "1010", and with minDigits 8 "00001010". A
    // longer number is never cut.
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

int32_t CScpiSubsystemFormat::Refuse(int16_t code)
{
    m_iLastError = code;
    return Refused;
}

int32_t CScpiSubsystemFormat::Refuse(int16_t code, const std::string& text)
{
    m_sLastErrorText = text;
    return Refuse(code);
}

uint64_t* CScpiSubsystemFormat::LengthOf(uint32_t format)
{
    return format >= 1 && format <= 8 ? &m_aLengths[format - 1] : nullptr;
}

uint64_t CScpiSubsystemFormat::GetDataLength()
{
    // An unknown format reads as length 0 and leaves the last error alone.
    const uint64_t* length = LengthOf(m_eDataFormat);
    return length != nullptr ? *length : 0;
}

// Checks the length against the current data format, so the format has to be set first. Integers
// take 8, 16, 32 or 64, reals 32 or 64, and the other formats take any number. A refusal leaves
// the stored length as it was.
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
    case ScpiDataFormat_UInteger: accepted = length == 8 || length == 16 || length == 32 || length == 64; break;
    case ScpiDataFormat_Real: accepted = length == 32 || length == 64; break;
    default: break;
    }
    if (!accepted) {
        Refuse(-222);
        return false;
    }
    *slot = length;
    return true;
}

// Restores the settings only; the last error, the headerless count and the output connection stay.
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
    // The order and format are replaced before the length is tried, because SetDataLength judges
    // by the current format. Real with length 16, for example, is refused with -222 and both old
    // values return. The remaining two settings are assigned only after success, so a refusal
    // changes no setting.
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

// minimumBits sets the zero padding, rounded up to whole digits: 5 with 10 bits gives "#H005" in
// hexadecimal, (10 + 3) / 4 = 3 digits, and "#Q0005" in octal. Decimal output ignores it. Bad
// arguments are refused before the output is looked at, so they are recorded even with no buffer
// connected.
int32_t CScpiSubsystemFormat::WriteRegisterValueBits(uint32_t value, uint64_t minimumBits)
{
    if (minimumBits > 64) {
        return Refuse(-200);
    }
    std::string text;
    switch (m_eRegisterFormat) {
    case ScpiRegisterFormat_Ascii: text = std::to_string(value); break;
    case ScpiRegisterFormat_Binary: text = "#B" + Digits(value, 2, std::max<uint64_t>(1, minimumBits)); break;
    case ScpiRegisterFormat_Hexadecimal:
        text = "#H" + Digits(value, 16, std::max<uint64_t>(1, (minimumBits + 3) / 4));
        break;
    case ScpiRegisterFormat_Octal: text = "#Q" + Digits(value, 8, std::max<uint64_t>(1, (minimumBits + 2) / 3)); break;
    default: return Refuse(-200);
    }
    if (m_pOutput == nullptr) {
        return QvScpiInput_Closed;
    }
    uint64_t written = 0;
    return m_pOutput->WriteUnit(text.size(), text.data(), &written);
}

int32_t CScpiSubsystemFormat::WriteData(const std::string& text)
{
    if (m_pOutput == nullptr) {
        return QvScpiInput_Closed;
    }
    uint64_t written = 0;
    return m_pOutput->WriteData(text.size(), text.data(), &written);
}

int32_t CScpiSubsystemFormat::WriteBytes(const void* pBytes, uint64_t count)
{
    if (m_pOutput == nullptr) {
        return QvScpiInput_Closed;
    }
    uint64_t written = 0;
    return m_pOutput->WriteData(count, static_cast<const char*>(pBytes), &written);
}

int32_t CScpiSubsystemFormat::WriteSeparator()
{
    // Values that share one block header follow each other without commas, since a comma would be
    // read as part of the binary data.
    if (m_bCollecting || m_iHeaderlessCount > 0) {
        return 0;
    }
    return WriteData(",");
}

int32_t CScpiSubsystemFormat::ElementFormat(uint32_t format, uint64_t length, int64_t* pSize, bool* pBinary,
                                            uint16_t* pVarType)
{
    *pSize = 0;
    *pBinary = false;
    *pVarType = VT_EMPTY;
    // Element types by length 8, 16, 32, 64.
    auto bySize = [length](uint16_t t8, uint16_t t16, uint16_t t32, uint16_t t64) -> uint16_t {
        switch (length) {
        case 8: return t8;
        case 16: return t16;
        case 32: return t32;
        case 64: return t64;
        default: return VT_EMPTY;
        }
    };
    uint16_t varType = VT_EMPTY;
    switch (format) {
    // Text formats have no element layout: success with size 0, not binary and VT_EMPTY.
    case ScpiDataFormat_Ascii:
    case ScpiDataFormat_Hexadecimal:
    case ScpiDataFormat_Octal:
    case ScpiDataFormat_Binary: return 0;
    case ScpiDataFormat_Integer: varType = bySize(VT_I1, VT_I2, VT_I4, VT_I8); break;
    case ScpiDataFormat_UInteger:
    case ScpiDataFormat_Packed: varType = bySize(VT_UI1, VT_UI2, VT_UI4, VT_UI8); break;
    case ScpiDataFormat_Real: varType = bySize(VT_EMPTY, VT_EMPTY, VT_R4, VT_R8); break;
    default: return Refuse(-200);
    }
    *pBinary = true;
    *pSize = static_cast<int64_t>(length / 8);
    // Packed data whose length is no element width, such as its default 0, is laid out as single
    // bytes.
    if (varType == VT_EMPTY && format == ScpiDataFormat_Packed) {
        varType = VT_UI1;
        *pSize = 1;
    }
    *pVarType = varType;
    // Size and binary flag are already set when this refuses: real with length 16 leaves size 2
    // and binary true, so the result must be checked first.
    return varType == VT_EMPTY ? Refuse(-200) : 0;
}

int32_t CScpiSubsystemFormat::GetBinaryElementFormat(int64_t* pElementSize, int64_t* pHeaderlessCount, uint8_t* pBinary,
                                                     uint8_t* pSwap, uint16_t* pVarType)
{
    int64_t size = 0;
    bool binary = false;
    uint16_t varType = VT_EMPTY;
    // The outputs below are filled even when this is refused, and null ones are skipped.
    const int32_t result = ElementFormat(m_eDataFormat, GetDataLength(), &size, &binary, &varType);
    if (pElementSize != nullptr) {
        *pElementSize = size;
    }
    if (pHeaderlessCount != nullptr) {
        *pHeaderlessCount = static_cast<int64_t>(m_iHeaderlessCount);
    }
    if (pBinary != nullptr) {
        *pBinary = binary ? 1 : 0;
    }
    if (pSwap != nullptr) {
        *pSwap = m_eByteOrder == ScpiByteOrder_Swapped ? 1 : 0;
    }
    if (pVarType != nullptr) {
        *pVarType = varType;
    }
    return result;
}

std::string CScpiSubsystemFormat::SettingsText(uint32_t format, uint64_t length) const
{
    // Guards the name lookup below; an empty result tells the caller that the format or byte order
    // is out of range. Integer defaults give "INT,16;SWAP NORM".
    if (format < 1 || format > 8 || (m_eByteOrder != ScpiByteOrder_Normal && m_eByteOrder != ScpiByteOrder_Swapped)) {
        return std::string();
    }
    std::string settings(kFormatNames[format - 1]);
    settings += ',';
    settings += std::to_string(length);
    settings += ";SWAP ";
    settings += m_eByteOrder == ScpiByteOrder_Normal ? "NORM" : "SWAP";
    return settings;
}

void CScpiSubsystemFormat::GetSettingsText(Text& text)
{
    const std::string settings = SettingsText(m_eDataFormat, GetDataLength());
    if (settings.empty()) {
        text.Clear();
        return;
    }
    text.Append(settings.c_str());
}

// Reading does not clear the error, so it stays until another refusal replaces it.
void CScpiSubsystemFormat::GetLastError(int16_t* pCode, Text& text)
{
    if (pCode != nullptr) {
        *pCode = m_iLastError;
    }
    text = Text(m_sLastErrorText);
}

}  // namespace QvOrvane
