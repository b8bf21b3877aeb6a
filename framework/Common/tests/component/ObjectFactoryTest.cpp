// Creation by class GUID and the text forms of GUIDs.
#include <gtest/gtest.h>

#include <set>

#include "../support/TestHost.h"
#include "FatalReport.h"
#include "QvCoClassData.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"

using namespace QvOrvane;

namespace {

// The bytes count up from 01 to 10, so each field can be recognised in the text form
// {01020304-0506-0708-090A-0B0C0D0E0F10} that the fatal reports quote. The tests register their
// own factories under this one GUID.
const QvUuid kUnknownGuid = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};

// One counter for each factory tells which function the map really called. They belong to the
// process and not to the fixture, so a test sets them to zero before it counts.
int g_firstCalls = 0;
int g_secondCalls = 0;

IQVInterfaceBase* FirstFactory()
{
    ++g_firstCalls;
    return CQVRoot::CreateInstance();
}

IQVInterfaceBase* SecondFactory()
{
    ++g_secondCalls;
    return CQVRoot::CreateInstance();
}

// A factory that is registered but creates nothing. It separates a failed creation from a missing
// factory, which gets a different message.
IQVInterfaceBase* FailingFactory()
{
    return nullptr;
}

class ObjectFactory : public ::testing::Test {
protected:
    // Called for its effect only; the result is dropped.
    void SetUp() override { QvTest::TestHost::Installed(); }
    // The factory map outlives a test, so the entry has to go, or the next test would find the
    // "unknown" GUID registered. Tests that registered nothing come through here too: removing an
    // absent GUID has no effect.
    void TearDown() override { UnregisterFactoryFunction(kUnknownGuid); }
};

}  // namespace

TEST_F(ObjectFactory, GuidTextIsUpperCaseInTheWindowsFieldLayout)
{
    EXPECT_STREQ(UuidToString(QvNullUuid).c_str(), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_STREQ(UuidToString(CLSID_Root).c_str(), "{49F15682-9614-11D5-8326-00B0D0DBC832}");
    // The first three fields are stored little-endian.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&CLSID_Root);
    // Data1 of the root class is 0x49F15682, so its lowest byte 0x82 comes first in memory and
    // 0x49 is the fourth byte, the reverse of the text.
    EXPECT_EQ(bytes[0], 0x82);
    EXPECT_EQ(bytes[3], 0x49);
    EXPECT_EQ(UuidToStdString(CLSID_ScpiKernel4882), "{51A1F3A2-30EC-11D6-AB2E-00B0D06442AD}");
    // The string starts with other content to show that the conversion replaces the text instead
    // of appending to it.
    QvUtilityLib::CQvStringEx<64> text("old");
    UuidToString(CLSID_ScpiChannelEthernet, text);
    EXPECT_STREQ(text.c_str(), "{2A52E215-7A00-472E-BCB6-2D749A00126D}");
}

TEST_F(ObjectFactory, UnknownGuidGivesNullAndLeavesTheMap)
{
    // The count is compared before and after because a careless look-up could insert an empty
    // entry for the GUID it did not find.
    const uint64_t before = GetFactoryFunctionCount();
    EXPECT_EQ(CreateObject(kUnknownGuid, false), nullptr);
    EXPECT_EQ(GetFactoryFunctionCount(), before);
    EXPECT_TRUE(QvTest::TestHost::Installed().Take().empty()) << "without stop-on-error nothing is reported";
}

TEST_F(ObjectFactory, StopOnErrorMakesMissingAndFailedCreationsFatal)
{
    EXPECT_FATAL_REPORT(
        CreateObject(kUnknownGuid, true),
        "Missing factory function. CreateObject of component {01020304-0506-0708-090A-0B0C0D0E0F10} failed.",
        "stop on error", -1);
    // An entry holding a null function is reported with the same words as no entry at all.
    RegisterFactoryFunction(kUnknownGuid, nullptr);
    EXPECT_FATAL_REPORT(
        CreateObject(kUnknownGuid, true),
        "Missing factory function. CreateObject of component {01020304-0506-0708-090A-0B0C0D0E0F10} failed.",
        "stop on error", -1);
    // This takes the place of the null entry. The function now exists and returns null, so the
    // message loses its "Missing factory function" part while the code stays -1.
    RegisterFactoryFunction(kUnknownGuid, FailingFactory);
    EXPECT_FATAL_REPORT(CreateObject(kUnknownGuid, true),
                        "CreateObject of component {01020304-0506-0708-090A-0B0C0D0E0F10} failed", "stop on error", -1);
    // The same failing factory without stop-on-error simply yields null.
    EXPECT_EQ(CreateObject(kUnknownGuid, false), nullptr);
}

TEST_F(ObjectFactory, SecondFactoryReplacesTheFirst)
{
    RegisterFactoryFunction(kUnknownGuid, FirstFactory);
    // Taken after the first registration, so the count already includes this GUID. Replacing the
    // function must keep it, and unregistering must bring it to count - 1.
    const uint64_t count = GetFactoryFunctionCount();
    RegisterFactoryFunction(kUnknownGuid, SecondFactory);
    EXPECT_EQ(GetFactoryFunctionCount(), count);

    g_firstCalls = g_secondCalls = 0;
    IQVInterfaceBase* pObject = CreateObject(kUnknownGuid, true);
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(g_firstCalls, 0);
    EXPECT_EQ(g_secondCalls, 1);
    // The absolute number 1 holds only while no other root object is alive in the process.
    EXPECT_EQ(sCoClassData_Root.m_nInstanceCount, 1u);
    DeleteCreatedObject(pObject);
    EXPECT_EQ(sCoClassData_Root.m_nInstanceCount, 0u);
    // Deleting null must be accepted and do nothing.
    DeleteCreatedObject(nullptr);

    UnregisterFactoryFunction(kUnknownGuid);
    // The second call finds no entry; the count checked next has dropped by one, not by two.
    UnregisterFactoryFunction(kUnknownGuid);
    EXPECT_EQ(GetFactoryFunctionCount(), count - 1);
    EXPECT_EQ(CreateObject(kUnknownGuid, false), nullptr);
}

TEST_F(ObjectFactory, RandomGuidsAreVersionFourAndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const QvUuid guid = CreateRandomUuid();
        EXPECT_EQ(guid.Data3 >> 12, 4) << "version nibble";
        // The mask keeps the top two bits, which must be binary 10, so the first byte of Data4
        // lies between 0x80 and 0xBF.
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80) << "variant bits";
        const std::string text = UuidToStdString(guid);
        // Index 15 is the first digit of the third group: the brace at 0, eight digits, a dash at
        // 9, four digits and a dash at 14 come before it.
        EXPECT_EQ(text[15], '4');
        seen.insert(text);
    }
    // The set swallows duplicates, so a size of 64 means that no GUID came up twice.
    EXPECT_EQ(seen.size(), 64u);
}

TEST_F(ObjectFactory, FrameworkLibraryNames)
{
    // The end of the name decides, with upper and lower case told apart: "Framework" may be
    // followed by "_d" and ".so", and anything may stand before it. "Framework.so.1" fails because
    // text follows the ".so".
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"OrvaneFramework", true},
        {"Framework_d.so", true},
        {"x/y/libFramework.so", true},
        {"anything Framework_d.so", true},
        {"framework", false},
        {"OrvaneFRAMEWORK.so", false},
        {"Framework.so.1", false},
        {"", false},
        {"Frame", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFrameworkLibraryName(c.text), c.expected) << c.text;
    }
    // A byte above 0x7F throws, although the name ends in "Framework". The literal is in two
    // pieces because F is a hex digit and would otherwise be read as part of the \x80 escape.
    EXPECT_ANY_THROW(
        IsFrameworkLibraryName("\x80"
                               "Framework"));
}
