// The parser's short copies and comparisons against memcpy and memcmp, for
// every length around their word sizes and a difference at every byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvShortBytes.h"

namespace QvParserTest {
namespace {

using QvOrvane::ShortBytes::Copy;
using QvOrvane::ShortBytes::Same;

std::string Bytes(size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((seed + i * 131u) * 2654435761u >> 24);
    }
    return bytes;
}

TEST(ShortBytes, CopyWritesTheRunAndNothingAroundIt)
{
    for (size_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        const std::string in = Bytes(length, 7);
        // Guard bytes before and after the run stay as they were.
        std::string out(length + 16, '#');
        Copy(out.data() + 8, in.data(), length);
        EXPECT_EQ(out.substr(0, 8), std::string(8, '#'));
        EXPECT_EQ(out.substr(8, length), in);
        EXPECT_EQ(out.substr(8 + length), std::string(8, '#'));
    }
}

TEST(ShortBytes, SameIsMemcmpForEveryLengthAndDifference)
{
    for (size_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        const std::string a = Bytes(length, 3);
        std::string b = a;
        EXPECT_TRUE(Same(a.data(), b.data(), length));
        for (size_t at = 0; at < length; ++at) {
            for (const char bit : {'\x01', '\x80'}) {
                b[at] = static_cast<char>(b[at] ^ bit);
                EXPECT_EQ(Same(a.data(), b.data(), length), std::memcmp(a.data(), b.data(), length) == 0) << at;
                EXPECT_FALSE(Same(a.data(), b.data(), length)) << at;
                b[at] = a[at];
            }
        }
    }
}

}  // namespace
}  // namespace QvParserTest
