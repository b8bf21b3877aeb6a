// Scalar properties read and written through the component's property map.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../component/FatalReport.h"
#include "../support/TestHost.h"
#include "QvBScalarPropertyAccess.h"

using namespace QvOrvane;
using QvTest::TestHost;
using String = QvUtilityLib::CQvStringEx<64>;

namespace {

// The digits run in reading order across the groups, so a swapped byte or group shows in the text
// form {01234567-89AB-CDEF-0123-456789ABCDEF}.
const QvUuid kGuid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// A component whose members are its properties; it logs each change hook call.
class FakeSettings : public CBScalarPropertyAccess {
public:
    // The initial values from here to m_Bstr are what the tests expect to read, or to see as the
    // old value, before the first store.
    String m_Name = String("Settings");
    QvUuid m_Guid = kGuid;
    int32_t m_nAnswer = 42;
    uint16_t m_nPort = 4880;
    uint8_t m_bFlag = 0;
    double m_dRatio = 0.5;
    int8_t m_nSmall = -3;
    uint64_t m_nBig = 1;
    float m_fScale = 1.5f;
    String m_Text = String("old");
    // Accepted by the map, but a set on it ends in the fatal path, which the last test relies on.
    BSTR m_Bstr = nullptr;
    // Shared target of the three entries that the map reader must skip, so it gets no property.
    int32_t m_nSkipped = 0;

    // The id and the value from before the store, one entry for each hook call.
    std::vector<std::pair<int32_t, CQvVariant>> changes;
    // What the change hook returns, and thereby the result of a successful store.
    bool hookAnswer = true;

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        if (id == QvIID_IQVInterfaceBase) {
            return static_cast<IQVInterfaceBase*>(this);
        }
        return id == IQVScalarPropertyAccess::InterfaceId ? static_cast<IQVScalarPropertyAccess*>(this) : nullptr;
    }
    // The count does nothing, because the test owns the object and decides when it ends.
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    // Until this has run the object knows no properties, so it comes before any lookup by name or
    // id.
    void FillFromMap()
    {
        // The references keep this order, which the test of the names depends on. The empty entry
        // at the end closes the map.
        const SPropertyMapEntry map[] = {
            Entry(kPropertyName_ObjectName, kPropertyId_ObjectName, &m_Name, VT_QVUTF8),
            Entry(kPropertyName_ObjectGuid, kPropertyId_ObjectGuid, &m_Guid, VT_CLSID),
            Entry("Answer", 4, &m_nAnswer, VT_I4),
            Entry("Port", 7, &m_nPort, VT_UI2),
            Entry("Flag", 5, &m_bFlag, VT_QVBOOL),
            Entry("Ratio", 8, &m_dRatio, VT_R8),
            Entry("Small", 9, &m_nSmall, VT_I1),
            Entry("Big", 10, &m_nBig, VT_UI8),
            Entry("Scale", 11, &m_fScale, VT_R4),
            Entry("Text", 12, &m_Text, VT_QVUTF8),
            Entry("Bstr", 13, &m_Bstr, VT_BSTR),
            Entry("ByRef", 20, &m_nSkipped, VT_BYREF | VT_I4),
            Entry("Array", 21, &m_nSkipped, VT_ARRAY | VT_I4),
            Entry("Record", 22, &m_nSkipped, VT_RECORD),
            {},
        };
        // The offsets in the map count from this same object, so the pointer passed here has to
        // match the one used in Entry.
        FillPropertyReferencesFromPropertyMap(this, map);
    }

protected:
    // Runs after the new value is in the member, which is why the old one has to be handed in.
    bool ScalarPropValueChanged(int32_t id, const CQvVariant& oldValue) override
    {
        changes.emplace_back(id, oldValue);
        return hookAnswer;
    }

private:
    // Takes the offset from the member's address and the size from its type, so an entry cannot
    // state a size that disagrees with its type. The member has to lie inside this object.
    SPropertyMapEntry Entry(const char* pName, int32_t id, const void* pMember, VARTYPE vt)
    {
        return {pName, id, PropertyOffset(this, pMember), PropertyValueSize(vt), vt};
    }
};

// A channel component: two of its properties carry a second value.
class FakeChannel : public FakeSettings {
public:
    // Both second values differ from the first ones, 4880 and 0, so a copy is visible.
    uint16_t m_nPortSecond = 5025;
    uint8_t m_bFlagSecond = 1;

    void FillFromChannelMap()
    {
        // Four zeroed entries, of which three are filled; the last stays zero and ends the map. A
        // second offset left at 0 means that the property has no second value, as for "Answer".
        SChannelPropertyMapEntry map[4] = {};
        map[0].m_pszName = "Answer";
        map[0].m_nDispId = 4;
        map[0].m_nOffset = PropertyOffset(this, &m_nAnswer);
        map[0].m_vt = VT_I4;
        map[1].m_pszName = "Port";
        map[1].m_nDispId = 7;
        map[1].m_nOffset = PropertyOffset(this, &m_nPort);
        map[1].m_vt = VT_UI2;
        map[1].m_nSecondOffset = PropertyOffset(this, &m_nPortSecond);
        map[2].m_pszName = "Flag";
        map[2].m_nDispId = 5;
        map[2].m_nOffset = PropertyOffset(this, &m_bFlag);
        map[2].m_vt = VT_QVBOOL;
        map[2].m_nSecondOffset = PropertyOffset(this, &m_bFlagSecond);
        FillPropertyReferencesFromChannelPropertyMap(this, map);
    }
};

class ScalarPropertyAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Discards reports left by earlier tests, so the counts below start from none.
        TestHost::Installed().Take();
        settings.FillFromMap();
    }
    FakeSettings settings;
};

}  // namespace

TEST_F(ScalarPropertyAccess, MapEntriesWithFlagsOrRecordsAreSkipped)
{
    std::vector<std::string> names;
    for (const SPropertyReference& reference : settings.GetPropertyReferences()) {
        names.emplace_back(reference.m_Name.c_str());
        EXPECT_EQ(reference.m_SecondValue.vt, VT_EMPTY) << "component maps carry no second value";
    }
    // Eleven of the fourteen entries remain. The by-reference, array and record entries are
    // dropped without a report, while VT_BSTR is kept.
    EXPECT_EQ(names, (std::vector<std::string>{"ObjectName", "ObjectGuid", "Answer", "Port", "Flag", "Ratio", "Small",
                                               "Big", "Scale", "Text", "Bstr"}));
    FakeSettings empty;
    // Only the closing entry: a valid, empty map, in contrast to a null map, which is fatal.
    const SPropertyMapEntry none[] = {{}};
    empty.FillPropertyReferencesFromPropertyMap(&empty, none);
    EXPECT_TRUE(empty.GetPropertyReferences().empty());
}

TEST_F(ScalarPropertyAccess, UnknownNamesAnswerFalseWithIdMinusOne)
{
    int32_t id = 99;
    EXPECT_FALSE(settings.GetPropertyId("Unknown", &id));
    // The -1 is also the id of ObjectName, so the id alone does not tell "not found" from a hit.
    // Callers have to look at the returned bool.
    EXPECT_EQ(id, -1);
    id = 99;
    EXPECT_FALSE(settings.GetPropertyId("answer", &id)) << "names are case-sensitive";
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(settings.GetPropertyId("Answer", &id));
    EXPECT_EQ(id, 4);
    EXPECT_TRUE(settings.GetPropertyId("ObjectGuid", &id));
    EXPECT_EQ(id, -2);

    // Filled beforehand to show that a failed lookup clears the output instead of leaving old text
    // in it.
    std::string name = "stale";
    EXPECT_FALSE(settings.GetPropertyName(77, name));
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(settings.GetPropertyName(7, name));
    EXPECT_EQ(name, "Port");

    CQvVariant value(int32_t{5});
    // An unknown id is an ordinary false for both reading and writing, with no hook call.
    EXPECT_FALSE(settings.GetScalarValue(77, value));
    EXPECT_FALSE(settings.SetScalarValue(77, value));
    EXPECT_TRUE(settings.changes.empty());
}

TEST_F(ScalarPropertyAccess, ReadsConvertTheMemberToThePropertyType)
{
    // One variant serves all the reads; each read replaces its type as well as its value.
    CQvVariant value;
    ASSERT_TRUE(settings.GetScalarValue(4, value));
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 42);
    ASSERT_TRUE(settings.GetScalarValue(7, value));
    EXPECT_EQ(value.vt, VT_UI2);
    EXPECT_EQ(value.uiVal, 4880);
    ASSERT_TRUE(settings.GetScalarValue(12, value));
    EXPECT_EQ(value.vt, VT_QVUTF8);
    EXPECT_STREQ(value.pszVal, "old");
    ASSERT_TRUE(settings.GetScalarValue(-1, value));
    EXPECT_STREQ(value.pszVal, "Settings");
    EXPECT_FALSE(settings.GetSecondScalarValue(4, value)) << "no second value in a component map";
}

TEST_F(ScalarPropertyAccess, ObjectGuidReadsAsItsText)
{
    // The map lists this property as VT_CLSID, yet it is read as UTF-8 text.
    CQvVariant value;
    ASSERT_TRUE(settings.GetScalarValue(-2, value));
    EXPECT_EQ(value.vt, VT_QVUTF8);
    EXPECT_STREQ(value.pszVal, "{01234567-89AB-CDEF-0123-456789ABCDEF}");

    // The text is a well-formed GUID and is still refused, with one report, so the property can be
    // read but not set this way.
    EXPECT_FALSE(settings.SetScalarValue(-2, CQvVariant("{00000000-0000-0000-0000-000000000000}")));
    EXPECT_TRUE(settings.m_Guid == kGuid);
    const auto reports = TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Unable to cast new value for property \"ObjectGuid\" to the property's type.");
}

TEST_F(ScalarPropertyAccess, ConvertibleSetsStoreAndCallTheHookWithTheOldTypedValue)
{
    // oldType is the type of the property, not of the input: setting 4 from the text "7" must hand
    // the hook a VT_I4.
    struct Case {
        int32_t id;
        CQvVariant input;
        VARTYPE oldType;
    };
    // Each input has another type than its property. 4294967296 is 2 to the power of 32, which is
    // lost if the value passes through 32 bits, and -100 still fits a signed byte.
    const std::vector<Case> cases = {
        {4, CQvVariant("7"), VT_I4},           {7, CQvVariant(int32_t{5025}), VT_UI2},
        {5, CQvVariant("true"), VT_QVBOOL},    {8, CQvVariant(int32_t{3}), VT_R8},
        {9, CQvVariant(int32_t{-100}), VT_I1}, {10, CQvVariant("4294967296"), VT_UI8},
        {11, CQvVariant(0.25), VT_R4},         {12, CQvVariant(int32_t{12}), VT_QVUTF8},
    };
    for (const Case& c : cases) {
        settings.changes.clear();
        EXPECT_TRUE(settings.SetScalarValue(c.id, c.input)) << c.id;
        // Has to be an ASSERT, because the next two lines read the first element.
        ASSERT_EQ(settings.changes.size(), 1u) << c.id;
        EXPECT_EQ(settings.changes[0].first, c.id);
        EXPECT_EQ(settings.changes[0].second.vt, c.oldType) << c.id;
    }
    EXPECT_EQ(settings.m_nAnswer, 7);
    EXPECT_EQ(settings.m_nPort, 5025);
    EXPECT_EQ(settings.m_bFlag, 1);
    EXPECT_EQ(settings.m_dRatio, 3.0);
    EXPECT_EQ(settings.m_nSmall, -100);
    EXPECT_EQ(settings.m_nBig, 4294967296ull);
    // 0.25 and 3.0 are exact in binary, so comparing with equality is sound here.
    EXPECT_EQ(settings.m_fScale, 0.25f);
    EXPECT_STREQ(settings.m_Text.c_str(), "12");
    EXPECT_TRUE(TestHost::Installed().Take().empty());

    // The old values are those before each store.
    settings.changes.clear();
    ASSERT_TRUE(settings.SetScalarValue(4, CQvVariant(int32_t{8})));
    // The 7 was stored by the table above, so the old value is the latest one and not the initial
    // 42.
    EXPECT_EQ(settings.changes[0].second.lVal, 7);
    ASSERT_TRUE(settings.SetScalarValue(12, CQvVariant("new")));
    // The list was not cleared between the two sets, so the second change is at index 1.
    EXPECT_STREQ(settings.changes[1].second.pszVal, "12");
}

TEST_F(ScalarPropertyAccess, UnconvertibleSetsReportOnceAndChangeNothing)
{
    // "70000x" fails as a number because of the letter, and 70000 alone would exceed the 65535
    // that a VT_UI2 can hold.
    const std::vector<std::pair<int32_t, CQvVariant>> cases = {
        {4, CQvVariant("abc")},
        {7, CQvVariant("70000x")},
        {4, CQvVariant(std::vector<std::string>{"a", "b"})},  // an array: refused, not fatal
    };
    for (const auto& [id, input] : cases) {
        EXPECT_FALSE(settings.SetScalarValue(id, input));
        // Taken inside the loop, so exactly one report is required for each refused set.
        const auto reports = TestHost::Installed().Take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].nonFatal);
        EXPECT_EQ(reports[0].condition, "QvUtilityLib::QvResult_S_Ok == NewValue.ChangeType(vtProperty, &vtValue)");
        EXPECT_EQ(reports[0].function, "QvOrvane::CBScalarPropertyAccess::SetScalarValue");
    }
    EXPECT_FALSE(settings.SetScalarValue(4, CQvVariant("abc")));
    // The message names the property by its text name, although the set was made by id.
    EXPECT_EQ(TestHost::Installed().Take()[0].message,
              "Unable to cast new value for property \"Answer\" to the property's type.");
    EXPECT_EQ(settings.m_nAnswer, 42);
    EXPECT_EQ(settings.m_nPort, 4880);
    EXPECT_TRUE(settings.changes.empty()) << "the hook runs only after a store";
}

TEST_F(ScalarPropertyAccess, TheHookAnswerIsTheResultAndTheValueStaysStored)
{
    settings.hookAnswer = false;
    // A false result does not mean that nothing changed. It can stand for an unknown id, a failed
    // conversion or, as here, a hook that answered false after the store.
    EXPECT_FALSE(settings.SetScalarValue(4, CQvVariant(int32_t{1})));
    EXPECT_EQ(settings.m_nAnswer, 1);
}

TEST_F(ScalarPropertyAccess, ChannelMapsCarrySecondValuesThatApplyCopies)
{
    FakeChannel channel;
    channel.FillFromChannelMap();
    CQvVariant value;
    EXPECT_FALSE(channel.GetSecondScalarValue(4, value)) << "second offset 0: no second value";
    EXPECT_FALSE(channel.ApplySecondScalarValue(4));
    ASSERT_TRUE(channel.GetSecondScalarValue(7, value));
    EXPECT_EQ(value.vt, VT_UI2);
    EXPECT_EQ(value.uiVal, 5025);

    // Copies the second value over the first and runs the change hook like a normal set: the port
    // goes from 4880 to 5025, and the hook sees 4880.
    EXPECT_TRUE(channel.ApplySecondScalarValue(7));
    EXPECT_EQ(channel.m_nPort, 5025);
    ASSERT_EQ(channel.changes.size(), 1u);
    EXPECT_EQ(channel.changes[0].second.uiVal, 4880);
    EXPECT_TRUE(channel.ApplySecondScalarValue(5));
    EXPECT_EQ(channel.m_bFlag, 1);
}

TEST_F(ScalarPropertyAccess, AddedPropertiesBehaveLikeMapEntries)
{
    uint32_t queueSize = 16;
    // The value lies outside the component, so it is given by address and not by offset. It must
    // stay alive as long as the property is used.
    settings.AddPropertyReference(VT_UI4, 14, "ErrorQueueSize", &queueSize);
    int32_t id = 0;
    EXPECT_TRUE(settings.GetPropertyId("ErrorQueueSize", &id));
    EXPECT_EQ(id, 14);
    EXPECT_TRUE(settings.SetScalarValue(14, CQvVariant("32")));
    EXPECT_EQ(queueSize, 32u);
}

// Does not use the fixture, so the object starts without properties and the map is filled only
// where it is needed.
TEST(ScalarPropertyAccessFatal, MisuseEndsInTheFatalPath)
{
    TestHost::Installed();
    FakeSettings settings;
    EXPECT_FATAL_REPORT(settings.FillPropertyReferencesFromPropertyMap(nullptr, nullptr),
                        "Invalid argument(s) to call of method "
                        "CBScalarPropertyAccess::FillPropertyReferencesFromPropertyMap!",
                        "(0 != pvCoClass) && (0 != pProperties)", -1);
    // Here the object is given and only the map is null, which is enough to be fatal.
    EXPECT_FATAL_REPORT(settings.FillPropertyReferencesFromChannelPropertyMap(&settings, nullptr),
                        "Invalid argument(s) to call of method "
                        "CBScalarPropertyAccess::FillPropertyReferencesFromChannelPropertyMap!",
                        "(0 != pvCoClass) && (0 != pProperties)", -1);
    int32_t member = 0;
    // The same types that a map drops silently are fatal when added directly.
    EXPECT_FATAL_REPORT(settings.AddPropertyReference(VT_BYREF | VT_I4, 1, "R", &member),
                        "Can't handle reference or array properties", "vt == (vt & VT_TYPEMASK)", -1);
    EXPECT_FATAL_REPORT(settings.AddPropertyReference(VT_RECORD, 1, "R", &member), "Can't handle record properties",
                        "vt != VT_RECORD", -1);
    // Property 13 must be known for the next check, as an unknown id would only answer false.
    settings.FillFromMap();
    EXPECT_FATAL_REPORT(settings.SetScalarValue(13, CQvVariant("x")),
                        "Given property type not supported on Interface IQVScalarPropertyAccess", "stop on error", -1);
}
