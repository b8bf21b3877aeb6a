#pragma once
// The copying reads of an input-buffer test double, built over its GetPointer.

#include <cstdint>
#include <cstring>

#include "QvScpiManagerInterfaces.h"
#include "QvScpiResultCodes.h"

namespace ParserTest {

inline int32_t CopyingRead(QvOrvane::IQVScpiInputBuffer& buffer, uint64_t offset, uint64_t count, char* pDestination,
                           uint64_t* pRead)
{
    const char* pData = nullptr;
    uint8_t end = 0;
    const int32_t result = buffer.GetPointer(offset, count, &pData, pRead, &end);
    if (result == 0 && pDestination != nullptr && *pRead != 0) {
        std::memcpy(pDestination, pData, *pRead);
    }
    return result;
}

// Up to and including the first line feed; pReset reports a lost channel (QvOrvane::QvScpiInput_Closed).
inline int32_t CopyingReadLine(QvOrvane::IQVScpiInputBuffer& buffer, uint64_t offset, uint64_t count,
                               char* pDestination, uint64_t* pRead, uint8_t* pEnd, uint8_t* pReset)
{
    const char* pData = nullptr;
    const int32_t result = buffer.GetPointer(offset, count, &pData, pRead, pEnd);
    *pReset = result == QvOrvane::QvScpiInput_Closed ? 1 : 0;
    if (result == 0 && *pRead != 0) {
        const void* lf = std::memchr(pData, '\n', *pRead);
        if (lf != nullptr) {
            *pRead = static_cast<uint64_t>(static_cast<const char*>(lf) - pData) + 1;
        }
        if (pDestination != nullptr) {
            std::memcpy(pDestination, pData, *pRead);
        }
    }
    return result;
}

}  // namespace ParserTest
