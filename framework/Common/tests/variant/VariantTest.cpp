// CQvVariant: construction, assignment, ownership, copy and comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "../component/FatalReport.h"
#include "../support/TestHost.h"
#include "QvVariant.h"

namespace {

using namespace QvOrvane;

TEST(Variant, ConstructorsChooseTheType)
{
    // The literal's C++ type alone picks the tag, so the casts here matter: a plain 1 would select
    // VT_I4 instead of VT_I2 or VT_UI2.
    EXPECT_EQ(CQvVariant().vt, VT_EMPTY);
    EXPECT_EQ(CQvVariant(true).vt, VT_QVBOOL);
    EXPECT_EQ(CQvVariant('a').vt, VT_I1);
    EXPECT_EQ(CQvVariant(static_cast<unsigned char>(200)).vt, VT_UI1);
    EXPECT_EQ(CQvVariant(static_cast<int16_t>(1)).vt, VT_I2);
    EXPECT_EQ(CQvVariant(static_cast<uint16_t>(1)).vt, VT_UI2);
    EXPECT_EQ(CQvVariant(1).vt, VT_I4);
    EXPECT_EQ(CQvVariant(1u).vt, VT_UI4);
    EXPECT_EQ(CQvVariant(int64_t{1}).vt, VT_I8);
    EXPECT_EQ(CQvVariant(uint64_t{1}).vt, VT_UI8);
    EXPECT_EQ(CQvVariant(1.5f).vt, VT_R4);
    EXPECT_EQ(CQvVariant(1.5).vt, VT_R8);
    // UTF-16 input is converted to UTF-8 on construction: each U+00E9 becomes the two bytes C3 A9,
    // so three units end up as five bytes before the NUL.
    const CQvVariant wide(u"\u00e9t\u00e9");
    EXPECT_EQ(wide.vt, VT_QVUTF8);
    EXPECT_STREQ(wide.pszVal, "\xc3\xa9t\xc3\xa9");
    EXPECT_STREQ(CQvVariant(std::string("abc")).pszVal, "abc");
    EXPECT_STREQ(CQvVariant(CQvVariant::String("xyz")).pszVal, "xyz");
}

// Text of length zero is stored as VT_QVUTF8 with a null pszVal, whether it came from "", a null
// pointer or an empty std::string. Code that reads pszVal must therefore expect null even when the
// type says text.
TEST(Variant, EmptyTextHasNullValue)
{
    const CQvVariant empty("");
    EXPECT_EQ(empty.vt, VT_QVUTF8);
    EXPECT_EQ(empty.pszVal, nullptr);
    EXPECT_EQ(CQvVariant(static_cast<const char*>(nullptr)).pszVal, nullptr);
    EXPECT_EQ(CQvVariant(std::string()).pszVal, nullptr);
    const CQvVariant copy(empty);
    EXPECT_EQ(copy.vt, VT_QVUTF8);
    EXPECT_EQ(copy.pszVal, nullptr);
    CQvVariant cleared(empty);
    EXPECT_EQ(cleared.Clear(), 0);
    EXPECT_EQ(cleared.vt, VT_EMPTY);
}

TEST(Variant, MatchingScalarAssignmentKeepsTheType)
{
    CQvVariant v(7);
    v = 5;
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 5);
    // Assignment takes the type of the right-hand side: the same number 5 moves the variant from
    // VT_I4 to VT_I2, and is then read through iVal instead of lVal.
    v = static_cast<int16_t>(5);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 5);
    // Gives the variant heap text, so that the next assignment of a number has something to
    // release.
    v = "text";
    v = 2.5;
    EXPECT_EQ(v.vt, VT_R8) << "the text was released first";
    v = true;
    EXPECT_EQ(v.vt, VT_QVBOOL);
    EXPECT_EQ(v.qvBool, 1);
}

TEST(Variant, ReferencesStoreThePointer)
{
    int32_t value = 4;
    CQvVariant v;
    // Assigning an address stores only the pointer, tagged VT_BYREF plus the pointee's type. The
    // variable has to outlive every variant that refers to it, copies included.
    v = &value;
    EXPECT_EQ(v.vt, VT_BYREF | VT_I4);
    EXPECT_EQ(v.byref, &value);
    double d = 1;
    v = &d;
    EXPECT_EQ(v.vt, VT_BYREF | VT_R8);
    CQvVariant copy(v);
    EXPECT_EQ(copy.byref, &d) << "references are copied as they are";
}

TEST(Variant, TextVectorBecomesAnArrayOfTexts)
{
    const CQvVariant v(std::vector<std::string>{"a", ""});
    ASSERT_EQ(v.vt, VT_ARRAY | VT_QVUTF8);
    // The array's data block holds one char* per element, and an empty element follows the same
    // rule as a single empty text: its pointer is null.
    char** texts = static_cast<char**>(v.parray->pvData);
    EXPECT_STREQ(texts[0], "a");
    EXPECT_EQ(texts[1], nullptr);
    // A vector without elements gives VT_EMPTY, not an array of length zero, so the type must be
    // checked before parray is used.
    EXPECT_EQ(CQvVariant(std::vector<std::string>{}).vt, VT_EMPTY);

    CQvVariant assigned(3);
    assigned = std::vector<std::string>{"x"};
    EXPECT_EQ(assigned.vt, VT_ARRAY | VT_QVUTF8);
}

TEST(Variant, CopyOfAnArrayIsIndependent)
{
    // Allocated on the heap so that the source can be destroyed before the copy is read for the
    // last time.
    CQvVariant* source = new CQvVariant(std::vector<std::string>{"one", "two"});
    CQvVariant copy(*source);
    ASSERT_EQ(copy.vt, VT_ARRAY | VT_QVUTF8);
    EXPECT_NE(copy.parray, source->parray);
    char** a = static_cast<char**>(source->parray->pvData);
    char** b = static_cast<char**>(copy.parray->pvData);
    // Different element pointers show that the copy is deep. With a new array header but shared
    // texts, clearing either variant would leave the other with dangling pointers.
    EXPECT_NE(a[0], b[0]);
    CQvVariant second;
    EXPECT_EQ(CQvVariant::Copy(&second, &copy), 0);
    EXPECT_EQ(second.Clear(), 0);
    EXPECT_STREQ(b[1], "two") << "destroying a copy leaves its source intact";
    delete source;
    EXPECT_STREQ(b[0], "one");
}

TEST(Variant, ArrayConstructorsCopyTheArray)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 2);
    // The constructor duplicates the array, so psa is still a separate array that the caller can
    // go on using below.
    const CQvVariant tolerant(psa);
    EXPECT_EQ(tolerant.vt, VT_ARRAY | VT_R8);
    EXPECT_NE(tolerant.parray, psa);
    EXPECT_EQ(CQvVariant(static_cast<const SAFEARRAY*>(nullptr)).vt, VT_EMPTY);
    CQvSafeArray owned(psa);
    const CQvVariant strict(owned);
    EXPECT_EQ(strict.vt, VT_ARRAY | VT_R8);
    // The braces are needed: with parentheses this line would declare a function. A CQvSafeArray
    // without an array gives VT_ERROR with code -4, whereas a null SAFEARRAY pointer gives
    // VT_EMPTY.
    const CQvVariant none{CQvSafeArray()};
    EXPECT_EQ(none.vt, VT_ERROR);
    EXPECT_EQ(none.scode, -4);
}

TEST(Variant, ClearOfALockedArrayKeepsIt)
{
    CQvVariant v(std::vector<std::string>{"kept"});
    SAFEARRAY* psa = v.parray;
    ASSERT_EQ(SafeArrayLock(psa), 0);
    // A failed Clear changes nothing: type and pointer stay, so the variant still owns the array
    // and can be cleared again after the unlock.
    EXPECT_EQ(v.Clear(), -52);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_QVUTF8);
    EXPECT_EQ(v.parray, psa);
    v = 3;
    EXPECT_EQ(v.parray, psa) << "an assignment cannot drop a locked array";
    // ClearToError returns the same failure but overwrites the variant with VT_ERROR and that
    // code. The variant then no longer refers to the array, which is why the test unlocks and
    // destroys psa itself, in that order, because a locked array cannot be destroyed.
    EXPECT_EQ(v.ClearToError(), -52);
    EXPECT_EQ(v.vt, VT_ERROR);
    EXPECT_EQ(v.scode, -52);
    EXPECT_EQ(SafeArrayUnlock(psa), 0);
    EXPECT_EQ(SafeArrayDestroy(psa), 0);
}

TEST(Variant, AttachAndDetachMoveTheValue)
{
    CQvVariant source("moved");
    char* text = source.pszVal;
    CQvVariant target(1);
    EXPECT_EQ(target.Attach(&source), 0);
    // The same address before and after proves that the text was moved and not duplicated; the
    // source becomes VT_EMPTY so that only one variant frees it.
    EXPECT_EQ(target.pszVal, text);
    EXPECT_EQ(source.vt, VT_EMPTY);
    // A null source is refused with -4 and leaves the target's text in place, as the Detach below
    // shows. A null destination for Detach gives -3 instead.
    EXPECT_EQ(target.Attach(nullptr), -4);
    CQvVariant out;
    EXPECT_EQ(target.Detach(&out), 0);
    EXPECT_EQ(out.pszVal, text);
    EXPECT_EQ(target.vt, VT_EMPTY);
    EXPECT_EQ(out.Detach(nullptr), -3);
}

TEST(Variant, Utf8CopyNeedsATextOfItsOwn)
{
    char* out = nullptr;
    EXPECT_EQ(CQvVariant("abc").GetUtf8Copy(&out), 0);
    EXPECT_STREQ(out, "abc");
    // The copy belongs to the caller and is released with free, not delete.
    std::free(out);
    // A non-null marker, never dereferenced, so that the null check below proves the failing call
    // wrote to out.
    out = reinterpret_cast<char*>(1);
    EXPECT_EQ(CQvVariant("").GetUtf8Copy(&out), -5);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CQvVariant("abc").GetUtf8Copy(nullptr), -3);
    EXPECT_EQ(CQvVariant(3).GetUtf8Copy(&out), -51);
}

TEST(Variant, BstrCopyKeepsEmbeddedNuls)
{
    // The NUL in the middle would end a copy that searches for a terminator after one unit; only a
    // copy that uses the stored length keeps all three.
    const char16_t units[] = {u'a', 0, u'b'};
    CQvVariant v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(units, 3);
    const CQvVariant copy(v);
    EXPECT_NE(copy.bstrVal, v.bstrVal);
    EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);
    EXPECT_EQ(copy.bstrVal[2], u'b');
}

// One row of the comparison table: the expected result of a.Compare(b), in that order, and a label
// printed when the row fails.
struct CompareCase {
    CQvVariant a;
    CQvVariant b;
    int32_t result;
    const char* what;
};

TEST(Variant, CompareFollowsTheTypeRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows pick values that a careless conversion would get wrong. UI1 200 read as signed is
    // -56 and would be less than 100. I2 -1 converted to unsigned would exceed 0, and UI8 with all
    // bits set would equal I8 -1. Two NaN count as equal, unlike with the == of double, and 1e-300
    // differs from 0.0, so no tolerance is applied.
    const CompareCase cases[] = {
        {CQvVariant(7), CQvVariant(7.0), QvVariant_Equal, "I4 7 and R8 7.0"},
        {CQvVariant(nan), CQvVariant(nan), QvVariant_Equal, "two NaN"},
        {CQvVariant(0.0), CQvVariant(1e-300), QvVariant_Less, "0.0 and 1e-300"},
        {CQvVariant(static_cast<unsigned char>(200)), CQvVariant(static_cast<unsigned char>(100)), QvVariant_Greater,
         "UI1 is unsigned"},
        {CQvVariant(static_cast<unsigned char>(200)), CQvVariant(100), QvVariant_Greater, "UI1 across types"},
        {CQvVariant(static_cast<int16_t>(-1)), CQvVariant(uint64_t{0}), QvVariant_Less, "I2 -1 and UI8 0"},
        {CQvVariant(uint64_t{0xFFFFFFFFFFFFFFFFull}), CQvVariant(int64_t{-1}), QvVariant_Greater, "UI8 top bit"},
        {CQvVariant(uint32_t{4000000000u}), CQvVariant(uint32_t{1}), QvVariant_Greater, "UI4 unsigned"},
        {CQvVariant(true), CQvVariant(1), QvVariant_Equal, "boolean as 1"},
        {CQvVariant(1.5f), CQvVariant(1.5f), QvVariant_Equal, "R4"},
        {CQvVariant(), CQvVariant(1), QvVariant_NotComparable, "empty"},
        {CQvVariant("1"), CQvVariant(1), QvVariant_NotComparable, "text"},
        {CQvVariant(std::vector<std::string>{"a"}), CQvVariant(1), QvVariant_NotComparable, "array"},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(c.a.Compare(c.b), c.result) << c.what;
    }
}

// Equality looks at the type first, so 7 and 7.0 are unequal here although Compare calls them
// equal. The ordering operators compare across types and are false when Compare finds no order, so
// "neither less nor greater" does not imply equal.
TEST(Variant, EqualityNeedsEqualTypesOrderingDoesNot)
{
    EXPECT_FALSE(CQvVariant(7) == CQvVariant(7.0));
    EXPECT_TRUE(CQvVariant(7) != CQvVariant(7.0));
    EXPECT_TRUE(CQvVariant(7) == CQvVariant(7));
    EXPECT_TRUE(CQvVariant() == CQvVariant());
    EXPECT_FALSE(CQvVariant() < CQvVariant());
    EXPECT_FALSE(CQvVariant() > CQvVariant());
    EXPECT_TRUE(CQvVariant(static_cast<int16_t>(-1)) < CQvVariant(uint64_t{0}));
    EXPECT_TRUE(CQvVariant(3.5) > CQvVariant(3));
    EXPECT_FALSE(CQvVariant("a") < CQvVariant("b")) << "texts are not comparable";
}

// The suffix DeathTest makes GoogleTest run this suite before the ordinary ones. Each call passes
// one null and otherwise valid arguments, so the reported expression identifies the pointer that
// was rejected.
TEST(VariantDeathTest, NullPointersAreFatal)
{
    QvTest::TestHost::Installed();
    CQvVariant v;
    EXPECT_FATAL_REPORT(CQvVariant::Clear(nullptr), "Invalid pointer value.", "pVariant != NULL", -3);
    EXPECT_FATAL_REPORT(CQvVariant::Copy(nullptr, &v), "Invalid pointer value.", "pDst != NULL", -3);
    EXPECT_FATAL_REPORT(CQvVariant::Copy(&v, nullptr), "Invalid pointer value.", "pSrc != NULL", -3);
}

}  // namespace
