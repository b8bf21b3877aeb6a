#pragma once
// CByteQueue: the bytes a connection holds of its program messages, first in,
// first out, kept in segments of kSegmentSize bytes. Memory follows the bytes
// that arrived: it is never more than they need plus one segment (one
// segment is kept for reuse while empty), no byte is copied when the queue
// grows, and Clear gives every segment back.
//
//   CByteQueue queue;
//   queue.Append("*IDN?\n", 6);
//   char text[8];
//   queue.Take(text, 3);          // 3, "*ID"; Size() 3
//   queue.DropBack(3);            // Size() 0
//
// Threading: none; the owning connection serialises all calls.

#include <cstddef>
#include <deque>
#include <memory>

namespace QvOrvane {

class CByteQueue {
public:
    static constexpr size_t kSegmentSize = 16384;

    void Append(const char* pBytes, size_t count);
    // Copies at most maximum bytes from the front to pBuffer and removes them;
    // returns the count.
    size_t Take(char* pBuffer, size_t maximum);
    // Removes count bytes (at most Size()) from the back.
    void DropBack(size_t count);
    size_t Size() const { return m_nSize; }
    // True when a byte from offset from on (counted from the front) is above
    // threshold.
    bool HasByteAbove(size_t from, unsigned char threshold) const;
    // The bytes of memory the segments take.
    size_t Reserved() const { return m_aSegments.size() * kSegmentSize; }
    // Empty, with no segment kept.
    void Clear();

private:
    std::deque<std::unique_ptr<char[]>> m_aSegments;
    size_t m_iHead = 0;  // offset of the first byte in the first segment
    size_t m_nSize = 0;  // bytes held from m_iHead on
};

}  // namespace QvOrvane
