// Safe arrays: descriptor and data block, element ownership, bounds, locks,
// element access and resizing.
#include "QvSafeArray.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "QvBstr.h"
#include "QvSystemError.h"
#include "QvVariant.h"

namespace QvOrvane {

namespace {

// In front of the data: padding and the element VARTYPE word, so that the
// data itself stays 16-byte aligned.
constexpr size_t kDataHeader = 16;

// The bounds form an array at the end of the descriptor, so its size grows with the number of
// dimensions.
size_t DescriptorSize(uint32_t dimensionCount)
{
    return offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) * dimensionCount;
}

// Goes back from the data to the start of the allocation. Only that address may be given to free
// or realloc.
char* BlockOf(void* pvData)
{
    return static_cast<char*>(pvData) - kDataHeader;
}

// Reads the type word from the four bytes directly before the data, where AllocateData put it.
// pvData must not be null.
VARTYPE StoredVartype(const SAFEARRAY* psa)
{
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const char*>(psa->pvData) - sizeof word, sizeof word);
    return static_cast<VARTYPE>(word);
}

// Product of the dimension counts, with the bounds in storage order; false
// when it does not fit 64 bits.
bool CountElements(const SAFEARRAY* psa, uint64_t* pCount)
{
    uint64_t count = 1;
    for (uint32_t i = 0; i < psa->cDims; ++i) {
        if (__builtin_mul_overflow(count, static_cast<uint64_t>(psa->rgsabound[i].cElements), &count)) {
            return false;
        }
    }
    *pCount = count;
    return true;
}

// Bytes of the data block for count elements; false beyond 64 bits.
bool DataBytes(uint64_t count, uint32_t elementSize, uint64_t* pBytes)
{
    uint64_t bytes = 0;
    // Keeps room for the header as well, so that adding kDataHeader to the result later cannot
    // wrap around.
    if (__builtin_mul_overflow(count, static_cast<uint64_t>(elementSize), &bytes) ||
        bytes > std::numeric_limits<uint64_t>::max() - kDataHeader) {
        return false;
    }
    *pBytes = bytes;
    return true;
}

// The block starts zeroed, so string elements begin as null pointers and can be released without
// ever being set. The type word lies at bytes 12 to 15 and the data begins at byte 16.
void* AllocateData(VARTYPE vt, uint64_t bytes)
{
    char* pBlock = static_cast<char*>(std::calloc(1, static_cast<size_t>(bytes + kDataHeader)));
    if (pBlock == nullptr) {
        SystemError("psa->pvData != NULL", __FILE__, __TIMESTAMP__, __LINE__, nullptr, nullptr, nullptr,
                    "Out of memory", -3);
    }
    const uint32_t word = vt;
    std::memcpy(pBlock + kDataHeader - sizeof word, &word, sizeof word);
    return pBlock + kDataHeader;
}

// Releases what the elements [first, last) own.
void ReleaseElements(SAFEARRAY* psa, VARTYPE vt, uint64_t first, uint64_t last)
{
    char* pData = static_cast<char*>(psa->pvData);
    for (uint64_t i = first; i < last; ++i) {
        void* pElement = pData + i * psa->cbElements;
        switch (vt) {
        case VT_BSTR: {
            BSTR text = nullptr;
            std::memcpy(&text, pElement, sizeof text);
            SysFreeString(text);
            break;
        }
        case VT_QVUTF8: {
            char* pText = nullptr;
            std::memcpy(&pText, pElement, sizeof pText);
            std::free(pText);
            break;
        }
        case VT_VARIANT: static_cast<CQvVariant*>(pElement)->Clear(); break;
        // One type holds for the whole array, so for a type that needs no release here the loop
        // can end at its first element.
        default: return;
        }
        // Clears the slot so that it no longer holds a freed pointer and a second release would
        // find null.
        std::memset(pElement, 0, psa->cbElements);
    }
}

// Expects the bounds in storage order, last dimension first. Gives null for an unsupported type, a
// bad number of dimensions or a size that overflows. A count of zero is allowed and yields a block
// with only the header, so pvData is still set.
SAFEARRAY* CreateArray(VARTYPE vt, uint32_t dimensionCount, const SAFEARRAYBOUND* pStoredBounds)
{
    const uint32_t elementSize = GetVarTypeSize(vt);
    if (elementSize == 0 || dimensionCount == 0 || dimensionCount > std::numeric_limits<uint16_t>::max()) {
        return nullptr;
    }
    SAFEARRAY* psa = static_cast<SAFEARRAY*>(std::calloc(1, DescriptorSize(dimensionCount)));
    if (psa == nullptr) {
        SystemError("psa != NULL", __FILE__, __TIMESTAMP__, __LINE__, nullptr, nullptr, nullptr, "Out of memory", -3);
    }
    psa->cDims = static_cast<uint16_t>(dimensionCount);
    psa->cbElements = elementSize;
    std::memcpy(psa->rgsabound, pStoredBounds, sizeof(SAFEARRAYBOUND) * dimensionCount);
    uint64_t count = 0;
    uint64_t bytes = 0;
    if (!CountElements(psa, &count) || !DataBytes(count, elementSize, &bytes) ||
        bytes > std::numeric_limits<size_t>::max() - kDataHeader) {
        std::free(psa);
        return nullptr;
    }
    // Reporting a failed allocation may throw, and the descriptor has no other owner yet, so it is
    // freed here.
    try {
        psa->pvData = AllocateData(vt, bytes);
    } catch (...) {
        std::free(psa);
        throw;
    }
    return psa;
}

// Offset of the element at the indices (first dimension first); false when
// an index lies outside its dimension.
bool ElementOffset(const SAFEARRAY* psa, const int32_t* pIndices, uint64_t* pOffset)
{
    // The first dimension varies fastest. With 3 by 4 elements from lower bound 0, indices (2, 1)
    // give 2 * 1 + 1 * 3 = 5. The result counts elements, not bytes.
    uint64_t offset = 0;
    uint64_t stride = 1;
    for (uint32_t d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - d];
        // Computed in 64 bits, because a large index minus a negative lower bound could overflow
        // 32 bits.
        const int64_t relative = static_cast<int64_t>(pIndices[d]) - bound.lLbound;
        if (relative < 0 || relative >= static_cast<int64_t>(bound.cElements)) {
            return false;
        }
        offset += static_cast<uint64_t>(relative) * stride;
        stride *= bound.cElements;
    }
    *pOffset = offset;
    return true;
}

// Dimensions are numbered from 1 while storage is reversed: of three dimensions, number 1 is at
// index 2 and number 3 at index 0. Any other number gives null.
const SAFEARRAYBOUND* BoundOf(const SAFEARRAY* psa, uint32_t dimension)
{
    if (dimension == 0 || dimension > psa->cDims) {
        return nullptr;
    }
    return &psa->rgsabound[psa->cDims - dimension];
}

}  // namespace

// A size of 0 marks a type that arrays do not support, and CreateArray refuses it. For VT_BSTR and
// VT_QVUTF8 the 8 bytes are the pointer to the text, not the text.
uint32_t GetVarTypeSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I2:
    case VT_BOOL:
    case VT_UI2: return 2;
    case VT_I4:
    case VT_R4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: return 4;
    case VT_R8:
    case VT_BSTR:
    case VT_I8:
    case VT_UI8:
    case VT_QVUTF8: return 8;
    case VT_VARIANT: return 16;
    case VT_I1:
    case VT_UI1:
    case VT_QVBOOL: return 1;
    case VT_SAFEARRAY:
    case VT_RECORD: return 32;
    default: return 0;
    }
}

// The copy comes from malloc and has to be released with free, as ReleaseElements does. Null is
// returned for null input and also when memory runs out.
char* DuplicateText(const char* pText)
{
    if (pText == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(pText);
    char* pCopy = static_cast<char*>(std::malloc(length + 1));
    if (pCopy != nullptr) {
        std::memcpy(pCopy, pText, length + 1);
    }
    return pCopy;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t dimensionCount, const SAFEARRAYBOUND* pBounds)
{
    if (pBounds == nullptr || dimensionCount == 0 || dimensionCount > std::numeric_limits<uint16_t>::max()) {
        return nullptr;
    }
    std::vector<SAFEARRAYBOUND> stored(pBounds, pBounds + dimensionCount);
    // Callers list the first dimension first, but the descriptor stores the last one first: bounds
    // of 3 and 4 elements are stored as 4, 3.
    std::reverse(stored.begin(), stored.end());
    return CreateArray(vt, dimensionCount, stored.data());
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t /*lowerBound*/, uint32_t count)
{
    // A single dimension reads the same in both orders, so nothing is reversed. Valid indices run
    // from 0 to count - 1.
    const SAFEARRAYBOUND bound{count, 0};
    return CreateArray(vt, 1, &bound);
}

// A locked array is refused with -52 and left untouched, since someone may still hold a pointer to
// its data.
int32_t SafeArrayDestroy(SAFEARRAY* psa)
{
    if (psa == nullptr) {
        return -4;
    }
    if (psa->cLocks != 0) {
        return -52;
    }
    if (psa->pvData != nullptr) {
        uint64_t count = 0;
        CountElements(psa, &count);
        // The elements go first: their type word lies in the data block and their count in the
        // descriptor, both freed afterwards.
        ReleaseElements(psa, StoredVartype(psa), 0, count);
        std::free(BlockOf(psa->pvData));
    }
    std::free(psa);
    return 0;
}

// Makes a deep copy in which strings and variants get storage of their own. A result of 0 can come
// with a null *ppOut, for instance when the source has no data, so callers need to look at the
// pointer too.
int32_t SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** ppOut)
{
    if (psa == nullptr || ppOut == nullptr) {
        return -4;
    }
    *ppOut = nullptr;
    if (psa->pvData == nullptr) {
        return 0;
    }
    const VARTYPE vt = StoredVartype(psa);
    // The source bounds are already in storage order, so this calls CreateArray directly;
    // SafeArrayCreate would reverse them.
    SAFEARRAY* pCopy = CreateArray(vt, psa->cDims, psa->rgsabound);
    if (pCopy == nullptr) {
        return 0;
    }
    uint64_t count = 0;
    CountElements(psa, &count);
    const char* pFrom = static_cast<const char*>(psa->pvData);
    char* pTo = static_cast<char*>(pCopy->pvData);
    try {
        for (uint64_t i = 0; i < count; ++i) {
            const void* pElement = pFrom + i * psa->cbElements;
            void* pTarget = pTo + i * psa->cbElements;
            if (vt == VT_BSTR) {
                BSTR text = nullptr;
                std::memcpy(&text, pElement, sizeof text);
                // The whole byte length: a BSTR may hold NULs of its own.
                BSTR copy = text != nullptr
                                ? SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text))
                                : nullptr;
                std::memcpy(pTarget, &copy, sizeof copy);
            } else if (vt == VT_QVUTF8) {
                const char* pText = nullptr;
                std::memcpy(&pText, pElement, sizeof pText);
                // An empty text is copied as null, so it needs no allocation.
                char* pCopyText = pText != nullptr && *pText != '\0' ? DuplicateText(pText) : nullptr;
                std::memcpy(pTarget, &pCopyText, sizeof pCopyText);
            } else if (vt == VT_VARIANT) {
                CQvVariant::Copy(static_cast<CQvVariant*>(pTarget), static_cast<const CQvVariant*>(pElement));
            } else {
                std::memcpy(pTarget, pElement, psa->cbElements);
            }
        }
    } catch (...) {
        // Destroying a half-filled copy works because the slots not reached yet are still zero.
        SafeArrayDestroy(pCopy);
        throw;
    }
    *ppOut = pCopy;
    return 0;
}

uint32_t SafeArrayGetDim(const SAFEARRAY* psa)
{
    return psa != nullptr ? psa->cDims : 0;
}

uint32_t SafeArrayGetElemsize(const SAFEARRAY* psa)
{
    return psa != nullptr ? psa->cbElements : 0;
}

// Returns -4 for a null argument and -50 for a dimension outside 1 to cDims. *pOut is written only
// on success.
int32_t SafeArrayGetLBound(const SAFEARRAY* psa, uint32_t dimension, int32_t* pOut)
{
    if (psa == nullptr || pOut == nullptr) {
        return -4;
    }
    const SAFEARRAYBOUND* pBound = BoundOf(psa, dimension);
    if (pBound == nullptr) {
        return -50;
    }
    *pOut = pBound->lLbound;
    return 0;
}

// The upper bound is the last valid index: lower bound 2 with 5 elements gives 6. An empty
// dimension gives one less than its lower bound, so a loop from lower to upper bound runs zero
// times.
int32_t SafeArrayGetUBound(const SAFEARRAY* psa, uint32_t dimension, int32_t* pOut)
{
    if (psa == nullptr || pOut == nullptr) {
        return -4;
    }
    const SAFEARRAYBOUND* pBound = BoundOf(psa, dimension);
    if (pBound == nullptr) {
        return -50;
    }
    *pOut = static_cast<int32_t>(static_cast<int64_t>(pBound->lLbound) + pBound->cElements - 1);
    return 0;
}

// Locks are counted, and each one needs its own unlock. While the count is above zero,
// SafeArrayDestroy and SafeArrayRedim return -52.
int32_t SafeArrayLock(SAFEARRAY* psa)
{
    if (psa == nullptr) {
        return -4;
    }
    ++psa->cLocks;
    return 0;
}

int32_t SafeArrayUnlock(SAFEARRAY* psa)
{
    if (psa == nullptr) {
        return -4;
    }
    // An unlock without a matching lock is reported, as decrementing zero would not give a valid
    // count.
    if (psa->cLocks == 0) {
        return -1;
    }
    --psa->cLocks;
    return 0;
}

// On success the lock stays held until SafeArrayUnaccessData, which keeps a resize from moving the
// block under the returned pointer. On failure *ppData is null.
int32_t SafeArrayAccessData(SAFEARRAY* psa, void** ppData)
{
    if (ppData == nullptr) {
        return -4;
    }
    *ppData = nullptr;
    const int32_t result = SafeArrayLock(psa);
    if (result == 0) {
        *ppData = psa->pvData;
    }
    return result;
}

int32_t SafeArrayUnaccessData(SAFEARRAY* psa)
{
    return SafeArrayUnlock(psa);
}

// The type is stored in front of the data, so an array without data can only report VT_EMPTY.
int32_t SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* pOut)
{
    if (psa == nullptr || pOut == nullptr) {
        return -4;
    }
    *pOut = psa->pvData != nullptr ? StoredVartype(psa) : VARTYPE{VT_EMPTY};
    return 0;
}

// Copies the element out, so the caller owns the result: a BSTR is released with SysFreeString and
// a VT_QVUTF8 text with free. The array is locked during the copy.
int32_t SafeArrayGetElement(SAFEARRAY* psa, const int32_t* pIndices, void* pOut)
{
    if (psa == nullptr || pIndices == nullptr || pOut == nullptr) {
        return -4;
    }
    SafeArrayLock(psa);
    uint64_t index = 0;
    // Stays -50 if there is no data or an index is out of range.
    int32_t result = -50;
    if (psa->pvData != nullptr && ElementOffset(psa, pIndices, &index)) {
        const void* pElement = static_cast<const char*>(psa->pvData) + index * psa->cbElements;
        const VARTYPE vt = StoredVartype(psa);
        result = 0;
        try {
            if (vt == VT_BSTR) {
                BSTR text = nullptr;
                std::memcpy(&text, pElement, sizeof text);
                BSTR copy = text != nullptr
                                ? SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text))
                                : nullptr;
                std::memcpy(pOut, &copy, sizeof copy);
            } else if (vt == VT_QVUTF8) {
                const char* pText = nullptr;
                std::memcpy(&pText, pElement, sizeof pText);
                char* pCopy = DuplicateText(pText);
                std::memcpy(pOut, &pCopy, sizeof pCopy);
            } else if (vt == VT_VARIANT) {
                CQvVariant::Copy(static_cast<CQvVariant*>(pOut), static_cast<const CQvVariant*>(pElement));
            } else {
                std::memcpy(pOut, pElement, psa->cbElements);
            }
        } catch (...) {
            // Without this unlock, an exception from a copy would leave the array locked, and it
            // could no longer be resized or destroyed.
            SafeArrayUnlock(psa);
            throw;
        }
    }
    SafeArrayUnlock(psa);
    return result;
}

// For the two string types pValue is the string itself and may be null, which empties the element.
// For other types it points to the value and null gives -4. The array stores its own copy, so the
// caller keeps ownership of what it passed.
int32_t SafeArrayPutElement(SAFEARRAY* psa, const int32_t* pIndices, const void* pValue)
{
    if (psa == nullptr || pIndices == nullptr) {
        return -4;
    }
    SafeArrayLock(psa);
    uint64_t index = 0;
    int32_t result = -50;
    if (psa->pvData != nullptr && ElementOffset(psa, pIndices, &index)) {
        void* pElement = static_cast<char*>(psa->pvData) + index * psa->cbElements;
        const VARTYPE vt = StoredVartype(psa);
        result = 0;
        try {
            if (vt == VT_BSTR) {
                BSTR source = const_cast<BSTR>(static_cast<const char16_t*>(pValue));
                // The copy is made before the old string is freed, so an element can be set from
                // its own current text.
                BSTR copy = source != nullptr
                                ? SysAllocStringByteLen(reinterpret_cast<const char*>(source), SysStringByteLen(source))
                                : nullptr;
                BSTR old = nullptr;
                std::memcpy(&old, pElement, sizeof old);
                SysFreeString(old);
                std::memcpy(pElement, &copy, sizeof copy);
            } else if (vt == VT_QVUTF8) {
                // Copied before the old text is freed, for the same reason as with a BSTR.
                char* pCopy = DuplicateText(static_cast<const char*>(pValue));
                char* pOld = nullptr;
                std::memcpy(&pOld, pElement, sizeof pOld);
                std::free(pOld);
                std::memcpy(pElement, &pCopy, sizeof pCopy);
            } else if (vt == VT_VARIANT) {
                if (pValue == nullptr) {
                    result = -4;
                } else {
                    CQvVariant::Copy(static_cast<CQvVariant*>(pElement), static_cast<const CQvVariant*>(pValue));
                }
            } else if (pValue == nullptr) {
                result = -4;
            } else {
                std::memcpy(pElement, pValue, psa->cbElements);
            }
        } catch (...) {
            SafeArrayUnlock(psa);
            throw;
        }
    }
    SafeArrayUnlock(psa);
    return result;
}

// Changes only the bound at storage index 0, which is the last dimension. That dimension varies
// slowest, so the remaining elements keep their offsets and nothing has to be moved within the
// block. Going from 3 by 4 to 3 by 6 keeps elements 0 to 11 and adds 12 to 17.
int32_t SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* pNewBound)
{
    if (psa == nullptr || pNewBound == nullptr) {
        return -4;
    }
    if (psa->cLocks != 0) {
        return -52;
    }
    if (pNewBound->cElements == psa->rgsabound[0].cElements) {
        return 0;
    }
    uint64_t oldCount = 0;
    CountElements(psa, &oldCount);
    uint64_t others = 1;
    // Elements per step of the last dimension, which is the product of all the other counts.
    for (uint32_t i = 1; i < psa->cDims; ++i) {
        if (__builtin_mul_overflow(others, static_cast<uint64_t>(psa->rgsabound[i].cElements), &others)) {
            return -50;
        }
    }
    uint64_t newCount = 0;
    uint64_t newBytes = 0;
    if (__builtin_mul_overflow(others, static_cast<uint64_t>(pNewBound->cElements), &newCount) ||
        !DataBytes(newCount, psa->cbElements, &newBytes) ||
        newBytes > std::numeric_limits<size_t>::max() - kDataHeader) {
        return -50;
    }
    SafeArrayLock(psa);
    const VARTYPE vt = StoredVartype(psa);
    if (newCount < oldCount) {
        // Strings and variants being cut off must be released while they are still inside the
        // block; after the realloc their pointers would be gone.
        ReleaseElements(psa, vt, newCount, oldCount);
    }
    // Resizes the whole allocation including its header, so the type word is carried along. The
    // block may move, which is why pvData is set again below.
    char* pBlock = static_cast<char*>(std::realloc(BlockOf(psa->pvData), static_cast<size_t>(newBytes + kDataHeader)));
    if (pBlock == nullptr) {
        SystemError("pvData != NULL", __FILE__, __TIMESTAMP__, __LINE__, nullptr, nullptr, nullptr, "Out of memory",
                    -3);
    }
    psa->pvData = pBlock + kDataHeader;
    if (newCount > oldCount) {
        // realloc leaves the added bytes undefined. Zeroing them makes the new elements empty, as
        // in a freshly created array.
        std::memset(static_cast<char*>(psa->pvData) + oldCount * psa->cbElements, 0,
                    static_cast<size_t>((newCount - oldCount) * psa->cbElements));
    }
    psa->rgsabound[0] = *pNewBound;
    return SafeArrayUnlock(psa);
}

// The wrapper owns m_psa. Locks have to be released before this point, because SafeArrayDestroy
// refuses a locked array.
CQvSafeArray::~CQvSafeArray()
{
    if (m_psa != nullptr) {
        SafeArrayDestroy(m_psa);
    }
}

int32_t CQvSafeArray::Destroy()
{
    if (m_psa == nullptr) {
        QV_SYSTEM_ERROR("m_psa != NULL", nullptr, "Invalid pointer value.", -3);
    }
    const int32_t result = SafeArrayDestroy(m_psa);
    // The pointer is dropped only on success. A locked array stays with the wrapper and can be
    // destroyed later, while a freed one must not be freed again by the destructor.
    if (result == 0) {
        m_psa = nullptr;
    }
    return result;
}

// Dimensions count from 0 here but from 1 in SafeArrayGetLBound, hence the + 1. A dimension the
// array does not have is reported as a system error rather than as a result code.
int32_t CQvSafeArray::GetLBound(uint32_t dimension) const
{
    if (m_psa == nullptr) {
        QV_SYSTEM_ERROR("m_psa != NULL", nullptr, "Invalid pointer value.", -3);
    }
    int32_t lLBound = 0;
    if (SafeArrayGetLBound(m_psa, dimension + 1, &lLBound) != 0) {
        QV_SYSTEM_ERROR("SafeArrayGetLBound(m_psa, uDim + 1, &lLBound)", nullptr, "could not get LBound of SafeArray",
                        -1);
    }
    return lLBound;
}

// Takes the dimension from 0 like GetLBound. For a vector of 5 elements, dimension 0 gives 4, and
// an empty vector gives -1.
int32_t CQvSafeArray::GetUBound(uint32_t dimension) const
{
    if (m_psa == nullptr) {
        QV_SYSTEM_ERROR("m_psa != NULL", nullptr, "Invalid pointer value.", -3);
    }
    int32_t lUBound = 0;
    if (SafeArrayGetUBound(m_psa, dimension + 1, &lUBound) != 0) {
        QV_SYSTEM_ERROR("SafeArrayGetUBound(m_psa, uDim + 1, &lUBound)", nullptr, "could not get UBound of SafeArray",
                        -1);
    }
    return lUBound;
}

}  // namespace QvOrvane
