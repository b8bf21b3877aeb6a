// CQvVariant in the stream form of QvValueStream.h: the 2-byte type, then the
// value by type. Scalars are their value bytes, UTF-8 texts a text value,
// other types the value as UTF-8 text, and one-dimensional arrays a 24-byte
// header (dimensions 2, features 2, element size 4, locks 4, reserved 4,
// count 4, lower bound 4) followed by the elements.
//
// The reader checks every count against what the stream still holds, takes
// raw element data only for elements without pointers and only when the
// written element size is the array's own, and never runs a conversion that
// would end in a fatal report.
#include "QvVariant.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#include "QvSystemError.h"
#include "QvValueStream.h"

namespace QvOrvane {

namespace {

using String = CQvVariant::String;

constexpr int32_t kInvalidPointer = -4;
constexpr int32_t kMismatch = -51;
// The failure size of the 32-bit form.
constexpr uint32_t kUnmeasured = 2;

// Bytes of the value of a scalar type in the stream; 0 for the others.
// VT_BOOL is only read.
uint32_t ScalarStreamBytes(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_QVBOOL: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8: return 8;
    default: return 0;
    }
}

// Element types whose data is plain bytes; the others own pointers.
bool IsPlainElement(VARTYPE vt)
{
    return vt != VT_QVUTF8 && vt != VT_BSTR && ScalarStreamBytes(vt) != 0;
}

bool WriteBytes(IQVByteStream* pStream, const void* pData, uint64_t length)
{
    if (length > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    return pStream->Write(pData, static_cast<uint32_t>(length), nullptr) == 0;
}

bool ReadBytes(IQVByteStream* pStream, void* pData, uint64_t length)
{
    if (length > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    uint32_t read = 0;
    return pStream->Read(pData, static_cast<uint32_t>(length), &read) == 0 && read == length;
}

template <typename T>
bool ReadValue(IQVByteStream* pStream, T& value)
{
    return ReadBytes(pStream, &value, sizeof value);
}

bool WriteArray(IQVByteStream* pStream, SAFEARRAY* parray, VARTYPE elementType)
{
    void* pData = nullptr;
    const uint32_t locks = parray->cLocks;
    if (SafeArrayAccessData(parray, &pData) != 0) {
        return false;
    }
    const uint16_t dimensions = 1;
    const uint32_t reserved = 0;
    const SAFEARRAYBOUND bound = parray->rgsabound[0];
    bool ok = WriteBytes(pStream, &dimensions, 2) && WriteBytes(pStream, &parray->fFeatures, 2) &&
              WriteBytes(pStream, &parray->cbElements, 4) && WriteBytes(pStream, &locks, 4) &&
              WriteBytes(pStream, &reserved, 4) && WriteBytes(pStream, &bound.cElements, 4) &&
              WriteBytes(pStream, &bound.lLbound, 4);
    if (ok && elementType == VT_QVUTF8) {
        char* const* pTexts = static_cast<char* const*>(pData);
        for (uint32_t i = 0; ok && i < bound.cElements; ++i) {
            ok = WriteText(pStream, pTexts[i]);
        }
    } else if (ok) {
        ok = WriteBytes(pStream, pData, static_cast<uint64_t>(parray->cbElements) * bound.cElements);
    }
    SafeArrayUnaccessData(parray);
    return ok;
}

// VT_BOOL elements (16 bits) as a new array of framework booleans.
SAFEARRAY* ToBooleanArray(SAFEARRAY* pOleBools, uint32_t count)
{
    SAFEARRAY* pBools = SafeArrayCreateVector(VT_QVBOOL, 0, count);
    if (pBools == nullptr) {
        return nullptr;
    }
    const auto* pFrom = static_cast<const uint8_t*>(pOleBools->pvData);
    auto* pTo = static_cast<uint8_t*>(pBools->pvData);
    for (uint32_t i = 0; i < count; ++i) {
        pTo[i] = (pFrom[2 * i] | pFrom[2 * i + 1]) != 0 ? 1 : 0;
    }
    return pBools;
}

}  // namespace

bool CQvVariant::WriteToStream(IQVByteStream* pStream) const
{
    if (pStream == nullptr || vt == VT_BSTR || vt == VT_BOOL || vt == (VT_ARRAY | VT_BSTR) ||
        vt == (VT_ARRAY | VT_BOOL)) {
        return false;
    }
    if ((vt & VT_ARRAY) != 0) {
        if (parray == nullptr) {
            QV_SYSTEM_ERROR("parray != NULL", nullptr, "", -3);
        }
        if (parray->cDims != 1) {
            QV_SYSTEM_ERROR("parray->cDims == 1", nullptr,
                            "Internal error: Only 1-dimensional array can be written to a stream!", -1);
        }
        // Element pointers (variants, arrays, records) mean nothing in a stream.
        const VARTYPE elementType = static_cast<VARTYPE>(vt & VT_TYPEMASK);
        if ((vt & ~(VT_ARRAY | VT_TYPEMASK)) != 0 || (elementType != VT_QVUTF8 && !IsPlainElement(elementType))) {
            return false;
        }
        return WriteBytes(pStream, &vt, 2) && WriteArray(pStream, parray, elementType);
    }
    if (const uint32_t bytes = ScalarStreamBytes(vt); bytes != 0) {
        return WriteBytes(pStream, &vt, 2) && WriteBytes(pStream, &ullVal, bytes);
    }
    if (vt == VT_QVUTF8) {
        return WriteBytes(pStream, &vt, 2) && WriteText(pStream, pszVal);
    }
    if (!CanCoerceVariant(vt, VT_QVUTF8)) {
        return false;
    }
    CQvVariant text;
    if (text.ChangeType(VT_QVUTF8, this) != QvUtilityLib::QvResult_S_Ok) {
        return false;
    }
    return WriteBytes(pStream, &vt, 2) && WriteText(pStream, text.pszVal);
}

bool CQvVariant::ReadFromStream(IQVByteStream* pStream)
{
    if (Clear() != 0 || pStream == nullptr) {
        return false;
    }
    VARTYPE written = VT_EMPTY;
    if (!ReadValue(pStream, written)) {
        return false;
    }
    VARTYPE mapped = written;
    if (written == VT_BSTR) {
        mapped = VT_QVUTF8;
    } else if (written == (VT_ARRAY | VT_BSTR)) {
        mapped = VT_ARRAY | VT_QVUTF8;
    }

    if ((mapped & VT_ARRAY) == 0) {
        if (const uint32_t bytes = ScalarStreamBytes(mapped); bytes != 0) {
            uint64_t value = 0;
            if (!ReadBytes(pStream, &value, bytes)) {
                return false;
            }
            if (mapped == VT_BOOL) {
                vt = VT_QVBOOL;
                qvBool = (value & 0xFFFF) != 0 ? 1 : 0;
            } else {
                vt = mapped;
                ullVal = value;
            }
            return true;
        }
        String text;
        if (!ReadText(pStream, text)) {
            return false;
        }
        *this = text;
        if (mapped == VT_QVUTF8) {
            return true;
        }
        // A type the conversion does not carry stays as the text.
        try {
            return CanCoerceVariant(VT_QVUTF8, mapped) && ChangeType(mapped) == QvUtilityLib::QvResult_S_Ok;
        } catch (const std::exception&) {
            // Bytes that are no text.
            Clear();
            return false;
        }
    }

    // Arrays: one dimension of a known element type, nothing but the array flag.
    const VARTYPE writtenElement = static_cast<VARTYPE>(written & VT_TYPEMASK);
    const VARTYPE element = static_cast<VARTYPE>(mapped & VT_TYPEMASK);
    if ((written & ~(VT_ARRAY | VT_TYPEMASK)) != 0 || (element != VT_QVUTF8 && !IsPlainElement(element))) {
        return false;
    }
    uint16_t dimensions = 0;
    uint16_t features = 0;
    uint32_t elementSize = 0;
    uint32_t locks = 0;
    uint32_t reserved = 0;
    uint32_t count = 0;
    int32_t lowerBound = 0;
    if (!ReadValue(pStream, dimensions) || !ReadValue(pStream, features) || !ReadValue(pStream, elementSize) ||
        !ReadValue(pStream, locks) || !ReadValue(pStream, reserved) || !ReadValue(pStream, count) ||
        !ReadValue(pStream, lowerBound)) {
        return false;
    }
    const uint64_t minimumElement = element == VT_QVUTF8 ? 4 : elementSize;
    if (static_cast<uint64_t>(count) * minimumElement > pStream->Remaining()) {
        // A writer may have left 8 bytes where the reserved field stands.
        if (!ReadValue(pStream, count) || !ReadValue(pStream, lowerBound) ||
            static_cast<uint64_t>(count) * minimumElement > pStream->Remaining()) {
            return false;
        }
    }
    const uint64_t skipped = writtenElement == VT_BSTR ? static_cast<uint64_t>(count) * elementSize : 0;
    if (skipped > pStream->Remaining() || (element != VT_QVUTF8 && elementSize != GetVarTypeSize(element))) {
        return false;
    }

    SAFEARRAY* pArray = SafeArrayCreateVector(element, 0, count);
    if (pArray == nullptr) {
        return false;
    }
    CQvSafeArray owner(pArray);
    void* pData = nullptr;
    if (SafeArrayAccessData(pArray, &pData) != 0) {
        return false;
    }
    bool ok = skipped == 0 || pStream->Seek(static_cast<int64_t>(skipped), kStreamSeekCurrent, nullptr) == 0;
    if (ok && element == VT_QVUTF8) {
        char** pTexts = static_cast<char**>(pData);
        for (uint32_t i = 0; ok && i < count; ++i) {
            String text;
            ok = ReadText(pStream, text);
            if (ok && !text.IsEmpty()) {
                pTexts[i] = DuplicateText(text.c_str());
                ok = pTexts[i] != nullptr;
            }
        }
    } else if (ok) {
        ok = ReadBytes(pStream, pData, static_cast<uint64_t>(elementSize) * count);
    }
    SafeArrayUnaccessData(pArray);
    if (!ok) {
        return false;
    }
    if (element == VT_BOOL) {
        SAFEARRAY* pBools = ToBooleanArray(pArray, count);
        if (pBools == nullptr) {
            return false;
        }
        owner.Destroy();
        owner.m_psa = pBools;
        mapped = VT_ARRAY | VT_QVBOOL;
    }
    vt = mapped;
    parray = owner.m_psa;
    owner.m_psa = nullptr;
    return true;
}

int32_t CQvVariant::GetStreamSize(size_t* pSize) const
{
    try {
        return MeasureStreamSize(pSize);
    } catch (const std::exception&) {
        // A text whose bytes are no text cannot be converted.
        return kMismatch;
    }
}

int32_t CQvVariant::MeasureStreamSize(size_t* pSize) const
{
    if (pSize == nullptr) {
        return kInvalidPointer;
    }
    switch (vt) {
    case VT_I2:
    case VT_BOOL:
    case VT_UI2: *pSize = 4; return 0;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: *pSize = 6; return 0;
    case VT_R8:
    case VT_I8:
    case VT_UI8: *pSize = 10; return 0;
    case VT_I1:
    case VT_UI1:
    case VT_QVBOOL: *pSize = 3; return 0;
    default: break;
    }
    if ((vt & VT_ARRAY) == 0 && !CanCoerceVariant(vt, VT_BSTR)) {
        return kMismatch;
    }
    // Arrays end in the conversion's fatal report.
    CQvVariant bstr;
    const CQvVariant* pMeasured = this;
    if (vt != VT_BSTR) {
        const int32_t result = bstr.ChangeType(VT_BSTR, this);
        if (result != 0) {
            return result;
        }
        pMeasured = &bstr;
    }
    size_t size = pMeasured->bstrVal != nullptr ? SysStringByteLen(pMeasured->bstrVal) + size_t{8} : 6;
    // UTF-8 can be longer than UTF-16 (three bytes for two): never below the
    // text value that WriteToStream writes.
    if (vt != VT_BSTR && CanCoerceVariant(vt, VT_QVUTF8)) {
        CQvVariant text;
        if (text.ChangeType(VT_QVUTF8, this) == 0) {
            const size_t length = text.pszVal != nullptr ? std::strlen(text.pszVal) : 0;
            size = std::max(size, 2 + 4 + (length != 0 ? length + 1 : 0));
        }
    }
    *pSize = size;
    return 0;
}

uint32_t CQvVariant::GetStreamSize() const
{
    size_t size = 0;
    if (GetStreamSize(&size) != 0 || size > std::numeric_limits<uint32_t>::max()) {
        return kUnmeasured;
    }
    return static_cast<uint32_t>(size);
}

}  // namespace QvOrvane
