// CScpiSubsystemFormat: whole arrays, one or several interleaved, with the
// element conversion chosen by the caller's kind.
#include <vector>

#include "QvScpiFormatElement.h"
#include "QvScpiSubsystemFormat.h"
#include "QvVariant.h"

namespace QvOrvane {

namespace {

// The working record of one array of an output operation.
struct SElementFormatter {
    // The type of the elements as they lie in memory, which decides how they are read.
    VARTYPE m_uElementType = VT_EMPTY;
    // The type each element passes through before it is printed or converted to the binary target.
    VARTYPE m_uIntermediate = VT_EMPTY;
    uint64_t m_iCount = 0;
    uint32_t m_iElementSize = 0;
    // Borrowed from the caller's variant or its array, so the variant must stay alive and
    // unchanged while the record is used.
    const uint8_t* m_pData = nullptr;
};

// Picks the type that the caller's kind forces on an element before output. The step can change
// the value: with kind 4 a VT_R8 of 2.7 becomes the VT_I8 2, and a float target then receives 2.0.
VARTYPE IntermediateType(VARTYPE vt, uint32_t kind)
{
    switch (kind) {
    case 2: return VT_R8;
    // A float holds 24 significant bits, enough for 8-bit and 16-bit integers but not for wider
    // ones: 16777217 would turn into 16777216. Those go through double.
    case 3: return vt == VT_I4 || vt == VT_R8 || vt == VT_UI4 || vt == VT_I8 || vt == VT_UI8 ? VT_R8 : VT_R4;
    case 4:
        if (IsSignedType(vt) || IsUnsignedType(vt)) {
            return vt;
        }
        // Floats get the widest signed integer; booleans and texts get VT_I4.
        return IsFloatType(vt) ? VT_I8 : VT_I4;
    case 5: return VT_QVBOOL;
    case 6: return VT_QVUTF8;
    default: return vt;
    }
}

// Describes a one-dimensional array or a single value in the same form, so that the writing loop
// needs no special case for scalars. False means the variant cannot be written.
bool BuildFormatter(const CQvVariant& value, uint32_t kind, SElementFormatter* pFormatter)
{
    if ((value.vt & VT_ARRAY) != 0) {
        const SAFEARRAY* psa = value.parray;
        const VARTYPE vt = value.vt & VT_TYPEMASK;
        // The loop steps through the data by FormatElementSize, so an array whose own element size
        // differs would be read at wrong offsets.
        if (psa == nullptr || psa->cDims != 1 || FormatElementSize(vt) == 0 ||
            psa->cbElements != FormatElementSize(vt)) {
            return false;
        }
        pFormatter->m_uElementType = vt;
        pFormatter->m_iCount = psa->rgsabound[0].cElements;
        pFormatter->m_pData = static_cast<const uint8_t*>(psa->pvData);
        // An empty array may have no data pointer, as nothing will be read from it.
        if (pFormatter->m_pData == nullptr && pFormatter->m_iCount > 0) {
            return false;
        }
    } else {
        if (FormatElementSize(value.vt) == 0) {
            return false;
        }
        pFormatter->m_uElementType = value.vt;
        pFormatter->m_iCount = 1;
        // A scalar is read in place from the variant's value, as an array of one element.
        pFormatter->m_pData = reinterpret_cast<const uint8_t*>(&value.llVal);
    }
    pFormatter->m_iElementSize = FormatElementSize(pFormatter->m_uElementType);
    pFormatter->m_uIntermediate = IntermediateType(pFormatter->m_uElementType, kind);
    return true;
}

// The text of one element in a text format.
std::string ElementText(const SFormatElement& element, uint32_t format, uint64_t length, bool* pRange)
{
    // In ASCII the length matters only to floats, as digits after the decimal point. In the radix
    // formats below it is the minimum number of digits.
    if (format == ScpiDataFormat_Ascii) {
        if (IsSignedType(element.m_uType)) {
            return std::to_string(element.m_iSigned);
        }
        if (IsUnsignedType(element.m_uType)) {
            return std::to_string(element.m_uUnsigned);
        }
        if (IsFloatType(element.m_uType)) {
            return FloatText(element.m_dFloat, length);
        }
        if (element.m_uType == VT_QVBOOL) {
            return element.m_bBool ? "1" : "0";
        }
        return element.m_sText;
    }
    const unsigned base = format == ScpiDataFormat_Hexadecimal ? 16 : (format == ScpiDataFormat_Octal ? 8 : 2);
    uint64_t bits = 0;
    if (IsSignedType(element.m_uType) || IsUnsignedType(element.m_uType)) {
        const uint32_t width = FormatElementSize(element.m_uType) * 8;
        // Negative integers are held sign-extended to 64 bits, so the mask cuts them back to their
        // own width: a VT_I1 of -1 prints as #HFF. Width 64 is split off because shifting by 64 is
        // undefined.
        bits = width >= 64 ? element.m_uUnsigned : element.m_uUnsigned & ((uint64_t{1} << width) - 1);
    } else if (IsFloatType(element.m_uType)) {
        SFormatElement integer;
        // Floats lose their fraction, so 10.7 prints as #HA; one that does not fit 64 signed bits
        // raises *pRange.
        ConvertElement(element, VT_I8, &integer, pRange);
        bits = integer.m_uUnsigned;
    } else if (element.m_uType == VT_QVBOOL) {
        bits = element.m_bBool ? 1 : 0;
    } else if (!ParseUnsignedText(element.m_sText, &bits)) {
        // The parser may have stored a leading number before failing, as with "12x", so the value
        // is reset.
        bits = 0;
    }
    std::string digits = RadixDigits(bits, base);
    // Pads but never cuts: with length 4, #HFF becomes #H00FF, and longer digits stay whole.
    if (digits.size() < length) {
        digits.insert(0, length - digits.size(), '0');
    }
    return (base == 16 ? "#H" : (base == 8 ? "#Q" : "#B")) + digits;
}

}  // namespace

int32_t CScpiSubsystemFormat::WriteArray(uint8_t separatorFirst, const CQvVariant& array, uint32_t kind)
{
    return WriteArrayAs(separatorFirst, array, kind, m_eDataFormat, GetDataLength());
}

int32_t CScpiSubsystemFormat::WriteArrayAs(uint8_t separatorFirst, const CQvVariant& array, uint32_t kind,
                                           uint32_t format, uint64_t length)
{
    return WriteArrayList(separatorFirst, 1, &array, &kind, format, length);
}

int32_t CScpiSubsystemFormat::WriteArrays(uint8_t separatorFirst, uint64_t count, const CQvVariant* pArrays,
                                          const uint32_t* pKinds)
{
    return WriteArraysAs(separatorFirst, count, pArrays, pKinds, m_eDataFormat, GetDataLength());
}

int32_t CScpiSubsystemFormat::WriteArraysAs(uint8_t separatorFirst, uint64_t count, const CQvVariant* pArrays,
                                            const uint32_t* pKinds, uint32_t format, uint64_t length)
{
    // The pointers are checked before the count, so null is refused even for no arrays. A count of
    // 0 then succeeds without writing a separator, and WriteArrayList can rely on formatters[0].
    if (pArrays == nullptr || pKinds == nullptr) {
        return Refuse(-200);
    }
    if (count == 0) {
        return 0;
    }
    return WriteArrayList(separatorFirst, count, pArrays, pKinds, format, length);
}

int32_t CScpiSubsystemFormat::WriteArrayList(uint8_t separatorFirst, uint64_t count, const CQvVariant* pArrays,
                                             const uint32_t* pKinds, uint32_t format, uint64_t length)
{
    m_iLastError = 0;
    m_sLastErrorText.clear();
    int64_t targetSize = 0;
    bool binary = false;
    VARTYPE target = VT_EMPTY;
    const int32_t layout = ElementFormat(format, length, &targetSize, &binary, &target);
    if (layout != 0) {
        return layout;
    }
    std::vector<SElementFormatter> formatters(count);
    for (uint64_t i = 0; i < count; ++i) {
        // One row takes one element from every array, so all arrays must be of equal length.
        if (!BuildFormatter(pArrays[i], pKinds[i], &formatters[i]) ||
            formatters[i].m_iCount != formatters[0].m_iCount) {
            return Refuse(-200);
        }
    }
    const uint64_t rows = formatters[0].m_iCount;
    const bool swap = m_eByteOrder == ScpiByteOrder_Swapped && targetSize > 1;
    const std::string rangeText = [&] {
        const std::string settings = SettingsText(format, length);
        return "Data range exceeds block data format" + (settings.empty() ? "" : " (" + settings + ")") + ".";
    }();

    // Converts every element, row by row, before anything is written.
    bool range = false;
    std::string text;
    std::string bytes;
    const uint8_t* pDirect = nullptr;
    const SElementFormatter& first = formatters[0];
    // With one array already in the target type and byte order, the caller's memory is the output
    // and no copy is made.
    if (binary && count == 1 && first.m_uElementType == target && first.m_uIntermediate == target && !swap) {
        pDirect = first.m_pData;
    } else {
        // A text answer needs at least one element, while an empty binary block is allowed.
        if (!binary && rows == 0) {
            return Refuse(-200);
        }
        if (binary) {
            bytes.resize(rows * count * static_cast<uint64_t>(targetSize));
        }
        SFormatElement source;
        SFormatElement middle;
        SFormatElement element;
        uint8_t* out = reinterpret_cast<uint8_t*>(bytes.data());
        for (uint64_t row = 0; row < rows; ++row) {
            for (const SElementFormatter& f : formatters) {
                ElementFromMemory(f.m_uElementType, f.m_pData + row * f.m_iElementSize, &source);
                ConvertElement(source, f.m_uIntermediate, &middle, &range);
                if (binary) {
                    ConvertElement(middle, target, &element, &range);
                    ElementBytes(element, swap, out);
                    out += targetSize;
                } else {
                    // The comma precedes every element but the first. Arrays {1,2} and {3,4} give
                    // 1,3,2,4.
                    if (row > 0 || &f != &formatters[0]) {
                        text += ',';
                    }
                    text += ElementText(middle, format, length, &range);
                }
                // Stops at the first value out of range. Nothing has been sent yet, not even the
                // separator, so no partial answer goes out.
                if (range) {
                    return Refuse(-160, rangeText);
                }
            }
        }
    }
    if (separatorFirst != 0) {
        const int32_t separator = WriteSeparator();
        if (separator != 0) {
            // Records the error, but the caller gets the separator's own result.
            Refuse(-200);
            return separator;
        }
    }
    if (!binary) {
        return WriteData(text);
    }
    const uint64_t total = rows * count * static_cast<uint64_t>(targetSize);
    const void* data = pDirect != nullptr ? static_cast<const void*>(pDirect) : bytes.data();
    // Collected bytes carry no block header and do not use up the headerless count.
    if (m_bCollecting) {
        m_sCollected.append(static_cast<const char*>(data), total);
        return 0;
    }
    // Several empty arrays together make one empty block, "#10", or nothing while headerless
    // elements are still due.
    if (total == 0 && count > 1) {
        return m_iHeaderlessCount == 0 ? WriteData("#10") : 0;
    }
    if (m_iHeaderlessCount == 0) {
        const int32_t header = WriteBlockHeader(1, total);
        if (header != 0 || total == 0) {
            return header;
        }
    } else {
        // The count is in elements, not bytes or rows: with 10 left, two arrays of 3 rows leave 4.
        // It stops at 0, after which blocks get headers again.
        const uint64_t elements = rows * count;
        m_iHeaderlessCount = m_iHeaderlessCount > elements ? m_iHeaderlessCount - elements : 0;
    }
    return WriteBytes(data, total);
}

}  // namespace QvOrvane
