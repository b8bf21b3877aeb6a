/*
 * Reads single values from raw memory or a variant into an SFormatElement, converts them between
 * integer, float, boolean and text types, and turns them into output bytes or text. A value
 * usually goes from ElementFromMemory through one or more ConvertElement calls to ElementBytes or
 * a text helper. SetInteger keeps the signed and unsigned members as two views of the same 64
 * bits, which the conversions and the byte output rely on. Number text is printed and parsed
 * independently of the process locale.
 */
#include "QvScpiFormatElement.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "QvVariant.h"

namespace QvOrvane {

namespace {

uint32_t IntegerBits(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 8;
    case VT_I2:
    case VT_UI2: return 16;
    case VT_I4:
    case VT_UI4: return 32;
    default: return 64;
    }
}

// Cuts the bits to the width of vt and, for signed types, copies the sign bit upwards. The bits
// 0xFF give -1 as VT_I1 but 255 as VT_UI1, and 300 as VT_UI1 wraps to 44 without any report.
void SetInteger(VARTYPE vt, uint64_t bits, SFormatElement* pTarget)
{
    const uint32_t width = IntegerBits(vt);
    // A 64-bit value is complete already, and the mask's shift would be undefined for it.
    if (width < 64) {
        const uint64_t mask = (uint64_t{1} << width) - 1;
        bits &= mask;
        if (IsSignedType(vt) && (bits >> (width - 1)) != 0) {
            bits |= ~mask;
        }
    }
    pTarget->m_uUnsigned = bits;
    pTarget->m_iSigned = static_cast<int64_t>(bits);
}

// A float truncated into the integer type vt, or false when out of its range.
bool FloatToInteger(double value, VARTYPE vt, SFormatElement* pTarget)
{
    // NaN and the infinities have no integer value.
    if (!std::isfinite(value)) {
        return false;
    }
    // The fraction goes before the range check, so for VT_I1 both -128.9 and 127.9 are accepted,
    // as -128 and 127, while 128.0 is refused.
    const double t = std::trunc(value);
    const uint32_t width = IntegerBits(vt);
    if (IsSignedType(vt)) {
        // The limits are powers of two, which a double holds exactly; hence the upper one is
        // excluded with >=, where a largest 64-bit value would be rounded.
        const double limit = std::ldexp(1.0, static_cast<int>(width) - 1);
        if (t < -limit || t >= limit) {
            return false;
        }
        SetInteger(vt, static_cast<uint64_t>(static_cast<int64_t>(t)), pTarget);
        return true;
    }
    const double limit = std::ldexp(1.0, static_cast<int>(width));
    // A value between -1 and 0 has been truncated to zero by now and passes.
    if (t < 0 || t >= limit) {
        return false;
    }
    const double top = std::ldexp(1.0, 63);
    // From 2^63 upwards the remainder is converted alone and the top bit is set by hand: 2^63 +
    // 2048 becomes 2048 with bit 63 added.
    const uint64_t bits = t >= top ? (static_cast<uint64_t>(t - top) | (uint64_t{1} << 63)) : static_cast<uint64_t>(t);
    SetInteger(vt, bits, pTarget);
    return true;
}

locale_t CLocale()
{
    // Created once, on first use, and kept for the whole run, since every FloatText call shares
    // it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

bool IsSignedType(VARTYPE vt)
{
    return vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_I8;
}

bool IsUnsignedType(VARTYPE vt)
{
    return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UI8;
}

bool IsFloatType(VARTYPE vt)
{
    return vt == VT_R4 || vt == VT_R8;
}

// A size of 0 marks a type that cannot be formatted, and callers use it as that test. VT_QVUTF8
// counts 8 because its element is a pointer to the text, not the text.
uint32_t FormatElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_QVBOOL: return 1;
    case VT_I2:
    case VT_UI2: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_QVUTF8: return 8;
    default: return 0;
    }
}

void ElementFromMemory(VARTYPE vt, const void* pData, SFormatElement* pElement)
{
    *pElement = SFormatElement();
    pElement->m_uType = vt;
    if (IsSignedType(vt) || IsUnsignedType(vt)) {
        uint64_t bits = 0;
        // Copying bytes instead of dereferencing lets pData be unaligned; the unread upper bytes
        // of bits stay zero until SetInteger extends the sign.
        std::memcpy(&bits, pData, FormatElementSize(vt));  // little-endian host
        SetInteger(vt, bits, pElement);
    } else if (vt == VT_R4) {
        float value = 0;
        std::memcpy(&value, pData, sizeof value);
        pElement->m_dFloat = value;
    } else if (vt == VT_R8) {
        std::memcpy(&pElement->m_dFloat, pData, sizeof(double));
    } else if (vt == VT_QVBOOL) {
        pElement->m_bBool = *static_cast<const uint8_t*>(pData) != 0;
    } else if (vt == VT_QVUTF8) {
        const char* text = nullptr;
        std::memcpy(&text, pData, sizeof text);
        // A null text pointer reads as an empty text.
        pElement->m_sText = text != nullptr ? text : "";
    }
}

bool ElementFromVariant(const CQvVariant& value, SFormatElement* pElement)
{
    const VARTYPE vt = value.vt;
    // An unsupported type returns before *pElement is touched.
    if (FormatElementSize(vt) == 0) {
        return false;
    }
    if (vt == VT_QVUTF8) {
        *pElement = SFormatElement();
        pElement->m_uType = vt;
        pElement->m_sText = value.pszVal != nullptr ? value.pszVal : "";
        return true;
    }
    ElementFromMemory(vt, &value.llVal, pElement);
    return true;
}

// Converts source to vt. *pRange is only ever set, never cleared, so one flag can gather the
// result of many calls and must start as false. A float that does not fit an integer type is the
// one case that sets it; integers wrap, and unusable text gives no report.
void ConvertElement(const SFormatElement& source, VARTYPE vt, SFormatElement* pTarget, bool* pRange)
{
    // The result is built apart and moved out at the end, so source and *pTarget may be the same
    // object.
    SFormatElement target;
    target.m_uType = vt;
    const VARTYPE from = source.m_uType;
    const bool fromInteger = IsSignedType(from) || IsUnsignedType(from);
    if (from == vt) {
        target = source;
    } else if (IsSignedType(vt) || IsUnsignedType(vt)) {
        if (fromInteger) {
            SetInteger(vt, source.m_uUnsigned, &target);
        } else if (IsFloatType(from)) {
            if (!FloatToInteger(source.m_dFloat, vt, &target)) {
                *pRange = true;
            }
        } else if (from == VT_QVBOOL) {
            SetInteger(vt, source.m_bBool ? 1 : 0, &target);
        } else if (from == VT_QVUTF8) {
            int64_t s = 0;
            uint64_t u = 0;
            if (IsSignedType(vt) && ParseSignedText(source.m_sText, &s)) {
                SetInteger(VT_I8, static_cast<uint64_t>(s), &target);
                const SFormatElement wide = target;
                SetInteger(vt, wide.m_uUnsigned, &target);
                // If narrowing changed the number, it did not fit, and zero is stored: "200" as
                // VT_I1 would come back as -56.
                if (target.m_iSigned != s) {
                    target.m_iSigned = 0;
                    target.m_uUnsigned = 0;
                }
            } else if (IsUnsignedType(vt) && ParseUnsignedText(source.m_sText, &u)) {
                SetInteger(vt, u, &target);
                // The same check for unsigned types: "256" as VT_UI1 would wrap to 0.
                if (target.m_uUnsigned != u) {
                    target.m_iSigned = 0;
                    target.m_uUnsigned = 0;
                }
            }
        }
    } else if (IsFloatType(vt)) {
        if (IsSignedType(from)) {
            target.m_dFloat = static_cast<double>(source.m_iSigned);
        } else if (IsUnsignedType(from)) {
            target.m_dFloat = static_cast<double>(source.m_uUnsigned);
        } else if (IsFloatType(from)) {
            target.m_dFloat = source.m_dFloat;
        } else if (from == VT_QVBOOL) {
            target.m_dFloat = source.m_bBool ? 1 : 0;
        } else if (from == VT_QVUTF8 && !ParseFloatText(source.m_sText, &target.m_dFloat)) {
            // Clears what a partly successful parse may have left behind.
            target.m_dFloat = 0;
        }
        if (vt == VT_R4) {
            // Rounds to float precision at once, so text made from a VT_R4 element shows the value
            // a float really holds.
            target.m_dFloat = static_cast<float>(target.m_dFloat);
        }
    } else if (vt == VT_QVBOOL) {
        if (fromInteger) {
            target.m_bBool = source.m_uUnsigned != 0;
        } else if (IsFloatType(from)) {
            target.m_bBool = source.m_dFloat != 0 || std::isnan(source.m_dFloat);
        } else if (from == VT_QVUTF8) {
            double value = 0;
            // Text counts as true only if it is wholly a number other than zero: "1" is true,
            // "0.0" and "ON" are false.
            target.m_bBool = ParseFloatText(source.m_sText, &value) && value != 0;
        }
    } else if (vt == VT_QVUTF8) {
        if (IsSignedType(from)) {
            target.m_sText = std::to_string(source.m_iSigned);
        } else if (IsUnsignedType(from)) {
            target.m_sText = std::to_string(source.m_uUnsigned);
        } else if (IsFloatType(from)) {
            target.m_sText = FloatText(source.m_dFloat, 0);
        } else if (from == VT_QVBOOL) {
            target.m_sText = source.m_bBool ? "1" : "0";
        }
    }
    *pTarget = std::move(target);
}

// Writes exactly FormatElementSize bytes, for which pOut must have room. The VT_UI2 value 0x1234
// gives 34 12, or 12 34 with swap.
void ElementBytes(const SFormatElement& element, bool swap, uint8_t* pOut)
{
    const uint32_t size = FormatElementSize(element.m_uType);
    if (element.m_uType == VT_R4) {
        const float value = static_cast<float>(element.m_dFloat);
        std::memcpy(pOut, &value, sizeof value);
    } else if (element.m_uType == VT_R8) {
        std::memcpy(pOut, &element.m_dFloat, sizeof(double));
    } else if (element.m_uType == VT_QVBOOL) {
        pOut[0] = element.m_bBool ? 1 : 0;
    } else {
        // Shifting yields the lowest byte first, the same order the copied floats have on a
        // little-endian host.
        for (uint32_t i = 0; i < size; ++i) {
            pOut[i] = static_cast<uint8_t>(element.m_uUnsigned >> (8 * i));
        }
    }
    if (swap) {
        // Exchanges bytes from both ends inwards; a one-byte element is left as it is.
        for (uint32_t i = 0; i < size / 2; ++i) {
            std::swap(pOut[i], pOut[size - 1 - i]);
        }
    }
}

// Prints in exponent form with precision digits after the point: 1500 with precision 3 gives
// 1.500E+03. Precision 0 means the printf default of six digits, not none.
std::string FloatText(double value, uint64_t precision)
{
    char text[400];
    // uselocale affects only the calling thread. It guarantees a decimal point whatever locale is
    // set, and the previous locale must be restored before returning.
    const locale_t previous = uselocale(CLocale());
    if (precision == 0) {
        std::snprintf(text, sizeof text, "%E", value);
    } else {
        // The cap of 300 digits keeps sign, point and exponent within the 400-byte buffer.
        std::snprintf(text, sizeof text, "%.*E", static_cast<int>(std::min<uint64_t>(precision, 300)), value);
    }
    uselocale(previous);
    return text;
}

bool ParseSignedText(const std::string& text, int64_t* pValue)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (first != last && *first == '+') {
        ++first;
    }
    if (first == last) {
        return false;
    }
    const auto [end, ec] = std::from_chars(first, last, *pValue);
    // The whole text must be used up. On "12x" the result is false although *pValue already holds
    // 12, so callers may use the value only after true.
    return ec == std::errc() && end == last;
}

bool ParseUnsignedText(const std::string& text, uint64_t* pValue)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    // A minus sign is refused even for "-0".
    if (first == last || *first == '-') {
        return false;
    }
    const auto [end, ec] = std::from_chars(first, last, *pValue);
    return ec == std::errc() && end == last;
}

bool ParseFloatText(const std::string& text, double* pValue)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    if (first == last) {
        return false;
    }
    // from_chars ignores the locale, so the decimal separator is always a point; exponents are
    // accepted, and "1.5E3" gives 1500.
    const auto [end, ec] = std::from_chars(first, last, *pValue);
    return ec == std::errc() && end == last;
}

// The base must lie between 2 and 16, the range the digit table covers.
std::string RadixDigits(uint64_t value, unsigned base)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // The body runs before the test so that 0 yields "0" rather than an empty text. Remainders
    // come lowest digit first and are put in front: 26 in base 16 gives A, then 1A.
    do {
        text.insert(text.begin(), kDigits[value % base]);
        value /= base;
    } while (value != 0);
    return text;
}

}  // namespace QvOrvane
