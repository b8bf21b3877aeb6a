#include "RemoteCommon/QvByteQueue.h"

#include <algorithm>
#include <cstring>

namespace QvOrvane {

void CByteQueue::Append(const char* pBytes, size_t count)
{
    while (count > 0) {
        const size_t end = m_iHead + m_nSize;
        if (end == m_aSegments.size() * kSegmentSize) {
            // Not zeroed: every byte is written before it is read.
            m_aSegments.push_back(std::make_unique_for_overwrite<char[]>(kSegmentSize));
        }
        const size_t offset = end % kSegmentSize;
        const size_t n = std::min(count, kSegmentSize - offset);
        std::memcpy(m_aSegments[end / kSegmentSize].get() + offset, pBytes, n);
        pBytes += n;
        count -= n;
        m_nSize += n;
    }
}

size_t CByteQueue::Take(char* pBuffer, size_t maximum)
{
    const size_t total = std::min(maximum, m_nSize);
    size_t done = 0;
    while (done < total) {
        const size_t n = std::min(total - done, kSegmentSize - m_iHead);
        std::memcpy(pBuffer + done, m_aSegments.front().get() + m_iHead, n);
        done += n;
        m_iHead += n;
        m_nSize -= n;
        if (m_iHead == kSegmentSize) {
            m_aSegments.pop_front();
            m_iHead = 0;
        }
    }
    if (m_nSize == 0) {
        // The front segment, if any, is reused from its start.
        m_iHead = 0;
        while (m_aSegments.size() > 1) {
            m_aSegments.pop_back();
        }
    }
    return total;
}

bool CByteQueue::HasByteAbove(size_t from, unsigned char threshold) const
{
    size_t offset = m_iHead + from;
    for (size_t left = m_nSize > from ? m_nSize - from : 0; left > 0;) {
        const char* pSegment = m_aSegments[offset / kSegmentSize].get();
        const size_t start = offset % kSegmentSize;
        const size_t n = std::min(left, kSegmentSize - start);
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<unsigned char>(pSegment[start + i]) > threshold) {
                return true;
            }
        }
        offset += n;
        left -= n;
    }
    return false;
}

void CByteQueue::DropBack(size_t count)
{
    m_nSize -= std::min(count, m_nSize);
    if (m_nSize == 0) {
        m_iHead = 0;
    }
    // Segments behind the last byte go, but one.
    const size_t needed = std::max<size_t>(1, (m_iHead + m_nSize + kSegmentSize - 1) / kSegmentSize);
    while (m_aSegments.size() > needed) {
        m_aSegments.pop_back();
    }
}

void CByteQueue::Clear()
{
    std::deque<std::unique_ptr<char[]>>().swap(m_aSegments);
    m_iHead = 0;
    m_nSize = 0;
}

}  // namespace QvOrvane
