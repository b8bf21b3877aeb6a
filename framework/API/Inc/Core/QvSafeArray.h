#pragma once
// Safe arrays with the OLE Automation SAFEARRAY layout and calling
// conventions, implemented by the framework itself, plus the element type
// UTF-8 text (101). Arrays back the variant's array values (CQvVariant) and
// the array parameters and replies.
//
// Not thread-safe: callers serialise access to an array. The lock count only
// keeps an array from being destroyed or resized while its data is handed out.
//
// Results: 0 success; -4 a null array or output; -50 a dimension or index
// out of range; -52 the array is locked; -1 unlock without lock.
//
// Layout: the descriptor holds one bound per dimension in reverse order (the
// last dimension first). The data block starts with a 32-bit word holding the
// element VARTYPE; pvData points just behind it and elements are stored with
// the first index varying fastest. The block is padded in front so that
// pvData is 16-byte aligned. An array owns its descriptor, its data and what
// its elements own (BSTRs, variant contents, UTF-8 texts).
//
// Element values handed to SafeArrayPutElement follow the OLE convention: a
// BSTR element takes the BSTR itself, a UTF-8 element the const char* itself,
// a variant element a pointer to a CQvVariant, any other a pointer to the
// value. SafeArrayGetElement writes to a BSTR*, a char**, a CQvVariant*
// (cleared first) or the value's own storage.

#include <cstdint>

#include "QvVarType.h"

namespace QvOrvane {

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;  // always 0
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];  // cDims bounds, last dimension first
};

// Element size of a VARTYPE; 0 for a type arrays do not support.
uint32_t GetVarTypeSize(VARTYPE vt);

// bounds in natural order (first dimension first). Null for null bounds, no
// dimension, an unsupported type, or a size that cannot be counted in 64 bits.
// Running out of memory is a fatal report.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t dimensionCount, const SAFEARRAYBOUND* pBounds);
// One dimension of count elements; the lower bound is always 0.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count);
int32_t SafeArrayDestroy(SAFEARRAY* psa);
// A deep copy; *ppOut is null when the copy cannot be made.
int32_t SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** ppOut);

uint32_t SafeArrayGetDim(const SAFEARRAY* psa);
uint32_t SafeArrayGetElemsize(const SAFEARRAY* psa);
// dimension counts from 1.
int32_t SafeArrayGetLBound(const SAFEARRAY* psa, uint32_t dimension, int32_t* pOut);
int32_t SafeArrayGetUBound(const SAFEARRAY* psa, uint32_t dimension, int32_t* pOut);

int32_t SafeArrayLock(SAFEARRAY* psa);
int32_t SafeArrayUnlock(SAFEARRAY* psa);
// Locks the array and hands out its data; *ppData is null on failure.
int32_t SafeArrayAccessData(SAFEARRAY* psa, void** ppData);
int32_t SafeArrayUnaccessData(SAFEARRAY* psa);
// The stored element type; VT_EMPTY when the array has no data.
int32_t SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* pOut);

// One index per dimension, first dimension first.
int32_t SafeArrayGetElement(SAFEARRAY* psa, const int32_t* pIndices, void* pOut);
int32_t SafeArrayPutElement(SAFEARRAY* psa, const int32_t* pIndices, const void* pValue);
// Changes count and lower bound of the last dimension; an unchanged count
// changes nothing, not even the lower bound.
int32_t SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* pNewBound);

// A heap copy (std::malloc) of a NUL-terminated text; null for null or when
// memory runs out.
char* DuplicateText(const char* pText);

// Owns one array; destroys it when it goes away.
class CQvSafeArray {
public:
    CQvSafeArray() = default;
    explicit CQvSafeArray(SAFEARRAY* psa) noexcept : m_psa(psa) {}
    ~CQvSafeArray();
    CQvSafeArray(const CQvSafeArray&) = delete;
    CQvSafeArray& operator=(const CQvSafeArray&) = delete;

    SAFEARRAY* Get() const noexcept { return m_psa; }
    // SafeArrayDestroy; on success the wrapper is empty. Fatal when empty.
    int32_t Destroy();
    // dimension counts from 0; fatal when empty or out of range.
    int32_t GetLBound(uint32_t dimension) const;
    int32_t GetUBound(uint32_t dimension) const;

    SAFEARRAY* m_psa = nullptr;
};

}  // namespace QvOrvane
