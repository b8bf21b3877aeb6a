// The segmented byte queue: first in, first out across segment borders, drops
// from the back, and memory of at most the bytes plus one segment.
#include "RemoteCommon/QvByteQueue.h"

#include <gtest/gtest.h>

#include <string>

using QvOrvane::CByteQueue;

TEST(ByteQueue, BytesComeOutInOrderAcrossSegmentsAndMemoryFollowsThem)
{
    const size_t segment = CByteQueue::kSegmentSize;
    std::string all;
    for (size_t i = 0; i < 3 * segment + 17; ++i) {
        all += static_cast<char>('a' + i % 26);
    }
    CByteQueue queue;
    for (size_t at = 0; at < all.size(); at += 1000) {
        const std::string piece = all.substr(at, 1000);
        queue.Append(piece.data(), piece.size());
        EXPECT_LE(queue.Reserved(), queue.Size() + segment);
    }
    std::string out(all.size(), '\0');
    size_t taken = 0;
    while (taken < all.size()) {
        taken += queue.Take(out.data() + taken, 777);
        EXPECT_LE(queue.Reserved(), queue.Size() + 2 * segment);
    }
    EXPECT_TRUE(out == all);
    EXPECT_EQ(queue.Take(out.data(), 10), 0u);
    EXPECT_EQ(queue.Reserved(), segment) << "one segment kept for reuse";
    queue.Clear();
    EXPECT_EQ(queue.Reserved(), 0u);
}

TEST(ByteQueue, DropBackRemovesTheNewestBytesAndTheirSegments)
{
    const size_t segment = CByteQueue::kSegmentSize;
    CByteQueue queue;
    const std::string front = "keep";
    const std::string back(2 * segment, 'x');
    queue.Append(front.data(), front.size());
    queue.Append(back.data(), back.size());
    queue.DropBack(back.size());
    EXPECT_EQ(queue.Size(), front.size());
    EXPECT_EQ(queue.Reserved(), segment);
    queue.Append("!", 1);
    char text[8] = {};
    EXPECT_EQ(queue.Take(text, sizeof text), 5u);
    EXPECT_EQ(std::string(text, 5), "keep!");
    queue.DropBack(100);
    EXPECT_EQ(queue.Size(), 0u);
}
