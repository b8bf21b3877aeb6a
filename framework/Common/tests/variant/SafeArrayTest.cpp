// Safe arrays: bounds in reverse, element ownership, locks, element access,
// resizing and the size limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../component/FatalReport.h"
#include "../support/TestHost.h"
#include "QvSafeArray.h"
#include "QvVariant.h"

namespace {

using namespace QvOrvane;

TEST(SafeArray, VectorBoundsAndDimensionChecks)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 5);
    ASSERT_NE(psa, nullptr);
    int32_t bound = 99;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &bound), 0);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &bound), 0);
    // The upper bound is the last valid index, not the count: 0 + 5 - 1 = 4.
    EXPECT_EQ(bound, 4);
    // Dimensions are numbered from 1 here, so on a vector both 2 and 0 are out of range and give
    // -50. A null array gives -4 instead, so callers can tell the two apart.
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &bound), -50);
    EXPECT_EQ(SafeArrayGetLBound(psa, 0, &bound), -50);
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(psa), 4u);
    EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &bound), -4);
    EXPECT_EQ(SafeArrayDestroy(psa), 0);
}

TEST(SafeArray, VectorLowerBoundIsAlwaysZero)
{
    // The requested lower bound of 7 is dropped without an error. Code that needs another base has
    // to use SafeArrayCreate with a SAFEARRAYBOUND.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 7, 2);
    int32_t bound = 99;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &bound), 0);
    EXPECT_EQ(bound, 0);
    SafeArrayDestroy(psa);
}

TEST(SafeArray, ElementSizesFollowTheTypeTable)
{
    struct {
        VARTYPE vt;
        // Size 0 marks a type that cannot be an element type: GetVarTypeSize returns 0 for it and
        // SafeArrayCreateVector returns null.
        uint32_t size;
    } cases[] = {{VT_I2, 2},  {VT_BOOL, 2},   {VT_UI2, 2},     {VT_I4, 4},         {VT_R4, 4},       {VT_UINT, 4},
                 {VT_R8, 8},  {VT_BSTR, 8},   {VT_UI8, 8},     {VT_QVUTF8, 8},     {VT_VARIANT, 16}, {VT_I1, 1},
                 {VT_UI1, 1}, {VT_QVBOOL, 1}, {VT_RECORD, 32}, {VT_SAFEARRAY, 32}, {7, 0},           {VT_ERROR, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetVarTypeSize(c.vt), c.size) << c.vt;
        SAFEARRAY* psa = SafeArrayCreateVector(c.vt, 0, 3);
        if (c.size == 0) {
            EXPECT_EQ(psa, nullptr) << "type " << c.vt << " is not supported";
            continue;
        }
        ASSERT_NE(psa, nullptr);
        EXPECT_EQ(SafeArrayGetElemsize(psa), c.size);
        VARTYPE vt = 0;
        EXPECT_EQ(SafeArrayGetVartype(psa, &vt), 0);
        EXPECT_EQ(vt, c.vt);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(psa->pvData) % 16, 0u) << "data stays aligned";
        EXPECT_EQ(SafeArrayDestroy(psa), 0);
    }
}

TEST(SafeArray, ThreeDimensionsAreStoredInReverse)
{
    // Each pair is {count, lower bound}, so the valid indices are 0..1, 1..3 and 0..3, and the
    // array has 2 * 3 * 4 = 24 elements.
    const SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 1}, {4, 0}};
    SAFEARRAY* psa = SafeArrayCreate(VT_I2, 3, bounds);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(psa->rgsabound[0].cElements, 4u) << "the last dimension comes first";
    EXPECT_EQ(psa->rgsabound[2].cElements, 2u);
    int32_t bound = 0;
    // The bound functions take the dimension in the caller's order, although rgsabound is
    // reversed. Dimension 2 is {3, 1}, so it runs from 1 to 1 + 3 - 1 = 3.
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &bound), 0);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &bound), 0);
    EXPECT_EQ(bound, 3);

    // The first index varies fastest: (1, 1, 0) is element 1.
    const int32_t at[] = {1, 1, 0};
    const int16_t value = 77;
    EXPECT_EQ(SafeArrayPutElement(psa, at, &value), 0);
    EXPECT_EQ(static_cast<int16_t*>(psa->pvData)[1], 77);
    // The highest valid index of each dimension reaches the last element. With lower bounds
    // subtracted the offsets are 1, 2 and 3, so the position is 1 + 2 * (2 + 3 * 3) = 23.
    const int32_t last[] = {1, 3, 3};
    EXPECT_EQ(SafeArrayPutElement(psa, last, &value), 0);
    EXPECT_EQ(static_cast<int16_t*>(psa->pvData)[23], 77);
    int16_t read = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, last, &read), 0);
    EXPECT_EQ(read, 77);

    // Each row breaks exactly one bound: first index above 1, second below 1, second above 3,
    // third below 0. The second row shows that index 0 is not valid in every dimension.
    const int32_t outside[][3] = {{2, 1, 0}, {0, 0, 0}, {0, 4, 0}, {0, 1, -1}};
    for (const auto& indices : outside) {
        EXPECT_EQ(SafeArrayGetElement(psa, indices, &read), -50);
        EXPECT_EQ(SafeArrayPutElement(psa, indices, &value), -50);
    }
    // The failed calls above count too: a lock left behind by an early return would make the
    // SafeArrayDestroy below fail with -52.
    EXPECT_EQ(psa->cLocks, 0u) << "every path unlocks";
    EXPECT_EQ(SafeArrayDestroy(psa), 0);
}

TEST(SafeArray, SizesThatCannotBeCountedGiveNull)
{
    const SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I1, 3, huge), nullptr) << "the product of the counts overflows";
    // Here the element count still fits in 64 bits, since (2^32 - 1)^2 is just under 2^64. Only
    // the multiplication by the 16-byte element size overflows, so both steps need their own
    // check.
    const SAFEARRAYBOUND wide[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, wide), nullptr) << "the byte size overflows";
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // Zero dimensions are refused even though the bounds pointer is valid.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, huge), nullptr);
}

TEST(SafeArray, ZeroElementsStillHaveData)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 0);
    ASSERT_NE(psa, nullptr);
    int32_t bound = 0;
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &bound), 0);
    // With no elements the upper bound lies one below the lower bound, 0 + 0 - 1 = -1, so a loop
    // from lower to upper bound runs zero times. The call itself still succeeds.
    EXPECT_EQ(bound, -1);
    EXPECT_EQ(SafeArrayDestroy(psa), 0);
}

TEST(SafeArray, LockedArraysAreKeptUntilUnlocked)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_QVUTF8, 0, 3);
    void* pData = nullptr;
    // Accessing the data takes a lock. While it is held, SafeArrayDestroy and SafeArrayRedim both
    // refuse with -52 and leave the array usable, so pData stays valid until
    // SafeArrayUnaccessData.
    EXPECT_EQ(SafeArrayAccessData(psa, &pData), 0);
    EXPECT_EQ(pData, psa->pvData);
    EXPECT_EQ(static_cast<char**>(pData)[0], nullptr) << "texts start as null pointers";
    EXPECT_EQ(SafeArrayDestroy(psa), -52);
    const SAFEARRAYBOUND bound{5, 0};
    EXPECT_EQ(SafeArrayRedim(psa, &bound), -52);
    EXPECT_EQ(SafeArrayUnaccessData(psa), 0);
    // The lock count is already back at zero, so one more unlock is an error and must not wrap the
    // count.
    EXPECT_EQ(SafeArrayUnlock(psa), -1);
    EXPECT_EQ(SafeArrayDestroy(psa), 0);
    EXPECT_EQ(SafeArrayDestroy(nullptr), -4);
    EXPECT_EQ(SafeArrayUnaccessData(nullptr), -4);
}

TEST(SafeArray, CopyDuplicatesOwnedElements)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_QVUTF8, 0, 3);
    const int32_t i0[] = {0};
    const int32_t i2[] = {2};
    // For VT_QVUTF8 the element argument is the text pointer itself, not the address of a pointer
    // as for numbers. SafeArrayGetElement, in contrast, takes the address of a char* to fill in.
    EXPECT_EQ(SafeArrayPutElement(psa, i0, "first"), 0);
    // Slot 1 is never written and slot 2 gets an empty text. Both must read as null in the copy.
    EXPECT_EQ(SafeArrayPutElement(psa, i2, ""), 0);
    SAFEARRAY* pCopy = nullptr;
    EXPECT_EQ(SafeArrayCopy(psa, &pCopy), 0);
    ASSERT_NE(pCopy, nullptr);
    char** from = static_cast<char**>(psa->pvData);
    char** to = static_cast<char**>(pCopy->pvData);
    EXPECT_NE(from[0], to[0]);
    EXPECT_STREQ(to[0], "first");
    EXPECT_EQ(to[1], nullptr);
    EXPECT_EQ(to[2], nullptr) << "an empty text becomes a null pointer";
    EXPECT_EQ(SafeArrayDestroy(psa), 0);
    // The copy is read again after its source is gone, which holds only if the texts were
    // duplicated and not shared.
    EXPECT_STREQ(to[0], "first");
    char* out = nullptr;
    EXPECT_EQ(SafeArrayGetElement(pCopy, i0, &out), 0);
    EXPECT_STREQ(out, "first");
    // SafeArrayGetElement hands out a duplicate that belongs to the caller and is released with
    // free, while the array keeps its own text.
    std::free(out);
    EXPECT_EQ(SafeArrayDestroy(pCopy), 0);
    EXPECT_EQ(SafeArrayCopy(nullptr, &pCopy), -4);
}

TEST(SafeArray, BstrElementsKeepTheirWholeLength)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 1);
    const char16_t units[] = {u'a', 0, u'b'};
    BSTR text = SysAllocStringLen(units, 3);
    const int32_t i0[] = {0};
    EXPECT_EQ(SafeArrayPutElement(psa, i0, text), 0);
    // The source is freed right after the put, so the array must hold its own copy by now.
    SysFreeString(text);
    SAFEARRAY* pCopy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &pCopy), 0);
    BSTR out = nullptr;
    EXPECT_EQ(SafeArrayGetElement(pCopy, i0, &out), 0);
    // The text has passed through put, array copy and get. A step that stopped at the first NUL
    // would leave length 1 instead of 3.
    EXPECT_EQ(SysStringLen(out), 3u);
    EXPECT_EQ(out[2], u'b');
    SysFreeString(out);
    SafeArrayDestroy(psa);
    SafeArrayDestroy(pCopy);
}

TEST(SafeArray, VariantElementsAreDeepCopiesAndCleared)
{
    const SAFEARRAYBOUND bounds[] = {{2, 0}};
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 1, bounds);
    const CQvVariant text("inside");
    const int32_t i1[] = {1};
    EXPECT_EQ(SafeArrayPutElement(psa, i1, &text), 0);
    // The target already holds an I4, so the get must replace the type as well as the value.
    CQvVariant out(5);
    EXPECT_EQ(SafeArrayGetElement(psa, i1, &out), 0);
    EXPECT_EQ(out.vt, VT_QVUTF8);
    EXPECT_STREQ(out.pszVal, "inside");
    // Both variants own their text. With a shared pointer, destroying the array would leave out
    // with a dangling one.
    EXPECT_NE(out.pszVal, static_cast<CQvVariant*>(psa->pvData)[1].pszVal);
    EXPECT_EQ(SafeArrayDestroy(psa), 0);
}

TEST(SafeArray, RedimChangesTheLastDimension)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_QVUTF8, 0, 3);
    const int32_t i2[] = {2};
    SafeArrayPutElement(psa, i2, "dropped");
    // The count equals the current 3, so the call succeeds but changes nothing, and the new lower
    // bound of 4 is ignored.
    const SAFEARRAYBOUND same{3, 4};
    EXPECT_EQ(SafeArrayRedim(psa, &same), 0);
    int32_t bound = 0;
    SafeArrayGetLBound(psa, 1, &bound);
    EXPECT_EQ(bound, 0) << "an unchanged count keeps the lower bound too";
    // Shrinking from 3 to 2 elements removes index 2, the one that holds a text.
    const SAFEARRAYBOUND shorter{2, 0};
    EXPECT_EQ(SafeArrayRedim(psa, &shorter), 0);
    // Growing again brings slot 2 back along with 3 to 5. It must be null and not the old pointer.
    // The count differs this time, so the lower bound is taken over and the upper bound becomes 1
    // + 6 - 1 = 6.
    const SAFEARRAYBOUND longer{6, 1};
    EXPECT_EQ(SafeArrayRedim(psa, &longer), 0);
    char** texts = static_cast<char**>(psa->pvData);
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(texts[i], nullptr) << "new elements start empty";
    }
    SafeArrayGetUBound(psa, 1, &bound);
    EXPECT_EQ(bound, 6);
    EXPECT_EQ(psa->cLocks, 0u);
    EXPECT_EQ(SafeArrayDestroy(psa), 0);
}

TEST(SafeArray, WrapperOwnsItsArray)
{
    CQvSafeArray array(SafeArrayCreateVector(VT_I4, 0, 4));
    // The wrapper counts dimensions from 0, while the SafeArray functions count from 1.
    EXPECT_EQ(array.GetLBound(0), 0);
    EXPECT_EQ(array.GetUBound(0), 3);
    EXPECT_EQ(array.Destroy(), 0);
    // Destroy also clears the held pointer, so the wrapper no longer refers to the freed array.
    EXPECT_EQ(array.Get(), nullptr);
}

TEST(SafeArrayDeathTest, WrapperMisuseIsFatal)
{
    QvTest::TestHost::Installed();
    EXPECT_FATAL_REPORT(CQvSafeArray().Destroy(), "Invalid pointer value.", "m_psa != NULL", -3);
    // Dimension 1 of the wrapper is passed on as dimension 2, which a vector does not have. The
    // wrapper turns the error code into a fatal report instead of returning it.
    EXPECT_FATAL_REPORT(CQvSafeArray(SafeArrayCreateVector(VT_I4, 0, 4)).GetUBound(1),
                        "could not get UBound of SafeArray", "SafeArrayGetUBound(m_psa, uDim + 1, &lUBound)", -1);
}

}  // namespace
