// BSTR allocation: one heap block of the byte-length word, the bytes and a
// two-byte NUL.
#include "QvBstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace QvOrvane {

namespace {

// A BSTR points just past this length word, so the word lies at a fixed distance before the text.
constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kTerminator = sizeof(char16_t);

// Builds the block for all three allocators. With null pData the text is zero-filled for the
// caller to write later; byteLength 0 still yields a valid, non-null BSTR.
BSTR AllocateBytes(const void* pData, uint32_t byteLength)
{
    // Two extra NUL bytes also end an odd byte count on a unit boundary.
    char* pBlock = static_cast<char*>(std::malloc(kPrefix + byteLength + kTerminator + 1));
    if (pBlock == nullptr) {
        return nullptr;
    }
    std::memcpy(pBlock, &byteLength, kPrefix);
    if (pData != nullptr && byteLength != 0) {
        std::memcpy(pBlock + kPrefix, pData, byteLength);
    } else {
        std::memset(pBlock + kPrefix, 0, byteLength);
    }
    // Three NULs in all: for 3 data bytes, the first completes the second unit and the other two
    // form the terminator.
    std::memset(pBlock + kPrefix + byteLength, 0, kTerminator + 1);
    return reinterpret_cast<BSTR>(pBlock + kPrefix);
}

// Only valid for a non-null pointer that AllocateBytes returned; callers check for null first.
char* BlockOf(BSTR text)
{
    return reinterpret_cast<char*>(text) - kPrefix;
}

}  // namespace

BSTR SysAllocString(const char16_t* pText)
{
    if (pText == nullptr) {
        return nullptr;
    }
    size_t units = 0;
    while (pText[units] != 0) {
        ++units;
    }
    // Keeps the doubled count within 32 bits: 2147483647 units give 4294967294 bytes, while one
    // more would wrap to 0.
    if (units > std::numeric_limits<uint32_t>::max() / sizeof(char16_t)) {
        return nullptr;
    }
    return AllocateBytes(pText, static_cast<uint32_t>(units * sizeof(char16_t)));
}

BSTR SysAllocStringLen(const char16_t* pText, uint32_t length)
{
    if (length > std::numeric_limits<uint32_t>::max() / sizeof(char16_t)) {
        return nullptr;
    }
    return AllocateBytes(pText, static_cast<uint32_t>(length * sizeof(char16_t)));
}

BSTR SysAllocStringByteLen(const char* pData, uint32_t byteLength)
{
    if (byteLength > std::numeric_limits<uint32_t>::max() - kPrefix - kTerminator - 1) {
        return nullptr;
    }
    return AllocateBytes(pData, byteLength);
}

void SysFreeString(BSTR text)
{
    // malloc returned the address of the length word, so that address, not the text's, goes to
    // free.
    if (text != nullptr) {
        std::free(BlockOf(text));
    }
}

uint32_t SysStringByteLen(BSTR text)
{
    if (text == nullptr) {
        return 0;
    }
    uint32_t byteLength = 0;
    std::memcpy(&byteLength, BlockOf(text), kPrefix);
    return byteLength;
}

uint32_t SysStringLen(BSTR text)
{
    // An odd byte count rounds down: 3 bytes count as 1 unit.
    return SysStringByteLen(text) / sizeof(char16_t);
}

}  // namespace QvOrvane
