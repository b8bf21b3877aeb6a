// The component lifecycle, its state checks and the ObjectGuid registration.
#include <gtest/gtest.h>

#include <memory>

#include "../support/TestHost.h"
#include "FatalReport.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"
#include "TestComponent.h"

using namespace QvOrvane;
using QvComponentTest::CQVTestComponent;
using QvComponentTest::CTestLinkage;

namespace {

// Takes a test component up and down its lifecycle and checks states, hooks and registrations on
// the way. The way up is PutReferences, FinishConstruct, InitializeOperation and Connect, and the
// way down undoes them in reverse order. A GUID is held at the linkage from FinishConstruct to
// StartDestruct, while the owner's registry lists the object from InitializeOperation to
// ReleaseOperation. The last part searches property tables that refer to each other in circles.
const QvUuid kGuidA = {0xAAAA0001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
const QvUuid kGuidB = {0xBBBB0002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { QvTest::TestHost::Installed().Take(); }

    std::unique_ptr<CQVTestComponent> component = std::make_unique<CQVTestComponent>();
    // Taken from component, so it must stay declared after it.
    IQVComponentManagement* cm = static_cast<IQVComponentManagement*>(component.get());

    // With the default linkageKind of 0 the linkage is not consulted, even if one is passed. The
    // object kind is fixed at 5.
    void Up(IQVInterfaceBase* owner = nullptr, IQVLinkage* linkage = nullptr, uint32_t linkageKind = 0)
    {
        cm->PutReferences(owner, linkage, linkageKind, 5);
        cm->FinishConstruct();
        cm->InitializeOperation();
        cm->Connect();
    }
    // Works only on a connected object, since Disconnect is fatal in another state.
    void Down()
    {
        cm->Disconnect();
        cm->ReleaseOperation();
        cm->StartDestruct();
        cm->ReleaseReferences();
    }
};

}  // namespace

TEST_F(Lifecycle, FreshObjectIdentity)
{
    EXPECT_STREQ(cm->GetObjectName(), "TestComponent");
    EXPECT_TRUE(cm->GetObjectGuid()->IsNull());
    EXPECT_EQ(cm->GetInitializationState(), InitializationState_Created);
    EXPECT_EQ(component->GetObjectData()->m_nOrderKey, -2);
    EXPECT_EQ(cm->GetObjectKind(), 0u);
    EXPECT_EQ(cm->GetClassTypeId(), 7);
    // The class has the types 7 and 9. GetClassTypeId gives the first, while IsOfClassType accepts
    // either.
    EXPECT_TRUE(cm->IsOfClassType(9));
    EXPECT_FALSE(cm->IsOfClassType(8));
    EXPECT_STREQ(cm->GetBitmapName(), "Test.bmp");
    EXPECT_EQ(cm->GetClassGuid(), &QvComponentTest::kTestClassGuid);
    // Counts the living objects of the class, here the fixture's own; an object leaked by an
    // earlier test in this process would show up too.
    EXPECT_EQ(QvComponentTest::sCoClassData_Test.m_nInstanceCount, 1u);
    cm->SetObjectName("Renamed");
    EXPECT_STREQ(cm->GetObjectName(), "Renamed");
    // A null name becomes the empty text, so the name can still be read as a string.
    cm->SetObjectName(nullptr);
    EXPECT_STREQ(cm->GetObjectName(), "");
}

TEST_F(Lifecycle, WholeWayUpAndBackEndsCreatedWithHooksInOrder)
{
    Up();
    EXPECT_EQ(cm->GetInitializationState(), InitializationState_Connected);
    EXPECT_EQ(cm->GetObjectKind(), 5u);
    Down();
    EXPECT_EQ(cm->GetInitializationState(), InitializationState_Created);
    EXPECT_EQ(cm->GetObjectKind(), 5u) << "the kinds stay after ReleaseReferences";
    // Eight steps give ten hooks, because FinishConstruct and StartDestruct call two each.
    const std::vector<std::string> expected = {
        "PutReferences", "FinishConstruct",  "Constructed",   "InitializeOperation", "Connect",
        "Disconnect",    "ReleaseOperation", "StartDestruct", "DestructStarted",     "ReleaseReferences"};
    EXPECT_EQ(component->hooks, expected);
    // The state changes after each step's hook (between the two hooks of
    // FinishConstruct and StartDestruct).
    const std::vector<int32_t> states = {1, 1, 2, 2, 3, 4, 3, 2, 1, 1};
    // The entries pair up with the hooks above: Connect still sees 3 and Disconnect sees 4, while
    // FinishConstruct sees 1 and its second hook, Constructed, sees 2.
    EXPECT_EQ(component->states, states);
}

TEST_F(Lifecycle, StepInTheWrongStateIsFatalAndKeepsTheState)
{
    cm->PutReferences(nullptr, nullptr, 0, 0);
    cm->FinishConstruct();
    // Runs in the child after the report was caught, so it prints the state that the failed step
    // left behind.
    auto state = [&] { return " state " + std::to_string(cm->GetInitializationState()); };
    // Written out because EXPECT_FATAL_REPORT has no parameter for a probe. The state is 2, and
    // Connect needs the initialized state, 3.
    EXPECT_EXIT(
        QvComponentTest::RunExpectingFatal([&] { cm->Connect(); }, state), ::testing::ExitedWithCode(0),
        QvComponentTest::FatalText("invalid state while Connect",
                                   "m_pObjectData->m_eInitializationState == InitializationState_Initialized", -1) +
            " state 2");
    // The constructed state lies past the one PutReferences needs and before the one Disconnect
    // needs, so both are refused.
    EXPECT_FATAL_REPORT(cm->PutReferences(nullptr, nullptr, 0, 0), "invalid state while PutReferences",
                        "m_pObjectData->m_eInitializationState == InitializationState_Created", -1);
    EXPECT_FATAL_REPORT(cm->Disconnect(), "invalid state while Disconnect",
                        "m_pObjectData->m_eInitializationState == InitializationState_Connected", -1);
    EXPECT_EQ(cm->GetInitializationState(), InitializationState_Constructed);
}

TEST_F(Lifecycle, OwnedComponentIsInTheOwnersRegistryWhileInitialized)
{
    IQVInterfaceBase* root = CQVRoot::CreateInstance();
    auto* registry = QvQueryInterface<IQVObjectRegistration>(root);
    ASSERT_NE(registry, nullptr);
    cm->SetObjectGuid(kGuidA);

    // The object kind 3 is the one FindObject asks for below.
    cm->PutReferences(root, nullptr, 0, 3);
    cm->FinishConstruct();
    // An owner alone does not register the object; InitializeOperation does.
    EXPECT_EQ(registry->GetObjectCount(), 0u);
    cm->InitializeOperation();
    SObjectRegistrationData record;
    ASSERT_TRUE(registry->FindObject(kGuidA, 3, &record));
    EXPECT_EQ(record.m_pIBase, static_cast<IQVInterfaceBase*>(component.get()));
    EXPECT_EQ(record.m_nClassTypeId, 7);
    EXPECT_STREQ(record.m_pName, "TestComponent");
    EXPECT_EQ(registry->GetObjectByName("TestComponent"), record.m_pIBase);
    cm->Connect();
    cm->Disconnect();
    // Disconnect leaves the entry in place; ReleaseOperation removes it.
    EXPECT_EQ(registry->GetObjectCount(), 1u);
    cm->ReleaseOperation();
    EXPECT_EQ(registry->GetObjectCount(), 0u);
    cm->StartDestruct();
    cm->ReleaseReferences();
    // The component must have let go of the root before the root is deleted.
    EXPECT_EQ(cm->GetOwner(), nullptr);
    DeleteCreatedObject(root);
}

TEST_F(Lifecycle, DuplicateObjectGuidIsRefused)
{
    CTestLinkage linkage;
    CQVTestComponent other;
    auto* otherCm = static_cast<IQVComponentManagement*>(&other);
    // This object takes the GUID at the linkage first, so the fixture's component becomes the
    // duplicate.
    otherCm->SetObjectGuid(kGuidA);
    otherCm->PutReferences(nullptr, &linkage, 1, 0);
    otherCm->FinishConstruct();
    ASSERT_EQ(linkage.held.size(), 1u);

    cm->SetObjectGuid(kGuidA);
    cm->PutReferences(nullptr, &linkage, 1, 0);
    // The failing step runs only in the child. In this process the component is still in the
    // created state with its references, so FinishConstruct can succeed below.
    EXPECT_FATAL_REPORT(cm->FinishConstruct(), "object could not be registered due to duplicate 'ObjectGuid'",
                        "stop on error", -1);
    // Reported, not fatal, when only checked.
    EXPECT_FALSE(cm->CheckRegistration(nullptr, nullptr));
    auto reports = QvTest::TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].nonFatal);
    EXPECT_EQ(reports[0].condition, "object could not be registered due to duplicate 'ObjectGuid'");

    // A free GUID is taken; StartDestruct gives it back.
    cm->SetObjectGuid(kGuidB);
    EXPECT_TRUE(cm->CheckRegistration(nullptr, nullptr));
    cm->FinishConstruct();
    // One entry for each component; each StartDestruct removes its own and leaves the other, so
    // the count goes 2, 1, 0.
    EXPECT_EQ(linkage.held.size(), 2u);
    cm->StartDestruct();
    EXPECT_EQ(linkage.held.size(), 1u);
    otherCm->StartDestruct();
    EXPECT_TRUE(linkage.held.empty());
}

TEST_F(Lifecycle, LinkageIsNotConsultedWithoutKindOrGuid)
{
    CTestLinkage linkage;
    // A linkage and a GUID are there, but the linkage kind is 0.
    cm->PutReferences(nullptr, &linkage, 0, 0);
    cm->SetObjectGuid(kGuidA);
    cm->FinishConstruct();
    EXPECT_EQ(linkage.registerCalls, 0);

    CQVTestComponent nullGuid;
    auto* nullCm = static_cast<IQVComponentManagement*>(&nullGuid);
    // The opposite case: the linkage kind is 1, but the GUID is null.
    nullCm->PutReferences(nullptr, &linkage, 1, 0);
    nullCm->FinishConstruct();
    EXPECT_EQ(linkage.registerCalls, 0);
    // Skipping the registration is no failure, and the step still completes.
    EXPECT_EQ(nullCm->GetInitializationState(), InitializationState_Constructed);
}

TEST_F(Lifecycle, SetObjectGuidOnAConnectedObjectReregisters)
{
    CTestLinkage linkage;
    cm->SetObjectGuid(kGuidA);
    Up(nullptr, &linkage, 1);
    // The first three numbers of the GUID print as hex groups; of the eight bytes, 01 and 02 form
    // the fourth group and 03 to 08 the fifth.
    EXPECT_EQ(linkage.held, std::vector<std::string>{"{AAAA0001-0000-0000-0102-030405060708}"});
    cm->SetObjectGuid(kGuidB);
    // The old GUID has to be given up, not just the new one added, or no other object could take
    // it.
    EXPECT_EQ(linkage.held, std::vector<std::string>{"{BBBB0002-0000-0000-0102-030405060708}"});
    // The object's own entry must go before the same GUID is registered again, or it would be
    // refused as a duplicate of itself.
    cm->SetObjectGuid(*cm->GetObjectGuid());
    EXPECT_EQ(linkage.held.size(), 1u) << "re-registering the same GUID";
    Down();
    EXPECT_TRUE(linkage.held.empty());
}

TEST_F(Lifecycle, CorruptStateReadsAsZero)
{
    // The valid states run from 1 to 4, so both 9 and 0 read as 0.
    component->GetObjectData()->m_eInitializationState = 9;
    EXPECT_EQ(cm->GetInitializationState(), 0);
    component->GetObjectData()->m_eInitializationState = 0;
    EXPECT_EQ(cm->GetInitializationState(), 0);
}

TEST(ComponentSequences, StartupAndShutdownRunEveryStep)
{
    QvTest::TestHost::Installed();
    CQVTestComponent component;
    IQVInterfaceBase* base = static_cast<IQVInterfaceBase*>(&component);
    // A null object gives false without a fatal report.
    EXPECT_FALSE(QvStartupComponent(nullptr));
    EXPECT_FALSE(QvShutdownComponent(nullptr));
    EXPECT_TRUE(QvStartupComponent(base));
    EXPECT_EQ(component.GetInitializationState(), InitializationState_Connected);
    EXPECT_TRUE(QvShutdownComponent(base));
    EXPECT_EQ(component.GetInitializationState(), InitializationState_Created);
    // Ten hooks mean that all eight steps ran.
    EXPECT_EQ(component.hooks.size(), 10u);
}

namespace {

// Counts the visits to the entry that throws, so the test can tell that the search really reached
// it.
int32_t g_throwCalls = 0;

// Declared ahead because the holders need the tables and the tables need the holders. A const
// array needs extern to be declared without its contents.
extern const QvOrvane::SQvPropertyDescriptor kTableA[];
extern const QvOrvane::SQvPropertyDescriptor kTableB[];

// The lambda takes the table's address only when it is called, so the holder can stand before the
// table's definition.
const QvOrvane::SQvChainedMapHolder kHolderB = {[]() -> const QvOrvane::SQvPropertyDescriptor* { return kTableB; }};
const QvOrvane::SQvChainedMapHolder kHolderA = {[]() -> const QvOrvane::SQvPropertyDescriptor* { return kTableA; }};

// The first entry has the id 30 and leads back to table A; the entry of zeros ends the map.
const QvOrvane::SQvUnionMapEntry kUnionMap[] = {
    {0, {1, 30, nullptr, []() -> const QvOrvane::SQvChainedMapHolder* { return &kHolderA; }}},
    {0, {0, 0, nullptr, nullptr}},
};

// A refers to B through a chained map, B back to A and into a union map
// that leads to A again; one entry's union map throws.
const QvOrvane::SQvPropertyDescriptor kTableA[] = {
    {1, 10, nullptr, []() -> const QvOrvane::SQvChainedMapHolder* { return &kHolderB; }},
    {1, 11,
     []() -> const QvOrvane::SQvUnionMapEntry* {
         // Counted before the throw, as nothing after it would run.
         ++g_throwCalls;
         throw 1;
     },
     nullptr},
    {0, 0, nullptr, nullptr},
};
// Both entries lead back to A, the first by way of the union map, so a search that does not
// remember where it has been would not end.
const QvOrvane::SQvPropertyDescriptor kTableB[] = {
    {1, 20, []() -> const QvOrvane::SQvUnionMapEntry* { return kUnionMap; }, nullptr},
    {1, 21, nullptr, []() -> const QvOrvane::SQvChainedMapHolder* { return &kHolderA; }},
    {0, 0, nullptr, nullptr},
};

}  // namespace

TEST(FindProperty, CyclicMapsEndAndFindIncludedIds)
{
    QvTest::TestHost::Installed().Take();
    CQVTestComponent component;
    EXPECT_EQ(component.FindProperty(10), nullptr) << "no table";
    component.SetPropertyTable(kTableA);
    // Id 10 is in A itself, 21 is reached through A's chained map to B, and 30 through the union
    // map of B's first entry. The addresses show that the result points into the tables and is not
    // a copy.
    EXPECT_EQ(component.FindProperty(10), &kTableA[0]);
    EXPECT_EQ(component.FindProperty(21), &kTableB[1]);
    EXPECT_EQ(component.FindProperty(30), &kUnionMap[0].m_Descriptor);
    g_throwCalls = 0;
    // No table has 99, so the search has to go through all the maps, past the entry that throws,
    // and still come to an end.
    EXPECT_EQ(component.FindProperty(99), nullptr);
    // Only a visit is required; how often the search calls the entry is left open.
    EXPECT_GT(g_throwCalls, 0);
    auto reports = QvTest::TestHost::Installed().Take();
    ASSERT_FALSE(reports.empty());
    // The exception does not leave FindProperty; it becomes a report that names the function and
    // the object.
    EXPECT_EQ(reports[0].function, "QvOrvane::CBComponentManagement::FindProperty");
    EXPECT_NE(reports[0].message.find("exception when calling union map function"), std::string::npos);
    EXPECT_NE(reports[0].message.find("ObjectName: TestComponent\n"), std::string::npos);
}
