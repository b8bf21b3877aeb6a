// The BSTR shim: length prefix, terminator, embedded NULs.
#include <gtest/gtest.h>

#include <cstring>

#include "QvBstr.h"

namespace {

using namespace QvOrvane;

// Lengths leave out the terminator: three UTF-16 units of 2 bytes give 6 bytes, and text[3] is the
// NUL just past them.
TEST(Bstr, KeepsLengthAndTerminator)
{
    BSTR text = SysAllocString(u"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 6u);
    EXPECT_EQ(text[3], u'\0');
    EXPECT_EQ(std::u16string(text), u"abc");
    SysFreeString(text);
}

TEST(Bstr, HoldsEmbeddedNulsAndOddByteCounts)
{
    const char16_t units[] = {u'a', 0, u'b'};
    BSTR text = SysAllocStringLen(units, 3);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(text[2], u'b');
    SysFreeString(text);

    BSTR bytes = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    // Only whole 2-byte units count, 3 / 2 = 1, so the odd byte shows in the byte length alone.
    EXPECT_EQ(SysStringLen(bytes), 1u);
    EXPECT_EQ(std::memcmp(bytes, "xyz\0\0", 5), 0) << "the odd byte count still ends in a NUL unit";
    SysFreeString(bytes);
}

TEST(Bstr, NullIsTheEmptyText)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    // A null source with length 0 still allocates, unlike SysAllocString(nullptr), so this result
    // has to be freed.
    BSTR empty = SysAllocStringLen(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

}  // namespace
