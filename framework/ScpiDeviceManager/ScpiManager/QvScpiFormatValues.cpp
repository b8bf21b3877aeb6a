// CScpiSubsystemFormat: single typed values, literals, block headers and
// collected blocks.
#include <cmath>

#include "QvLargeInteger.h"
#include "QvScpiFormatElement.h"
#include "QvScpiSubsystemFormat.h"
#include "QvVariant.h"

namespace QvOrvane {

namespace {

// A text that starts with a radix prefix: "0x1F" gives radix 16 and digits "1F", "b0101" gives
// radix 2 and digits "0101". The digits are taken as they stand; a bad one is found only when
// ConvertNumberTextRadix fails in the writer.
struct SLiteral {
    bool m_bLiteral = false;
    int m_iRadix = 0;       // 16 or 2
    std::string m_sDigits;  // after the prefix
    bool m_bZeroPadded = false;
};

// The prefix must stand at position 0 in lower case. Such a text is then a literal for good: the
// writers do not fall back to reading it as a decimal number.
SLiteral ReadLiteral(const SFormatElement& element)
{
    SLiteral literal;
    if (element.m_uType != VT_QVUTF8) {
        return literal;
    }
    const std::string& text = element.m_sText;
    size_t prefix = 0;
    if (text.rfind("0x", 0) == 0) {
        literal.m_iRadix = 16;
        prefix = 2;
    } else if (text.rfind("b", 0) == 0) {
        literal.m_iRadix = 2;
        prefix = 1;
    } else {
        return literal;
    }
    literal.m_bLiteral = true;
    literal.m_sDigits = text.substr(prefix);
    // One digit alone is not padding: "0x0" is an ordinary zero, "0x00" and "0x0F" are padded.
    literal.m_bZeroPadded = literal.m_sDigits.size() >= 2 && literal.m_sDigits[0] == '0';
    return literal;
}

// Only lengthens: a text that already has the digits or more comes back unchanged.
std::string PadFront(std::string text, uint64_t digits)
{
    if (text.size() < digits) {
        text.insert(0, digits - text.size(), '0');
    }
    return text;
}

// Decimal digits of a literal, zero-padded literals to the width of the
// largest value with as many source digits.
bool LiteralDecimal(const SLiteral& literal, std::string* pText)
{
    if (!ConvertNumberTextRadix(literal.m_iRadix, literal.m_sDigits, 10, pText)) {
        return false;
    }
    // "0x0F" has the value 15; the largest two-digit value is FF, 255 with three digits, so the
    // text becomes "015". The second conversion needs no check, as it gets only digits valid in
    // that radix.
    if (literal.m_bZeroPadded) {
        std::string largest;
        ConvertNumberTextRadix(literal.m_iRadix,
                               std::string(literal.m_sDigits.size(), literal.m_iRadix == 16 ? 'F' : '1'), 10, &largest);
        *pText = PadFront(*pText, largest.size());
    }
    return true;
}

// Bits of the two's complement a radix format shows of a signed type.
uint32_t ShownBits(VARTYPE vt, unsigned base)
{
    const uint32_t width = FormatElementSize(vt) * 8;
    // In octal a signed type other than VT_I2 and VT_I8 is shown with 32 bits, so VT_I1 is wider
    // there than its own 8 bits. The other bases use the element's real width.
    if (base == 8 && IsSignedType(vt)) {
        return vt == VT_I2 ? 16 : (vt == VT_I8 ? 64 : 32);
    }
    return width;
}

}  // namespace

int32_t CScpiSubsystemFormat::WriteValue(const CQvVariant& value, uint64_t defaultDigits)
{
    return WriteValueAs(value, defaultDigits, m_eDataFormat, GetDataLength());
}

// The meaning of length depends on the format: precision for floats in ASCII, least number of
// digits in the radix formats, and the element length in the binary formats.
int32_t CScpiSubsystemFormat::WriteValueAs(const CQvVariant& value, uint64_t defaultDigits, uint32_t format,
                                           uint64_t length)
{
    SFormatElement element;
    if (!ElementFromVariant(value, &element)) {
        return Refuse(-200);
    }
    switch (format) {
    case ScpiDataFormat_Ascii: {
        std::string text;
        const SLiteral literal = ReadLiteral(element);
        // Tested before the types, because a literal is also VT_QVUTF8 and would otherwise reach
        // the last branch and be parsed as a decimal number.
        if (literal.m_bLiteral) {
            if (!LiteralDecimal(literal, &text)) {
                return Refuse(-200);
            }
        } else if (IsSignedType(element.m_uType)) {
            text = std::to_string(element.m_iSigned);
        } else if (IsUnsignedType(element.m_uType)) {
            text = std::to_string(element.m_uUnsigned);
        } else if (IsFloatType(element.m_uType)) {
            text = FloatText(element.m_dFloat, length);
        } else if (element.m_uType == VT_QVBOOL) {
            text = element.m_bBool ? "1" : "0";
        } else {
            // Plain text must be a signed integer as a whole. The parsed number is written, not
            // the text itself.
            int64_t number = 0;
            if (!ParseSignedText(element.m_sText, &number)) {
                return Refuse(-200);
            }
            text = std::to_string(number);
        }
        return WriteData(text);
    }
    case ScpiDataFormat_Hexadecimal:
    case ScpiDataFormat_Octal:
    case ScpiDataFormat_Binary: return WriteRadix(value, format, length != 0 ? length : defaultDigits);
    case ScpiDataFormat_Integer:
    case ScpiDataFormat_UInteger:
    case ScpiDataFormat_Real:
    case ScpiDataFormat_Packed: return WriteBinary(value, format, length);
    default: return Refuse(-200);
    }
}

// Collects digits first, then strips leading zeros unless the source was a zero-padded literal,
// then pads to minimumDigits. A VT_I2 of 10 in hexadecimal goes from "000A" to "A", and with a
// minimum of 3 is written as "#H00A".
int32_t CScpiSubsystemFormat::WriteRadix(const CQvVariant& value, uint32_t format, uint64_t minimumDigits)
{
    SFormatElement element;
    if (!ElementFromVariant(value, &element)) {
        return Refuse(-200);
    }
    const unsigned base = format == ScpiDataFormat_Hexadecimal ? 16 : (format == ScpiDataFormat_Octal ? 8 : 2);
    const int radix = static_cast<int>(base);
    const char* prefix = base == 16 ? "#H" : (base == 8 ? "#Q" : "#B");
    const SLiteral literal = ReadLiteral(element);
    std::string digits;
    bool keepZeros = false;
    if (literal.m_bLiteral) {
        keepZeros = literal.m_bZeroPadded;
        const uint64_t n = literal.m_sDigits.size();
        if (literal.m_iRadix == radix) {
            // The conversion to the same radix only checks the digits. The source digits are
            // written, so their letter case stays.
            std::string check;
            if (!ConvertNumberTextRadix(radix, literal.m_sDigits, radix, &check)) {
                return Refuse(-200);
            }
            digits = literal.m_sDigits;
        } else {
            if (!ConvertNumberTextRadix(literal.m_iRadix, literal.m_sDigits, radix, &digits)) {
                return Refuse(-200);
            }
            // Digits needed for all bits the source digits stand for, rounded up. Two hexadecimal
            // digits are 8 bits: (8 + 2) / 3 = 3 octal digits, or 8 binary ones. Five binary
            // digits need (5 + 3) / 4 = 2 hexadecimal digits. This keeps the width of a padded
            // literal; for others the zeros are stripped below.
            uint64_t least = 0;
            if (literal.m_iRadix == 16) {
                least = base == 8 ? (4 * n + 2) / 3 : 4 * n;
            } else {
                least = base == 8 ? (n + 2) / 3 : (n + 3) / 4;
            }
            digits = PadFront(digits, least);
        }
    } else {
        if (element.m_uType == VT_QVUTF8) {
            int64_t number = 0;
            if (!ParseSignedText(element.m_sText, &number)) {
                return Refuse(-200);
            }
            // Both integer members are set because the digits below are taken from the unsigned
            // one, also for a signed type. "-1" thus shows all 64 bits set.
            element = SFormatElement();
            element.m_uType = VT_I8;
            element.m_iSigned = number;
            element.m_uUnsigned = static_cast<uint64_t>(number);
        } else if (IsFloatType(element.m_uType)) {
            bool range = false;
            SFormatElement integer;
            ConvertElement(element, VT_I8, &integer, &range);
            if (range) {
                return Refuse(-222);
            }
            element = integer;
        }
        if (element.m_uType == VT_QVBOOL) {
            digits = element.m_bBool ? "1" : "0";
        } else {
            const uint32_t bits = ShownBits(element.m_uType, base);
            // Shifting a 64-bit value by 64 is undefined, so the full width has its own mask. For
            // 16 bits the mask is 0xFFFF.
            const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
            digits = RadixDigits(element.m_uUnsigned & mask, base);
            if (base != 8) {
                digits = PadFront(digits, base == 16 ? bits / 4 : bits);
            }
        }
    }
    // Digits that are all zeros, or none at all, become a single "0", so a number always follows
    // the prefix.
    if (!keepZeros) {
        const size_t first = digits.find_first_not_of('0');
        digits = first == std::string::npos ? "0" : digits.substr(first);
    }
    return WriteData(prefix + PadFront(digits, minimumDigits));
}

// The text must be a literal, as the caller has checked: radix and digits come straight from
// ReadLiteral. The digits are converted to base 256, so each character of the result is one byte
// of the block.
int32_t CScpiSubsystemFormat::WritePackedLiteral(const std::string& text)
{
    SFormatElement element;
    element.m_uType = VT_QVUTF8;
    element.m_sText = text;
    const SLiteral literal = ReadLiteral(element);
    std::string bytes;
    if (!ConvertNumberTextRadix(literal.m_iRadix, literal.m_sDigits, 256, &bytes)) {
        return Refuse(-200);
    }
    // Its own header: not part of a collected block.
    const bool collecting = m_bCollecting;
    // With the flag set, WriteBlockHeader would add the collected bytes to the total and send
    // them. It also leaves the flag false, hence the saved copy.
    m_bCollecting = false;
    int32_t result = WriteBlockHeader(1, bytes.size());
    m_bCollecting = collecting;
    // For no bytes the header "#10" is already the whole block.
    if (result == 0 && !bytes.empty()) {
        result = WriteData(bytes);
    }
    return result;
}

// Literals leave early, as radix text or as a packed block. Every other value is converted to the
// target element type, and its bytes then go to one of three places: the collected block, the bare
// output of a headerless run, or a small block of their own.
int32_t CScpiSubsystemFormat::WriteBinary(const CQvVariant& value, uint32_t format, uint64_t length)
{
    SFormatElement element;
    if (!ElementFromVariant(value, &element)) {
        return Refuse(-200);
    }
    const SLiteral literal = ReadLiteral(element);
    if (literal.m_bLiteral) {
        // A collected block is raw element bytes under one length; radix text or a nested block
        // cannot stand among them.
        if (m_bCollecting) {
            return Refuse(-200);
        }
        if (format == ScpiDataFormat_Packed) {
            return WritePackedLiteral(element.m_sText);
        }
        // The literal goes out as text but still uses up one value of the headerless run, so the
        // count stays in step with the values.
        if (m_iHeaderlessCount > 0) {
            --m_iHeaderlessCount;
        }
        // Both bases take their least digits from the hexadecimal length; m_aLengths is indexed by
        // format minus one.
        return WriteRadix(value, literal.m_bZeroPadded ? ScpiDataFormat_Binary : ScpiDataFormat_Hexadecimal,
                          m_aLengths[ScpiDataFormat_Hexadecimal - 1]);
    }
    if (element.m_uType == VT_QVUTF8) {
        double number = 0;
        if (!ParseFloatText(element.m_sText, &number)) {
            return Refuse(-200);
        }
        element = SFormatElement();
        element.m_uType = VT_R8;
        element.m_dFloat = number;
    }
    if (element.m_uType == VT_QVBOOL) {
        return Refuse(-200);
    }
    VARTYPE target = VT_EMPTY;
    // Packed output is always floating point: length 32 selects VT_R4, any other length, zero
    // included, VT_R8.
    if (format == ScpiDataFormat_Packed) {
        target = length == 32 ? VT_R4 : VT_R8;
    } else {
        int64_t size = 0;
        bool binary = false;
        if (ElementFormat(format, length, &size, &binary, &target) != 0) {
            return Refused;
        }
    }
    SFormatElement converted;
    bool range = false;
    ConvertElement(element, target, &converted, &range);
    if (range) {
        return Refuse(-222);
    }
    uint8_t bytes[8];
    const uint32_t size = FormatElementSize(target);
    ElementBytes(converted, m_eByteOrder == ScpiByteOrder_Swapped, bytes);
    // Nothing is sent yet: the header needs the total length, which is known only when
    // WriteBlockHeader runs.
    if (m_bCollecting) {
        m_sCollected.append(reinterpret_cast<const char*>(bytes), size);
        return 0;
    }
    if (m_iHeaderlessCount > 0) {
        --m_iHeaderlessCount;
        return WriteBytes(bytes, size);
    }
    // An element has at most 8 bytes, so one length digit is enough: a VT_R4 is written as "#14"
    // and four bytes.
    std::string block = "#1";
    block += static_cast<char>('0' + size);
    block.append(reinterpret_cast<const char*>(bytes), size);
    return WriteData(block);
}

// Announces count * elementSize bytes, which the caller writes afterwards, plus those collected so
// far, which are sent here right behind the header. Collection ends with it, even when a write
// fails. A total that overflows 64 bits is refused.
int32_t CScpiSubsystemFormat::WriteBlockHeader(uint64_t count, uint64_t elementSize)
{
    uint64_t total = 0;
    if (__builtin_mul_overflow(count, elementSize, &total) ||
        (m_bCollecting && __builtin_add_overflow(total, m_sCollected.size(), &total))) {
        return Refuse(-200);
    }
    if (total == 0) {
        return WriteData("#10");
    }
    std::string header;
    const std::string digits = std::to_string(total);
    // The short form has one digit for the number of length digits, so it ends at nine: 12 bytes
    // give "#212", while 1000000000 has ten digits and gives "#(1000000000)".
    if (total >= 1000000000u) {
        header = "#(" + digits + ")";
    } else {
        header = "#" + std::to_string(digits.size()) + digits;
    }
    int32_t result = WriteData(header);
    if (result == 0 && m_bCollecting && !m_sCollected.empty()) {
        result = WriteData(m_sCollected);
    }
    m_sCollected.clear();
    m_bCollecting = false;
    return result;
}

// Collects in the binary formats only; in the others each value is written at once and EndBlock
// has nothing to do. Bytes left from an earlier block are dropped.
void CScpiSubsystemFormat::BeginBlock()
{
    m_sCollected.clear();
    m_bCollecting = m_eDataFormat == ScpiDataFormat_Integer || m_eDataFormat == ScpiDataFormat_UInteger ||
                    m_eDataFormat == ScpiDataFormat_Real || m_eDataFormat == ScpiDataFormat_Packed;
}

int32_t CScpiSubsystemFormat::EndBlock()
{
    if (!m_bCollecting) {
        return 0;
    }
    // A block that got no values writes nothing, not even the empty header "#10".
    if (m_sCollected.empty()) {
        m_bCollecting = false;
        return 0;
    }
    // Zero further elements: the header then covers the collected bytes alone.
    return WriteBlockHeader(0, 0);
}

}  // namespace QvOrvane
