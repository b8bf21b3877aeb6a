// CQvVariant: construction, assignment, ownership, copy and comparison.
#include "QvVariant.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QvConversions.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

const char kModule[] = "Common/QvOrvaneCommon/Src/CQvVariant";

// Never returns, so the callers use a checked pointer right after the test without an else branch.
[[noreturn]] void Fatal(const char* condition, int line, const char* message, int32_t code)
{
    SystemError(condition, kModule, __TIMESTAMP__, line, nullptr, nullptr, nullptr, message, code);
}

// A heap copy of length bytes plus a NUL; null for an empty text.
char* CopyText(const char* pText, size_t length)
{
    if (pText == nullptr || length == 0) {
        return nullptr;
    }
    // Allocated with malloc because Clear releases VT_QVUTF8 text with std::free.
    char* pCopy = static_cast<char*>(std::malloc(length + 1));
    if (pCopy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(pCopy, pText, length);
    pCopy[length] = '\0';
    return pCopy;
}

// A BSTR copy of the same byte length (embedded NULs included); null stays null.
BSTR CopyBstr(BSTR text)
{
    return text != nullptr ? SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text))
                           : nullptr;
}

bool IsComparable(VARTYPE vt)
{
    switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_QVBOOL: return true;
    default: return false;
    }
}

// Needs a type that IsComparable accepts. Integers beyond 2^53 can lose low bits: 9007199254740993
// becomes 9007199254740992.
double ToDouble(const CQvVariant& v)
{
    switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4:
    case VT_INT: return v.lVal;
    case VT_UI4:
    case VT_UINT: return v.ulVal;
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_UI8: return static_cast<double>(v.ullVal);
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    default: return v.qvBool != 0 ? 1.0 : 0.0;
    }
}

template <typename T>
int32_t Order(T a, T b)
{
    return a == b ? QvVariant_Equal : (a > b ? QvVariant_Greater : QvVariant_Less);
}

// IsEqual is asked first, so values it takes as equal are not ordered by a tiny difference.
template <typename T>
int32_t OrderFloating(T a, T b)
{
    if (QvUtilityLib::IsEqual(a, b)) {
        return QvVariant_Equal;
    }
    return a > b ? QvVariant_Greater : QvVariant_Less;
}

}  // namespace

// The other constructors delegate here first. Once this one has finished, an exception in their
// bodies runs the destructor, which then finds VT_EMPTY and frees nothing.
CQvVariant::CQvVariant() noexcept
{
    vt = VT_EMPTY;
    wReserved1 = wReserved2 = wReserved3 = 0;
    ullVal = 0;
}

// The destination is already a valid empty variant, so the Clear inside Copy cannot fail. An array
// that cannot be copied shows up as VT_ERROR.
CQvVariant::CQvVariant(const CQvVariant& other) : CQvVariant()
{
    Copy(this, &other);
}

// Delegating to the default constructor zeroes the bytes that a narrow field does not cover. Both
// long and long long use the 64-bit fields, so the type tag does not depend on the width of long.
#define QV_SCALAR_CONSTRUCTOR(Type, Vt, Field)                 \
    CQvVariant::CQvVariant(Type value) noexcept : CQvVariant() \
    {                                                          \
        vt = (Vt);                                             \
        Field = value;                                         \
    }
QV_SCALAR_CONSTRUCTOR(char, VT_I1, cVal)
QV_SCALAR_CONSTRUCTOR(signed char, VT_I1, cVal)
QV_SCALAR_CONSTRUCTOR(unsigned char, VT_UI1, bVal)
QV_SCALAR_CONSTRUCTOR(int16_t, VT_I2, iVal)
QV_SCALAR_CONSTRUCTOR(uint16_t, VT_UI2, uiVal)
QV_SCALAR_CONSTRUCTOR(int32_t, VT_I4, lVal)
QV_SCALAR_CONSTRUCTOR(uint32_t, VT_UI4, ulVal)
QV_SCALAR_CONSTRUCTOR(long, VT_I8, llVal)
QV_SCALAR_CONSTRUCTOR(unsigned long, VT_UI8, ullVal)
QV_SCALAR_CONSTRUCTOR(long long, VT_I8, llVal)
QV_SCALAR_CONSTRUCTOR(unsigned long long, VT_UI8, ullVal)
QV_SCALAR_CONSTRUCTOR(float, VT_R4, fltVal)
QV_SCALAR_CONSTRUCTOR(double, VT_R8, dblVal)
#undef QV_SCALAR_CONSTRUCTOR

CQvVariant::CQvVariant(bool value) noexcept : CQvVariant()
{
    vt = VT_QVBOOL;
    // True is stored as 1, not as the -1 of a Windows VARIANT_BOOL.
    qvBool = value ? 1 : 0;
}

// A null or empty text gives VT_QVUTF8 with a null pszVal, so code that reads pszVal must expect
// null.
CQvVariant::CQvVariant(const char* pText) : CQvVariant()
{
    SetText(pText, pText != nullptr ? std::strlen(pText) : 0);
}

CQvVariant::CQvVariant(const char16_t* pText) : CQvVariant()
{
    // UTF-16 input is kept as VT_QVUTF8, not as VT_BSTR.
    String text;
    text.AppendUtf16(pText);
    SetText(text.c_str(), text.ByteLength());
}

// Only the pointer is passed on, so the text ends at its first NUL.
CQvVariant::CQvVariant(const std::u16string& text) : CQvVariant(text.c_str()) {}

CQvVariant::CQvVariant(const std::string& text) : CQvVariant()
{
    SetText(text.data(), text.size());
}

CQvVariant::CQvVariant(const String& text) : CQvVariant()
{
    SetText(text.c_str(), text.ByteLength());
}

// An empty list, too many entries or a failed array creation leaves the variant VT_EMPTY without
// an error. A failed copy of one text throws std::bad_alloc.
CQvVariant::CQvVariant(const std::vector<std::string>& texts) : CQvVariant()
{
    if (texts.empty() || texts.size() > UINT32_MAX) {
        return;
    }
    SAFEARRAY* psa = SafeArrayCreateVector(VT_QVUTF8, 0, static_cast<uint32_t>(texts.size()));
    void* pData = nullptr;
    if (psa == nullptr || SafeArrayAccessData(psa, &pData) != 0) {
        SafeArrayDestroy(psa);
        return;
    }
    char** ppTexts = static_cast<char**>(pData);
    try {
        for (size_t i = 0; i < texts.size(); ++i) {
            // An empty string becomes a null element, as CopyText returns null for it.
            ppTexts[i] = CopyText(texts[i].data(), texts[i].size());
        }
    } catch (...) {
        // The lock taken by SafeArrayAccessData has to go first, because a locked array refuses to
        // be destroyed.
        SafeArrayUnaccessData(psa);
        SafeArrayDestroy(psa);
        throw;
    }
    SafeArrayUnaccessData(psa);
    // Type and pointer are set only now. Had they been set before the loop, a throw would make the
    // destructor destroy psa a second time.
    vt = VT_ARRAY | VT_QVUTF8;
    parray = psa;
}

// Copies the array and leaves the caller's own untouched. Null gives VT_EMPTY. A failed copy gives
// VT_ERROR with the result code, or -5 when the call reported success but returned no array.
CQvVariant::CQvVariant(const SAFEARRAY* psa) : CQvVariant()
{
    if (psa == nullptr) {
        return;
    }
    SAFEARRAY* pCopy = nullptr;
    const int32_t result = SafeArrayCopy(psa, &pCopy);
    if (result != 0 || pCopy == nullptr) {
        vt = VT_ERROR;
        scode = result != 0 ? result : -5;
        return;
    }
    VARTYPE element = VT_EMPTY;
    SafeArrayGetVartype(pCopy, &element);
    vt = VT_ARRAY | element;
    parray = pCopy;
}

// Stricter than the constructor from a SAFEARRAY pointer: a missing array is VT_ERROR with -4
// instead of VT_EMPTY, and a failed copy ends in Fatal.
CQvVariant::CQvVariant(const CQvSafeArray& array) : CQvVariant()
{
    if (array.m_psa == nullptr) {
        vt = VT_ERROR;
        scode = -4;
        return;
    }
    SAFEARRAY* pCopy = nullptr;
    const int32_t result = SafeArrayCopy(array.m_psa, &pCopy);
    if (result != 0 || pCopy == nullptr) {
        vt = VT_ERROR;
        scode = result != 0 ? result : -5;
        Fatal("stop on error", __LINE__, "error copying SafeArray", scode);
    }
    VARTYPE element = VT_EMPTY;
    SafeArrayGetVartype(pCopy, &element);
    vt = VT_ARRAY | element;
    parray = pCopy;
}

CQvVariant::~CQvVariant()
{
    // Destructors are implicitly noexcept, so an escaping exception would end the program; it is
    // reported instead.
    try {
        Clear();
    } catch (...) {
        QV_REPORT_ERROR("false", "QvOrvane::CQvVariant::~CQvVariant", nullptr, "exception occured during destructor",
                        1);
    }
}

// Overwrites pszVal without freeing it, so the variant must own nothing yet. The type is set after
// the copy, which leaves VT_EMPTY behind if the copy throws.
void CQvVariant::SetText(const char* pText, size_t length)
{
    pszVal = CopyText(pText, length);
    vt = VT_QVUTF8;
}

// When the type stays the same, Clear is skipped. That holds only for types that own no memory,
// scalars and references, so text and array types must not come through here. False means that an
// old array could not be destroyed.
bool CQvVariant::PrepareScalar(VARTYPE type)
{
    return vt == type || Clear() == 0;
}

template <typename T>
CQvVariant& CQvVariant::AssignScalar(VARTYPE type, T value)
{
    if (PrepareScalar(type)) {
        // Zeroed first, as a narrow value fills only some of the eight bytes.
        ullVal = 0;
        // The union's fields all start at the same address, so one copy serves each scalar type. T
        // must not be larger than ullVal.
        std::memcpy(&ullVal, &value, sizeof value);
        vt = type;
    }
    return *this;
}

// Stores the address only. The value pointed to must outlive this variant, and Clear does not free
// it.
CQvVariant& CQvVariant::AssignReference(VARTYPE type, void* pValue)
{
    if (PrepareScalar(type)) {
        byref = pValue;
        vt = type;
    }
    return *this;
}

CQvVariant& CQvVariant::operator=(const CQvVariant& other)
{
    if (this != &other) {
        // Copy's result is dropped: if the old array cannot be destroyed, this variant keeps it
        // and the assignment has no effect.
        Copy(this, &other);
    }
    return *this;
}

CQvVariant& CQvVariant::operator=(bool value)
{
    // The type is spelled out because the conditional expression is an int, which would be copied
    // with its full width.
    return AssignScalar<uint8_t>(VT_QVBOOL, value ? 1 : 0);
}
CQvVariant& CQvVariant::operator=(char value)
{
    return AssignScalar(VT_I1, value);
}
CQvVariant& CQvVariant::operator=(signed char value)
{
    return AssignScalar(VT_I1, value);
}
CQvVariant& CQvVariant::operator=(unsigned char value)
{
    return AssignScalar(VT_UI1, value);
}
CQvVariant& CQvVariant::operator=(int16_t value)
{
    return AssignScalar(VT_I2, value);
}
CQvVariant& CQvVariant::operator=(uint16_t value)
{
    return AssignScalar(VT_UI2, value);
}
CQvVariant& CQvVariant::operator=(int32_t value)
{
    return AssignScalar(VT_I4, value);
}
CQvVariant& CQvVariant::operator=(uint32_t value)
{
    return AssignScalar(VT_UI4, value);
}
CQvVariant& CQvVariant::operator=(long value)
{
    return AssignScalar(VT_I8, value);
}
CQvVariant& CQvVariant::operator=(unsigned long value)
{
    return AssignScalar(VT_UI8, value);
}
CQvVariant& CQvVariant::operator=(long long value)
{
    return AssignScalar(VT_I8, value);
}
CQvVariant& CQvVariant::operator=(unsigned long long value)
{
    return AssignScalar(VT_UI8, value);
}
CQvVariant& CQvVariant::operator=(float value)
{
    return AssignScalar(VT_R4, value);
}
CQvVariant& CQvVariant::operator=(double value)
{
    return AssignScalar(VT_R8, value);
}

CQvVariant& CQvVariant::operator=(int8_t* p)
{
    return AssignReference(VT_BYREF | VT_I1, p);
}
CQvVariant& CQvVariant::operator=(uint8_t* p)
{
    return AssignReference(VT_BYREF | VT_UI1, p);
}
CQvVariant& CQvVariant::operator=(int16_t* p)
{
    return AssignReference(VT_BYREF | VT_I2, p);
}
CQvVariant& CQvVariant::operator=(uint16_t* p)
{
    return AssignReference(VT_BYREF | VT_UI2, p);
}
CQvVariant& CQvVariant::operator=(int32_t* p)
{
    return AssignReference(VT_BYREF | VT_I4, p);
}
CQvVariant& CQvVariant::operator=(uint32_t* p)
{
    return AssignReference(VT_BYREF | VT_UI4, p);
}
CQvVariant& CQvVariant::operator=(int64_t* p)
{
    return AssignReference(VT_BYREF | VT_I8, p);
}
CQvVariant& CQvVariant::operator=(uint64_t* p)
{
    return AssignReference(VT_BYREF | VT_UI8, p);
}
CQvVariant& CQvVariant::operator=(float* p)
{
    return AssignReference(VT_BYREF | VT_R4, p);
}
CQvVariant& CQvVariant::operator=(double* p)
{
    return AssignReference(VT_BYREF | VT_R8, p);
}

// The new value is complete before the old one is cleared. So pText may point into this variant's
// own text, and a copy that throws leaves the old value in place. The other text assignments
// follow the same pattern.
CQvVariant& CQvVariant::operator=(const char* pText)
{
    CQvVariant text(pText);
    text.Detach(this);
    return *this;
}

CQvVariant& CQvVariant::operator=(const std::string& text)
{
    CQvVariant value(text);
    value.Detach(this);
    return *this;
}

CQvVariant& CQvVariant::operator=(const String& text)
{
    CQvVariant value(text);
    value.Detach(this);
    return *this;
}

CQvVariant& CQvVariant::operator=(const char16_t* pText)
{
    CQvVariant value(pText);
    value.Detach(this);
    return *this;
}

CQvVariant& CQvVariant::operator=(const std::u16string& text)
{
    return *this = text.c_str();
}

CQvVariant& CQvVariant::operator=(const std::vector<std::string>& texts)
{
    CQvVariant value(texts);
    value.Detach(this);
    return *this;
}

int32_t CQvVariant::Clear()
{
    return Clear(this);
}

// Frees what the type tag says is owned: an array, a VT_QVUTF8 text or a BSTR. If the array cannot
// be destroyed, the result code is returned and the variant stays as it was, so the array is not
// lost.
int32_t CQvVariant::Clear(CQvVariant* pVariant)
{
    if (pVariant == nullptr) {
        Fatal("pVariant != NULL", __LINE__, "Invalid pointer value.", -3);
    }
    // A reference may carry the array or text bits as well, but its target belongs to someone
    // else.
    if ((pVariant->vt & VT_BYREF) == 0) {
        if ((pVariant->vt & VT_ARRAY) != 0) {
            if (pVariant->parray != nullptr) {
                const int32_t result = SafeArrayDestroy(pVariant->parray);
                if (result != 0) {
                    return result;
                }
            }
        } else if (pVariant->vt == VT_QVUTF8) {
            std::free(pVariant->pszVal);
        } else if (pVariant->vt == VT_BSTR) {
            SysFreeString(pVariant->bstrVal);
        }
    }
    pVariant->vt = VT_EMPTY;
    pVariant->ullVal = 0;
    return 0;
}

// Unlike Clear, this changes the variant on failure too: it then holds VT_ERROR with the result
// code.
int32_t CQvVariant::ClearToError()
{
    const int32_t result = Clear();
    if (result != 0) {
        // The array stays with whoever locked it.
        vt = VT_ERROR;
        // Overwrites the union that also holds the array pointer, so a later Clear no longer tries
        // to destroy that array.
        scode = result;
    }
    return result;
}

// Makes a deep copy: the whole structure is copied bitwise, then owned pointers are replaced by
// copies, while references stay shared. A failed array copy still returns 0 and is visible only as
// VT_ERROR in the destination. A nonzero result means that the destination could not be cleared.
int32_t CQvVariant::Copy(CQvVariant* pDst, const CQvVariant* pSrc)
{
    if (pDst == nullptr) {
        Fatal("pDst != NULL", __LINE__, "Invalid pointer value.", -3);
    }
    if (pSrc == nullptr) {
        Fatal("pSrc != NULL", __LINE__, "Invalid pointer value.", -3);
    }
    // Without this test a copy onto itself would free the value before reading it.
    if (pDst == pSrc) {
        return 0;
    }
    // A destination that cannot be cleared keeps its array.
    const int32_t cleared = pDst->Clear();
    if (cleared != 0) {
        return cleared;
    }
    // From here pDst holds the source's pointers. Each owning type below has to replace its
    // pointer, or both variants would free the same memory.
    std::memcpy(static_cast<SQvVariantData*>(pDst), static_cast<const SQvVariantData*>(pSrc), sizeof(SQvVariantData));
    if ((pSrc->vt & VT_BYREF) != 0) {
        return 0;
    }
    if ((pSrc->vt & VT_ARRAY) != 0) {
        SAFEARRAY* pCopy = nullptr;
        const int32_t result = SafeArrayCopy(pSrc->parray, &pCopy);
        if (result != 0 || pCopy == nullptr) {
            pDst->vt = VT_ERROR;
            // Clears all eight bytes, because scode covers only part of the pointer copied above.
            pDst->ullVal = 0;
            pDst->scode = result != 0 ? result : -5;
            return 0;
        }
        VARTYPE element = VT_EMPTY;
        SafeArrayGetVartype(pCopy, &element);
        pDst->vt = VT_ARRAY | element;
        pDst->parray = pCopy;
    } else if (pSrc->vt == VT_QVUTF8) {
        pDst->vt = VT_EMPTY;  // no double free should the copy throw
        pDst->pszVal = CopyText(pSrc->pszVal, pSrc->pszVal != nullptr ? std::strlen(pSrc->pszVal) : 0);
        pDst->vt = VT_QVUTF8;
    } else if (pSrc->vt == VT_BSTR) {
        pDst->bstrVal = CopyBstr(pSrc->bstrVal);
    }
    return 0;
}

// Hands the value over bitwise. The target must own nothing, since its content is overwritten
// without being freed. This variant ends empty, so the value keeps exactly one owner.
void CQvVariant::MoveInto(CQvVariant* pTarget) noexcept
{
    std::memcpy(static_cast<SQvVariantData*>(pTarget), static_cast<const SQvVariantData*>(this),
                sizeof(SQvVariantData));
    vt = VT_EMPTY;
    ullVal = 0;
}

// Takes over the value of pSrc and leaves pSrc empty. This variant is cleared first, so a failure
// leaves both unchanged.
int32_t CQvVariant::Attach(CQvVariant* pSrc)
{
    if (pSrc == nullptr) {
        return -4;
    }
    if (pSrc == this) {
        return 0;
    }
    const int32_t result = Clear();
    if (result != 0) {
        return result;
    }
    pSrc->MoveInto(this);
    return 0;
}

// The counterpart of Attach: gives the value to pTarget. On failure this variant still owns its
// value and its destructor releases it, which the assignments with a temporary rely on.
int32_t CQvVariant::Detach(CQvVariant* pTarget)
{
    if (pTarget == nullptr) {
        return -3;
    }
    if (pTarget == this) {
        return 0;
    }
    const int32_t result = pTarget->Clear();
    if (result != 0) {
        return result;
    }
    MoveInto(pTarget);
    return 0;
}

// Returns -51 for another type and -3 for a null ppOut. An empty text and a failed duplication
// both give -5 with a null *ppOut. On success the new text passes to the caller.
int32_t CQvVariant::GetUtf8Copy(char** ppOut) const
{
    if (vt != VT_QVUTF8) {
        return -51;
    }
    if (ppOut == nullptr) {
        return -3;
    }
    *ppOut = nullptr;
    if (pszVal == nullptr || *pszVal == '\0') {
        return -5;
    }
    *ppOut = DuplicateText(pszVal);
    return *ppOut != nullptr ? 0 : -5;
}

int32_t CQvVariant::ChangeType(VARTYPE type, const CQvVariant* pSrc)
{
    // Without a source the variant converts itself in place; CoerceVariant allows source and
    // destination to be the same object.
    return CoerceVariant(this, pSrc != nullptr ? pSrc : this, type);
}

// Equal types are compared in their own type, which keeps 64-bit integers exact; different types
// are compared as double. Empty, text, array, error and reference variants are not comparable.
int32_t CQvVariant::Compare(const CQvVariant& other) const
{
    if (!IsComparable(vt) || !IsComparable(other.vt)) {
        return QvVariant_NotComparable;
    }
    if (vt != other.vt) {
        return OrderFloating(ToDouble(*this), ToDouble(other));
    }
    switch (vt) {
    case VT_I1: return Order(cVal, other.cVal);
    case VT_UI1: return Order(bVal, other.bVal);
    case VT_I2: return Order(iVal, other.iVal);
    case VT_UI2: return Order(uiVal, other.uiVal);
    case VT_I4:
    case VT_INT: return Order(lVal, other.lVal);
    case VT_UI4:
    case VT_UINT: return Order(ulVal, other.ulVal);
    case VT_I8: return Order(llVal, other.llVal);
    case VT_UI8: return Order(ullVal, other.ullVal);
    case VT_R4: return OrderFloating(fltVal, other.fltVal);
    case VT_R8: return OrderFloating(dblVal, other.dblVal);
    default: return Order(qvBool, other.qvBool);
    }
}

// Stricter than Compare, since the types must match: a VT_I4 of 1 and a VT_I8 of 1 are different
// here. Two texts are never equal, because Compare does not handle text.
bool CQvVariant::operator==(const CQvVariant& other) const
{
    if (vt == VT_EMPTY && other.vt == VT_EMPTY) {
        return true;
    }
    return vt == other.vt && Compare(other) == QvVariant_Equal;
}

// Numbers of different types may be mixed here. For a pair that cannot be compared, both < and >
// give false.
bool CQvVariant::operator<(const CQvVariant& other) const
{
    if (vt == VT_EMPTY && other.vt == VT_EMPTY) {
        return false;
    }
    return Compare(other) == QvVariant_Less;
}

bool CQvVariant::operator>(const CQvVariant& other) const
{
    if (vt == VT_EMPTY && other.vt == VT_EMPTY) {
        return false;
    }
    return Compare(other) == QvVariant_Greater;
}

}  // namespace QvOrvane
