// The root component, the shared root and the look-up of interfaces at the root.
#include <gtest/gtest.h>

#include <functional>

#include "../support/TestHost.h"
#include "FatalReport.h"
#include "QvFrameworkStatics.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"

using namespace QvOrvane;
using QvTest::TestHost;

namespace {

// The published registration and the instance count belong to the process, so each test must end
// with no root published and none alive. TearDown checks this, which is why the tests can compare
// the count with absolute numbers such as 1.
class Root : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops reports left by earlier tests, so that a test counts only its own.
        TestHost::Installed().Take();
        // Registered anew for each test because one of them removes this factory.
        RegisterFactoryFunction(CLSID_Root, CQVRoot::CreateInstance);
    }
    void TearDown() override
    {
        EXPECT_EQ(GetRootInterfaceRegistration(), nullptr) << "a test left a root in operation";
        EXPECT_EQ(sCoClassData_Root.m_nInstanceCount, 0u);
    }
};

// With null as the first argument the look-up goes through the root that is published at the
// moment.
IQVInterfaceBase* Registered(int32_t id)
{
    return QvGetRegisteredInterface(nullptr, id);
}

}  // namespace

TEST_F(Root, InterfacesAreDistinctAndShareOneBase)
{
    IQVInterfaceBase* root = CreateObject(CLSID_Root, true);
    ASSERT_NE(root, nullptr);
    // GetInterface returns an untyped pointer to the interface asked for, so each result may be
    // cast only to the type that belongs to its id. The addresses differ, and a cast to another
    // type would call through the wrong table.
    void* management = root->GetInterface(-109);
    void* interfaces = root->GetInterface(-121);
    void* objects = root->GetInterface(-126);
    ASSERT_NE(management, nullptr);
    ASSERT_NE(interfaces, nullptr);
    ASSERT_NE(objects, nullptr);
    EXPECT_NE(management, interfaces);
    EXPECT_NE(management, objects);
    EXPECT_NE(interfaces, objects);
    // Whichever interface the caller holds, id -10 leads back to the same base pointer. That makes
    // the base pointer usable as the identity of the object.
    EXPECT_EQ(static_cast<IQVComponentManagement*>(management)->GetInterface(-10), root);
    EXPECT_EQ(static_cast<IQVInterfaceRegistration*>(interfaces)->GetInterface(-10), root);
    EXPECT_EQ(static_cast<IQVObjectRegistration*>(objects)->GetInterface(-10), root);
    EXPECT_EQ(root->ForwardGetInterface(-121), interfaces);
    // Ids the root does not implement give null. Among them is -918, which can only be found after
    // somebody registers it.
    for (int32_t id : {-107, -900, -918, 0, 10}) {
        EXPECT_EQ(root->GetInterface(id), nullptr) << id;
    }
    EXPECT_FALSE(root->IsReferenceCounted());
    // The root is not reference counted: both calls answer 0 and Release does not destroy it, as
    // the uses below show. Its life ends with DeleteCreatedObject.
    EXPECT_EQ(root->AddRef(), 0u);
    EXPECT_EQ(root->Release(), 0u);
    EXPECT_STREQ(static_cast<IQVComponentManagement*>(management)->GetObjectName(), "Root");

    // Nothing prevents a second root object; the class data simply counts both. Neither is
    // started, so neither is published.
    IQVInterfaceBase* second = CreateObject(CLSID_Root, true);
    EXPECT_EQ(sCoClassData_Root.m_nInstanceCount, 2u);
    DeleteCreatedObject(second);
    DeleteCreatedObject(root);
}

TEST_F(Root, RegistrationIsPublishedFromPutReferencesToReleaseReferences)
{
    IQVInterfaceBase* root = CQVRoot::CreateInstance();
    auto* cm = QvQueryInterface<IQVComponentManagement>(root);
    auto* interfaces = QvQueryInterface<IQVInterfaceRegistration>(root);
    // This step alone publishes the registration; no owner, linkage or full startup is needed.
    cm->PutReferences(nullptr, nullptr, 0, 0);
    EXPECT_EQ(GetRootInterfaceRegistration(), interfaces);
    interfaces->RegisterInterface(-914, root);
    EXPECT_EQ(Registered(-914), root);
    // An id that nobody registered gives null silently. Only a missing root is reported, which the
    // empty list below confirms.
    EXPECT_EQ(Registered(-918), nullptr);
    EXPECT_TRUE(TestHost::Installed().Take().empty());

    cm->ReleaseReferences();
    EXPECT_EQ(Registered(-914), nullptr) << "the root object still exists";
    auto reports = TestHost::Installed().Take();
    // Exactly one look-up ran without a published root, so there is exactly one report. The
    // assertion also protects the index 0 used below.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].nonFatal);
    EXPECT_EQ(reports[0].message, "Missing Root object.");
    EXPECT_EQ(reports[0].condition, "pIIfcReg != NULL");
    EXPECT_EQ(reports[0].function, "QvOrvane::QvGetRegisteredInterface");
    EXPECT_EQ(reports[0].code, -3);
    DeleteCreatedObject(root);
}

TEST_F(Root, SharedRootIsOneWhileHeldAndNewAfterward)
{
    std::shared_ptr<void> first = GetOrCreateSharedRoot();
    std::shared_ptr<void> again = GetOrCreateSharedRoot();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    // The shared pointer is untyped and holds the base interface pointer, so it has to be cast
    // back to that type before anything is queried.
    auto* root = static_cast<IQVInterfaceBase*>(first.get());
    auto* cm = QvQueryInterface<IQVComponentManagement>(root);
    // Unlike CreateInstance, the shared root comes fully started, up to the connected state, and
    // is already published.
    EXPECT_EQ(cm->GetInitializationState(), InitializationState_Connected);
    EXPECT_EQ(GetRootInterfaceRegistration(), QvQueryInterface<IQVInterfaceRegistration>(root));
    EXPECT_EQ(sCoClassData_Root.m_nInstanceCount, 1u);

    // One of two holders leaves, so the root stays. The next reset drops the last one, which shuts
    // the root down, withdraws its registration and deletes it.
    again.reset();
    EXPECT_EQ(sCoClassData_Root.m_nInstanceCount, 1u);
    first.reset();
    EXPECT_EQ(sCoClassData_Root.m_nInstanceCount, 0u) << "the last holder shut the root down";
    EXPECT_EQ(GetRootInterfaceRegistration(), nullptr);

    // No hidden owner kept the first root alive, so a new one is created, started and published.
    std::shared_ptr<void> next = GetOrCreateSharedRoot();
    EXPECT_EQ(sCoClassData_Root.m_nInstanceCount, 1u);
    EXPECT_NE(GetRootInterfaceRegistration(), nullptr);
    next.reset();
}

TEST_F(Root, SharedRootWithoutFactoryIsFatal)
{
    // Takes away what SetUp registered. The shared root is created through the factory map with
    // stop-on-error, so the report has the same form as for any other class GUID.
    UnregisterFactoryFunction(CLSID_Root);
    EXPECT_FATAL_REPORT(
        GetOrCreateSharedRoot(),
        "Missing factory function. CreateObject of component {49F15682-9614-11D5-8326-00B0D0DBC832} failed.",
        "stop on error", -1);
}

// Mended: releasing an older root must not take the registration of a newer one.
TEST_F(Root, OlderRootLeavingKeepsTheNewerRootsRegistration)
{
    IQVInterfaceBase* older = CQVRoot::CreateInstance();
    IQVInterfaceBase* newer = CQVRoot::CreateInstance();
    ASSERT_TRUE(QvStartupComponent(older));
    ASSERT_TRUE(QvStartupComponent(newer));
    auto* newerInterfaces = QvQueryInterface<IQVInterfaceRegistration>(newer);
    EXPECT_EQ(GetRootInterfaceRegistration(), newerInterfaces) << "the second root takes the pointer over";

    // The older root withdraws the published pointer only if that pointer is its own. Here it
    // belongs to the newer root, so neither the shutdown nor the deletion of the older one may
    // clear it.
    ASSERT_TRUE(QvShutdownComponent(older));
    EXPECT_EQ(GetRootInterfaceRegistration(), newerInterfaces);
    DeleteCreatedObject(older);
    EXPECT_EQ(GetRootInterfaceRegistration(), newerInterfaces);

    ASSERT_TRUE(QvShutdownComponent(newer));
    EXPECT_EQ(GetRootInterfaceRegistration(), nullptr);
    DeleteCreatedObject(newer);
}

TEST(FrameworkStatics, TraceSwitchesAndSequenceNumbers)
{
    // Switches 0, 1 and 12 are on. The output trace must stay off, so it depends on none of these
    // three, and neither does flag 12 affect flag 14.
    uint8_t switches[ScpiTraceSwitchCount] = {};
    switches[0] = 1;
    switches[1] = 1;
    switches[12] = 1;
    SetScpiTraceSwitches(switches);
    EXPECT_TRUE(IsScpiTraceOn_Input());
    EXPECT_FALSE(IsScpiTraceOn_Output());
    EXPECT_TRUE(IsScpiTraceOn_Flag12());
    EXPECT_FALSE(IsScpiTraceOn_Flag14());
    const uint8_t off[ScpiTraceSwitchCount] = {};
    // The switches are shared by the whole process, so they are all turned off again. This also
    // shows that a second call replaces the earlier values instead of adding to them.
    SetScpiTraceSwitches(off);
    EXPECT_FALSE(IsScpiTraceOn_Input());
    EXPECT_FALSE(IsScpiTraceOn_Flag12());

    // Other code may have drawn numbers before, so only the step of one between two successive
    // calls is checked.
    const uint64_t first = NextSequenceNumber();
    EXPECT_EQ(NextSequenceNumber(), first + 1);
}

TEST(FrameworkStatics, SettingsStartAtTheirValuesAndKeepWhatIsSet)
{
    // All settings pass through int64_t so that one table can hold them. It takes 0xFFFFFFFF
    // without a change of sign, and 1 << 40 shows that the wide setting is not cut to 32 bits.
    struct Case {
        const char* name;
        int64_t start;
        int64_t set;
        std::function<int64_t()> get;
        std::function<void(int64_t)> put;
    };
    const Case cases[] = {
        {"signed 1", -1, 12, [] { return GetSignedSetting1(); }, [](int64_t v) { SetSignedSetting1(int32_t(v)); }},
        {"signed 2", -1, -7, [] { return GetSignedSetting2(); }, [](int64_t v) { SetSignedSetting2(int32_t(v)); }},
        {"signed 3", -1, 0, [] { return GetSignedSetting3(); }, [](int64_t v) { SetSignedSetting3(int32_t(v)); }},
        {"unsigned", 1, 0xFFFFFFFF, [] { return int64_t{GetUnsignedSetting()}; },
         [](int64_t v) { SetUnsignedSetting(uint32_t(v)); }},
        {"flag", 1, 0, [] { return int64_t{GetFlagSetting()}; }, [](int64_t v) { SetFlagSetting(v != 0); }},
        {"wide", 0, int64_t{1} << 40, [] { return GetWideSetting(); }, [](int64_t v) { SetWideSetting(v); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.get(), c.start) << c.name;
        c.put(c.set);
        EXPECT_EQ(c.get(), c.set) << c.name;
        // Puts the start value back, because the settings live as long as the process and a
        // repeated run checks them again.
        c.put(c.start);
    }
}

TEST(FrameworkStatics, TheScpiTextsAreTwoTexts)
{
    EXPECT_EQ(GetScpiLanguageText(), "SCPI");
    EXPECT_EQ(GetSecondScpiText(), "SCPI");
    // The contents are equal but the objects are two, so the getters must not be merged into one.
    // Each getter returns a reference to the same object on every call.
    EXPECT_NE(&GetScpiLanguageText(), &GetSecondScpiText());
    EXPECT_EQ(&GetScpiLanguageText(), &GetScpiLanguageText());
}
