// CQvVariant type conversion (CoerceVariant, behind ChangeType): scalars, the
// boolean and the two text types into one another.
//
// Every check that can fail comes before the destination changes: the result
// is built in a temporary and moved in at the end. Numbers become integers
// without range check (only the low bits remain), except that a
// floating-point value whose truncation does not fit the intermediate
// integer (or is NaN) fails with -50. Texts are parsed whole and range
// checked. The Windows ANSI code page of the BSTR conversions is UTF-8 here.
#include "QvVariant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "QvConversions.h"
#include "QvSystemError.h"
#include "QvUtf.h"

namespace QvOrvane {

namespace {

using String = CQvVariant::String;

const char kModule[] = "Common/QvOrvaneCommon/Src/CQvVariant";
const char kNotCoerced[] = "ToDo: Coerce value if this is really required!";

constexpr int32_t kOk = 0;
// Also the result for a text that is no number or no boolean word.
constexpr int32_t kOutOfRange = -50;
constexpr int32_t kMismatch = -51;
// Returned only when an empty variant cannot get its empty BSTR; the other failed allocations
// throw std::bad_alloc.
constexpr int32_t kNoMemory = -5;

[[noreturn]] void Fatal(const char* condition, int line, const char* message, int32_t code)
{
    SystemError(condition, kModule, __TIMESTAMP__, line, nullptr, nullptr, nullptr, message, code);
}

// Convert works on pairs of these kinds, so the many type tags shrink to six groups that convert
// into one another. Unsupported covers everything KindOf does not list, arrays, references and
// VT_ERROR included.
enum class EKind { Empty, Integer, Floating, Boolean, Utf8, Bstr, Unsupported };

EKind KindOf(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY: return EKind::Empty;
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: return EKind::Integer;
    case VT_R4:
    case VT_R8: return EKind::Floating;
    case VT_QVBOOL: return EKind::Boolean;
    case VT_QVUTF8: return EKind::Utf8;
    case VT_BSTR: return EKind::Bstr;
    default: return EKind::Unsupported;
    }
}

// Tells Convert how to read the bits from IntegerBits. Without it a VT_I4 of -1 would turn into
// about 1.8e19 as a double.
bool IsSignedInteger(VARTYPE vt)
{
    return vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_INT || vt == VT_I8;
}

// The integer widened by its own signedness, as 64 bits.
uint64_t IntegerBits(const CQvVariant& v)
{
    // A VT_I1 of -1 gives sixty-four one bits, a VT_UI1 of 255 gives 0xFF.
    switch (v.vt) {
    case VT_I1: return static_cast<uint64_t>(static_cast<int64_t>(v.cVal));
    case VT_UI1: return v.bVal;
    case VT_I2: return static_cast<uint64_t>(static_cast<int64_t>(v.iVal));
    case VT_UI2: return v.uiVal;
    case VT_I4:
    case VT_INT: return static_cast<uint64_t>(static_cast<int64_t>(v.lVal));
    case VT_UI4:
    case VT_UINT: return v.ulVal;
    default: return v.ullVal;
    }
}

// Stores the low bits that the integer type vt holds.
void StoreIntegerBits(CQvVariant& r, VARTYPE vt, uint64_t bits)
{
    // The Store functions overwrite r without freeing anything, so r must not own memory.
    // CoerceVariant passes a fresh variant.
    r.vt = vt;
    r.ullVal = 0;
    // Signed targets are written through the unsigned field of the same width, as the bits are the
    // same. Storing 300 as VT_UI1 keeps 44.
    switch (vt) {
    case VT_I1:
    case VT_UI1: r.bVal = static_cast<uint8_t>(bits); break;
    case VT_I2:
    case VT_UI2: r.uiVal = static_cast<uint16_t>(bits); break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: r.ulVal = static_cast<uint32_t>(bits); break;
    default: r.ullVal = bits; break;
    }
}

// Rounded to the nearest float; beyond the float range an infinity (the
// plain cast is undefined there).
float ToFloat(double value)
{
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    // Halfway between the largest float and 2^128: from here on the nearest is infinity.
    constexpr double kRoundsToInfinity = 340282356779733661637539395458142568448.0;
    const double magnitude = std::fabs(value);
    if (magnitude >= kRoundsToInfinity) {
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    // Between the largest float and the halfway point, the nearest float is the largest one. NaN
    // fails both comparisons and passes through the cast.
    if (magnitude > kFloatMax) {
        return value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    }
    return static_cast<float>(value);
}

void StoreFloating(CQvVariant& r, VARTYPE vt, double value)
{
    r.vt = vt;
    r.ullVal = 0;
    if (vt == VT_R4) {
        r.fltVal = ToFloat(value);
    } else {
        r.dblVal = value;
    }
}

void StoreBoolean(CQvVariant& r, bool value)
{
    r.vt = VT_QVBOOL;
    r.ullVal = 0;
    r.qvBool = value ? 1 : 0;
}

// A heap copy of the text as type 101; an empty text is a null value.
void StoreUtf8(CQvVariant& r, const char* pText, size_t length)
{
    // The type may be set before the allocation: if malloc fails, r is a text with a null pointer,
    // which Clear handles.
    r.vt = VT_QVUTF8;
    r.ullVal = 0;
    if (length == 0) {
        return;
    }
    char* pCopy = static_cast<char*>(std::malloc(length + 1));
    if (pCopy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(pCopy, pText, length);
    pCopy[length] = '\0';
    r.pszVal = pCopy;
}

// UTF-8 text widened into a new BSTR; null text gives a null BSTR.
void StoreBstr(CQvVariant& r, const char* pText, size_t length)
{
    r.vt = VT_BSTR;
    r.ullVal = 0;
    // A null text gives a null pointer, while an empty text that is not null gives an allocated
    // BSTR of length zero.
    if (pText == nullptr) {
        return;
    }
    std::u16string wide;
    if (length != 0) {
        // The decoder wants a count of characters, so the bytes go through String to obtain it;
        // the byte length then limits the reads.
        const String text(std::string(pText, length));
        QvUtilityLib::StringDetail::Utf8ToUtf16Bounded(wide, text.c_str(), text.CharLength(), text.ByteLength());
    }
    r.bstrVal = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
    if (r.bstrVal == nullptr) {
        throw std::bad_alloc();
    }
}

void StoreText(CQvVariant& r, VARTYPE vt, const String& text)
{
    // Only the two text types arrive here, because Convert has handled or excluded the other
    // targets.
    if (vt == VT_BSTR) {
        StoreBstr(r, text.c_str(), text.ByteLength());
    } else {
        StoreUtf8(r, text.c_str(), text.ByteLength());
    }
}

String IntegerDigits(const CQvVariant& v)
{
    String text;
    switch (v.vt) {
    case VT_I1: text.AppendInt8(v.cVal); break;
    case VT_UI1: text.AppendUInt8(v.bVal); break;
    case VT_I2: text.AppendInt16(v.iVal); break;
    case VT_UI2: text.AppendUInt16(v.uiVal); break;
    case VT_I4:
    case VT_INT: text.AppendInt32(v.lVal); break;
    case VT_UI4:
    case VT_UINT: text.AppendUInt32InBase(v.ulVal, 10); break;
    case VT_I8: text.AppendInt64(v.llVal); break;
    default: text.AppendUInt64(v.ullVal); break;
    }
    return text;
}

// Truncation toward zero through the intermediate integer of the target;
// false for NaN and for values the intermediate cannot hold.
bool TruncatedBits(double value, VARTYPE vt, uint64_t* pBits)
{
    if (std::isnan(value)) {
        return false;
    }
    const double t = std::trunc(value);
    // VT_UI4 goes through int64_t, so -1.5 is accepted as -1 and StoreIntegerBits keeps
    // 0xFFFFFFFF. VT_UI8 refuses values that truncate below zero.
    switch (vt) {
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
        // The upper limit is 2^63 and exclusive, because 2^63 - 1 is not a double and would round
        // up to 2^63. Casting a value outside the range would be undefined.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) {
            return false;
        }
        *pBits = static_cast<uint64_t>(static_cast<int64_t>(t));
        return true;
    case VT_UI8:
        // A value such as -0.5 truncates to -0.0, which passes the test and gives 0.
        if (!(t >= 0.0 && t < 18446744073709551616.0)) {
            return false;
        }
        *pBits = static_cast<uint64_t>(t);
        return true;
    default:
        // The narrower types share the 32-bit intermediate: 300.7 for VT_UI1 passes as 300 and
        // keeps the low byte 44, while 3e9 fails.
        if (!(t >= -2147483648.0 && t <= 2147483647.0)) {
            return false;
        }
        *pBits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(t)));
        return true;
    }
}

// Rounded (halfway away from zero) and range-checked for the integer target.
bool RoundedBits(double value, VARTYPE vt, uint64_t* pBits)
{
    // Used for numbers parsed from text, where the range of the target itself counts. For VT_UI1,
    // 2.5 gives 3, whereas 255.5 rounds to 256 and fails; TruncatedBits would accept it as 255.
    const double r = std::round(value);
    double low = 0;
    double high = 0;
    switch (vt) {
    case VT_I1:
        low = -128;
        high = 127;
        break;
    case VT_UI1:
        low = 0;
        high = 255;
        break;
    case VT_I2:
        low = -32768;
        high = 32767;
        break;
    case VT_UI2:
        low = 0;
        high = 65535;
        break;
    case VT_I4:
    case VT_INT:
        low = -2147483648.0;
        high = 2147483647.0;
        break;
    case VT_UI4:
    case VT_UINT:
        low = 0;
        high = 4294967295.0;
        break;
    case VT_I8:
        // The 64-bit targets are tested on their own, because their largest values are not doubles
        // and need an exclusive limit.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) {
            return false;
        }
        *pBits = static_cast<uint64_t>(static_cast<int64_t>(r));
        return true;
    default:
        if (!(r >= 0.0 && r < 18446744073709551616.0)) {
            return false;
        }
        *pBits = static_cast<uint64_t>(r);
        return true;
    }
    // Written as a negated range test so that NaN, which fails both comparisons, is refused.
    if (!(r >= low && r <= high)) {
        return false;
    }
    *pBits = static_cast<uint64_t>(static_cast<int64_t>(r));
    return true;
}

// The BSTR's text as UTF-8; null BSTR: no text.
bool Narrow(BSTR text, std::string* pOut)
{
    // *pOut stays untouched, so WordPrefix then sees an empty string and fails with -50.
    if (text == nullptr) {
        return false;
    }
    const uint32_t units = SysStringLen(text);
    // Malformed UTF-16 throws here. CoerceVariant lets the exception through, with its destination
    // still unchanged.
    const QvUtilityLib::Utf16Measure m = QvUtilityLib::MeasureUtf16(text, units);
    // Sized exactly beforehand, since WriteUtf16AsUtf8 does not check the capacity.
    pOut->assign(m.bytes, '\0');
    QvUtilityLib::WriteUtf16AsUtf8(pOut->data(), text, units);
    return true;
}

// A whole text as a number; a NUL inside the text is not part of a number.
bool ParseNumber(const std::string& text, double* pValue)
{
    // StringToDouble receives only a pointer, so without this test 12 followed by a NUL and more
    // text would pass as 12.
    if (text.empty() || text.find('\0') != std::string::npos) {
        return false;
    }
    return QvUtilityLib::StringToDouble(text.c_str(), pValue);
}

// VT_R8 takes the parsed value as it is; VT_R4 and the integers are range-checked first. r is
// written only on success.
int32_t ParseInto(CQvVariant& r, VARTYPE vt, const std::string& text)
{
    double value = 0;
    if (!ParseNumber(text, &value)) {
        return kOutOfRange;
    }
    if (vt == VT_R8) {
        StoreFloating(r, vt, value);
        return kOk;
    }
    if (vt == VT_R4) {
        // The limit is the largest float and is exclusive, so a text cannot become an infinite
        // float. NaN is refused as well.
        if (!(value > -3.4028234663852886e38 && value < 3.4028234663852886e38)) {
            return kOutOfRange;
        }
        StoreFloating(r, vt, value);
        return kOk;
    }
    uint64_t bits = 0;
    if (!RoundedBits(value, vt, &bits)) {
        return kOutOfRange;
    }
    StoreIntegerBits(r, vt, bits);
    return kOk;
}

// Also true for a text that begins with word and goes on after it.
bool EqualsNoCase(const std::string& text, const char* word)
{
    const String s(text);
    return s.StartsWith(word, std::strlen(word), false);
}

// UTF-8 to boolean: the first byte decides.
int32_t FirstLetter(CQvVariant& r, const char* pText)
{
    // A null text is treated like an empty one, and both fail. As only the first byte counts, 10
    // is true and 0.5 is false.
    const char c = pText != nullptr ? pText[0] : '\0';
    if (c == 't' || c == 'T' || c == '1') {
        StoreBoolean(r, true);
        return kOk;
    }
    if (c == '0' || c == 'F' || c == 'f') {
        StoreBoolean(r, false);
        return kOk;
    }
    return kOutOfRange;
}

// BSTR to boolean: "t"/"true" or "1", "f"/"false" or "0".
int32_t WordPrefix(CQvVariant& r, const std::string& text)
{
    if (text.empty()) {
        return kOutOfRange;
    }
    const unsigned char c = static_cast<unsigned char>(text[0]);
    // Any text that starts with t is true, but a digit counts only when it is the whole text. So
    // 10 fails here, while FirstLetter accepts it.
    if (c == 't' || c == 'T' || EqualsNoCase(text, "true") || text == "1") {
        StoreBoolean(r, true);
        return kOk;
    }
    if (c == 'f' || c == 'F' || EqualsNoCase(text, "false") || text == "0") {
        StoreBoolean(r, false);
        return kOk;
    }
    return kOutOfRange;
}

// The value of a reference, read into a variant of the base type.
void ReadReference(const CQvVariant& src, CQvVariant& temp)
{
    if (src.byref == nullptr) {
        Fatal("pSrc->byref != NULL", __LINE__, "Uninitialised reference.", -3);
    }
    size_t bytes = 0;
    // The number of bytes must match the width of the base type, because that many are read from
    // the referenced address.
    switch (src.vt) {
    case VT_BYREF | VT_I2:
    case VT_BYREF | VT_UI2: bytes = 2; break;
    case VT_BYREF | VT_I4:
    case VT_BYREF | VT_R4:
    case VT_BYREF | VT_UI4:
    case VT_BYREF | VT_INT:
    case VT_BYREF | VT_UINT: bytes = 4; break;
    case VT_BYREF | VT_R8:
    case VT_BYREF | VT_I8:
    case VT_BYREF | VT_UI8: bytes = 8; break;
    case VT_BYREF | VT_I1:
    case VT_BYREF | VT_UI1:
    case VT_BYREF | VT_QVBOOL: bytes = 1; break;
    case VT_BYREF | VT_QVUTF8: {
        // A text reference points to a String object, whereas pszVal in a plain variant points to
        // the characters.
        const String* pszSrc = static_cast<const String*>(src.byref);
        if (pszSrc->ByteAtUnsecure(pszSrc->ByteLength()) != '\0') {
            Fatal("pszSrc->ByteAtUnsecure(pszSrc->ByteLength()) == '\\0'", __LINE__, "Invalid string reference!", -1);
        }
        // Makes a copy, so temp owns its text and can be cleared without touching the referenced
        // String.
        CQvVariant text(*pszSrc);
        text.Detach(&temp);
        return;
    }
    // References to VT_EMPTY and VT_BSTR end here too. CanCoerceVariant excludes the same types
    // and must stay in step with this switch.
    default: Fatal("stop on error", __LINE__, "Reference to an unsupported type stored in QvVariant.", -1);
    }
    temp.vt = static_cast<VARTYPE>(src.vt & ~VT_BYREF);
    // Zeroed first, as the narrow types fill only part of the union.
    temp.ullVal = 0;
    std::memcpy(&temp.ullVal, src.byref, bytes);
}

// The conversion proper, into r; the source is no array and no reference.
int32_t Convert(CQvVariant& r, const CQvVariant& src, VARTYPE vt)
{
    // Expects both types to be supported; the default branches of the switches below depend on it.
    const EKind from = KindOf(src.vt);
    const EKind to = KindOf(vt);
    if (to == EKind::Empty) {
        return kOk;
    }
    switch (from) {
    case EKind::Empty:
        switch (to) {
        case EKind::Integer: StoreIntegerBits(r, vt, 0); return kOk;
        case EKind::Floating: StoreFloating(r, vt, 0.0); return kOk;
        case EKind::Boolean: StoreBoolean(r, false); return kOk;
        case EKind::Utf8: StoreUtf8(r, nullptr, 0); return kOk;
        default:
            r.vt = VT_BSTR;
            r.ullVal = 0;
            // The target is VT_BSTR here. An empty variant becomes an allocated BSTR of length
            // zero, but a null pointer as VT_QVUTF8.
            r.bstrVal = SysAllocStringLen(nullptr, 0);
            return r.bstrVal != nullptr ? kOk : kNoMemory;
        }
    case EKind::Integer: {
        const uint64_t bits = IntegerBits(src);
        switch (to) {
        case EKind::Integer: StoreIntegerBits(r, vt, bits); return kOk;
        case EKind::Floating:
            StoreFloating(
                r, vt,
                IsSignedInteger(src.vt) ? static_cast<double>(static_cast<int64_t>(bits)) : static_cast<double>(bits));
            if (vt == VT_R4) {
                // Rounded once, straight to float precision.
                r.fltVal =
                    IsSignedInteger(src.vt) ? static_cast<float>(static_cast<int64_t>(bits)) : static_cast<float>(bits);
            }
            return kOk;
        case EKind::Boolean: StoreBoolean(r, bits != 0); return kOk;
        default: StoreText(r, vt, IntegerDigits(src)); return kOk;
        }
    }
    case EKind::Floating: {
        const double value = src.vt == VT_R4 ? static_cast<double>(src.fltVal) : src.dblVal;
        switch (to) {
        case EKind::Integer: {
            uint64_t bits = 0;
            if (!TruncatedBits(value, vt, &bits)) {
                return kOutOfRange;
            }
            StoreIntegerBits(r, vt, bits);
            return kOk;
        }
        case EKind::Floating: StoreFloating(r, vt, value); return kOk;
        // Values that IsEqual takes as equal to zero give false.
        case EKind::Boolean: StoreBoolean(r, !QvUtilityLib::IsEqual(value, 0.0)); return kOk;
        default: {
            String text;
            // The text is made from the widened value, so a VT_R4 of 0.1 arrives here as
            // 0.10000000149011612.
            QvUtilityLib::AppendDouble(text, value);
            StoreText(r, vt, text);
            return kOk;
        }
        }
    }
    case EKind::Boolean: {
        // Any nonzero byte counts as true and comes out normalised as 1.
        const bool value = src.qvBool != 0;
        switch (to) {
        case EKind::Integer: StoreIntegerBits(r, vt, value ? 1 : 0); return kOk;
        case EKind::Floating: StoreFloating(r, vt, value ? 1.0 : 0.0); return kOk;
        case EKind::Boolean: StoreBoolean(r, value); return kOk;
        default: StoreText(r, vt, String(value ? "1" : "0")); return kOk;
        }
    }
    case EKind::Utf8: {
        // A null pszVal is an empty text. It fails with -50 for numbers and booleans, and stays
        // null for both text targets.
        const char* pText = src.pszVal;
        const size_t length = pText != nullptr ? std::strlen(pText) : 0;
        switch (to) {
        case EKind::Integer:
        case EKind::Floating: return ParseInto(r, vt, std::string(pText != nullptr ? pText : "", length));
        case EKind::Boolean: return FirstLetter(r, pText);
        case EKind::Utf8: StoreUtf8(r, pText, length); return kOk;
        default: StoreBstr(r, pText, length); return kOk;
        }
    }
    default: {  // BSTR
        std::string narrow;
        const bool hasText = Narrow(src.bstrVal, &narrow);
        switch (to) {
        case EKind::Integer:
        case EKind::Floating: return hasText ? ParseInto(r, vt, narrow) : kOutOfRange;
        case EKind::Boolean: return WordPrefix(r, narrow);
        case EKind::Utf8: {
            String text;
            // Only the pointer is passed, so this text ends at the first NUL, while narrow holds
            // the full length of the BSTR.
            text.AppendUtf16(src.bstrVal);
            StoreUtf8(r, text.c_str(), text.ByteLength());
            return kOk;
        }
        default:
            r.vt = VT_BSTR;
            r.ullVal = 0;
            if (src.bstrVal != nullptr) {
                r.bstrVal =
                    SysAllocStringByteLen(reinterpret_cast<const char*>(src.bstrVal), SysStringByteLen(src.bstrVal));
                if (r.bstrVal == nullptr) {
                    throw std::bad_alloc();
                }
            }
            return kOk;
        }
    }
    }
}

}  // namespace

// Lets a caller find out beforehand whether CoerceVariant would end in Fatal because of the types.
// It sees only types: a null reference or a destination that holds an array is still fatal.
bool CanCoerceVariant(VARTYPE from, VARTYPE vt)
{
    if ((vt & VT_BYREF) != 0) {
        return true;  // refused with a result code
    }
    if ((from & VT_ARRAY) != 0 || (vt & VT_ARRAY) != 0) {
        return false;
    }
    if ((from & VT_BYREF) != 0) {
        from = static_cast<VARTYPE>(from & ~VT_BYREF);
        if (from == VT_EMPTY || from == VT_BSTR || KindOf(from) == EKind::Unsupported) {
            return false;  // ReadReference knows no such reference
        }
    }
    return KindOf(from) != EKind::Unsupported && KindOf(vt) != EKind::Unsupported;
}

int32_t CoerceVariant(CQvVariant* pDst, const CQvVariant* pSrc, VARTYPE vt)
{
    if (pDst == nullptr) {
        Fatal("pDst != NULL", __LINE__, "Invalid pointer value.", -3);
    }
    if (pSrc == nullptr) {
        Fatal("pSrc != NULL", __LINE__, "Invalid pointer value.", -3);
    }
    // Comes before the checks below, so asking a variant for the type it already has succeeds even
    // for arrays and references.
    if (pSrc->vt == vt && pSrc == pDst) {
        return kOk;
    }
    if ((vt & VT_BYREF) != 0) {
        return kMismatch;
    }
    // A destination that currently holds an array is refused as well, even if source and target
    // type are scalars.
    if ((pSrc->vt & VT_ARRAY) != 0 || (pDst->vt & VT_ARRAY) != 0 || (vt & VT_ARRAY) != 0) {
        Fatal("stop on error", __LINE__, kNotCoerced, -1);
    }
    CQvVariant referenced;
    const CQvVariant* pSource = pSrc;
    if ((pSrc->vt & VT_BYREF) != 0) {
        ReadReference(*pSrc, referenced);
        // ReadReference has already made a copy of the text, so it is moved over instead of being
        // copied again.
        if (referenced.vt == VT_QVUTF8 && vt == VT_QVUTF8) {
            return referenced.Detach(pDst);
        }
        pSource = &referenced;
    }
    if (KindOf(pSource->vt) == EKind::Unsupported || KindOf(vt) == EKind::Unsupported) {
        Fatal("stop on error", __LINE__, kNotCoerced, -1);
    }
    // The negated comparison is true for infinity and NaN alike. NaN is let through to Convert,
    // which fails for integer targets only.
    if (pSource->vt == VT_R4 && !(std::fabs(pSource->fltVal) <= 3.4028235e38f) && !std::isnan(pSource->fltVal)) {
        return kOutOfRange;
    }
    // An infinite source is refused for every target type, even when it would only be copied to
    // another VT_R8.
    if (pSource->vt == VT_R8 && std::isinf(pSource->dblVal)) {
        return kOutOfRange;
    }
    // pSrc may be pDst, so the source has to stay readable until Convert has finished.
    CQvVariant result;
    const int32_t converted = Convert(result, *pSource, vt);
    if (converted == kNoMemory) {
        // The one late failure: the destination is an empty BSTR slot.
        pDst->Clear();
        pDst->vt = VT_BSTR;
        pDst->bstrVal = nullptr;
        return converted;
    }
    if (converted != kOk) {
        return converted;
    }
    if (vt == VT_EMPTY) {
        return pDst->Clear();
    }
    // Detach clears pDst before the move; for a conversion in place, this is where the source
    // value is freed.
    return result.Detach(pDst);
}

}  // namespace QvOrvane
