#pragma once
// A byte stream over memory: writes append, reads take from the read
// position, and a write can be made to fail after a number of calls.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QvValueStream.h"

namespace QvStreamTest {

class FakeByteStream : public QvOrvane::IQVByteStream {
public:
    FakeByteStream() = default;
    explicit FakeByteStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    std::vector<uint8_t> data;
    size_t position = 0;
    // Writes that still succeed; negative: all.
    int writesLeft = -1;

    int32_t Read(void* pBuffer, uint32_t length, uint32_t* pBytesRead) override
    {
        const size_t n = std::min<size_t>(length, data.size() - position);
        if (n != 0) {
            std::memcpy(pBuffer, data.data() + position, n);
        }
        position += n;
        *pBytesRead = static_cast<uint32_t>(n);
        return 0;
    }
    int32_t Write(const void* pBuffer, uint32_t length, uint32_t* pBytesWritten) override
    {
        if (writesLeft == 0) {
            return -1;
        }
        if (writesLeft > 0) {
            --writesLeft;
        }
        const auto* p = static_cast<const uint8_t*>(pBuffer);
        data.insert(data.end(), p, p + length);
        if (pBytesWritten != nullptr) {
            *pBytesWritten = length;
        }
        return 0;
    }
    int32_t Seek(int64_t offset, uint32_t origin, uint64_t* pNewPosition) override
    {
        if (origin != QvOrvane::kStreamSeekCurrent || offset < 0 ||
            static_cast<uint64_t>(offset) > data.size() - position) {
            return -1;
        }
        position += static_cast<size_t>(offset);
        if (pNewPosition != nullptr) {
            *pNewPosition = position;
        }
        return 0;
    }
    uint64_t Remaining() override { return data.size() - position; }
};

}  // namespace QvStreamTest
