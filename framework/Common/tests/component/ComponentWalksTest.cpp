// The walks over the component model: calls through an object's or the
// root's linkage, and the nearest owner of a class type.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../support/TestHost.h"
#include "FatalReport.h"
#include "NotCountedObject.h"
#include "QvComponentWalks.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"
#include "TestComponent.h"

using namespace QvOrvane;
using QvComponentTest::CQVTestComponent;
using QvComponentTest::CTestLinkage;

namespace {

// A second component class, of the class type 3 only.
const QvUuid kPartClassGuid = {0xA1B2C3D5, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAB}};
// Without 7 and 9 in this list, a search for either type has to pass the middle object and go on
// to the top one.
const int32_t kPartClassTypes[] = {3};
const int32_t kOne[] = {0};
CCoClassData sCoClassData_Part = {&kPartClassGuid, "PartComponent", "Part.bmp", {1, kOne}, {1, kPartClassTypes},
                                  {1, kOne},       {1, kOne},       {1, kOne},  0,         1};
using CQVPartComponent = CComponentShellBase<QvComponentTest::CTestComponent, &sCoClassData_Part>;

const QvUuid kTopGuid = {0x70700001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
const QvUuid kMiddleGuid = {0x70700002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

// An object that answers no interface but its base.
class CPlainObject : public IQVInterfaceBase {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override { return id == QvIID_IQVInterfaceBase ? this : nullptr; }
};

// Gives the pointer in the form in which PutReferences takes an owner and FindOwnerOfClassType
// returns one, so the expected owners can be compared by address.
IQVInterfaceBase* Base(IQVComponentManagement* pICM)
{
    return static_cast<IQVInterfaceBase*>(pICM->GetInterface(QvIID_IQVInterfaceBase));
}

// top (types 7 and 9) <- middle (type 3) <- leaf (type 3); the leaf has a linkage.
class ComponentWalks : public ::testing::Test {
protected:
    void SetUp() override
    {
        QvTest::TestHost::Installed().Take();
        // The null owner makes this object the end of the chain.
        top->PutReferences(nullptr, nullptr, 0, 0);
        top->SetObjectGuid(kTopGuid);
        // The walks need only the owner links, so no object here is taken further than
        // PutReferences.
        middle->PutReferences(Base(top), nullptr, 0, 0);
        middle->SetObjectGuid(kMiddleGuid);
        leaf->PutReferences(Base(middle), &linkage, 0, 0);
        // The owner answers for the base interface only, so a walk from here meets an owner it
        // cannot ask for its class type.
        stray->PutReferences(&plain, nullptr, 0, 0);
    }

    std::unique_ptr<CQVTestComponent> topObject = std::make_unique<CQVTestComponent>();
    std::unique_ptr<CQVPartComponent> middleObject = std::make_unique<CQVPartComponent>();
    std::unique_ptr<CQVPartComponent> leafObject = std::make_unique<CQVPartComponent>();
    std::unique_ptr<CQVPartComponent> strayObject = std::make_unique<CQVPartComponent>();
    // These pointers are taken from the objects above and must stay declared after them.
    IQVComponentManagement* top = static_cast<IQVComponentManagement*>(topObject.get());
    IQVComponentManagement* middle = static_cast<IQVComponentManagement*>(middleObject.get());
    IQVComponentManagement* leaf = static_cast<IQVComponentManagement*>(leafObject.get());
    IQVComponentManagement* stray = static_cast<IQVComponentManagement*>(strayObject.get());
    CTestLinkage linkage;
    CPlainObject plain;
};

}  // namespace

TEST_F(ComponentWalks, FindOwnerOfClassTypeReturnsTheNearestOwnerOfTheType)
{
    struct Case {
        const char* name;
        IQVInterfaceBase* from;
        int32_t type;
        IQVInterfaceBase* owner;
        QvUuid guid;
    };
    // From the leaf, type 3 stops at the middle object, while 7 and 9 go past it to the top. From
    // the middle object, type 3 finds nothing: it has the type itself, but only its owner is
    // asked, which has 7 and 9.
    const Case cases[] = {
        {"the owner's owner", Base(leaf), 7, Base(top), kTopGuid},
        {"the second type of a class", Base(leaf), 9, Base(top), kTopGuid},
        {"the direct owner", Base(leaf), 3, Base(middle), kMiddleGuid},
        {"the object itself is not asked", Base(middle), 3, nullptr, QvUuid{}},
        {"no owner of the type", Base(leaf), 42, nullptr, QvUuid{}},
        {"an object without an owner", Base(top), 7, nullptr, QvUuid{}},
        {"the type id -1", Base(leaf), -1, nullptr, QvUuid{}},
        {"no object", nullptr, 7, nullptr, QvUuid{}},
        {"an owner without component management", Base(stray), 3, nullptr, QvUuid{}},
        {"an object without component management", &plain, 3, nullptr, QvUuid{}},
    };
    for (const Case& c : cases) {
        // Starts with a real GUID, so a failed search must overwrite it with the null GUID;
        // leaving it untouched would fail the next check.
        QvUuid guid = kMiddleGuid;
        EXPECT_EQ(FindOwnerOfClassType(c.from, c.type, &guid), c.owner) << c.name;
        EXPECT_TRUE(guid == c.guid) << c.name;
        // The GUID is optional: a null pointer must give the same owner.
        EXPECT_EQ(FindOwnerOfClassType(c.from, c.type, nullptr), c.owner) << c.name;
    }
}

TEST_F(ComponentWalks, CallLinkageOfCallsTheObjectsLinkage)
{
    int argument = 0;
    linkage.callResult = 17;
    EXPECT_EQ(CallLinkageOf(Base(leaf), &argument), 17);
    // Exactly one call, which carries the caller's pointer unchanged.
    ASSERT_EQ(linkage.calls.size(), 1u);
    EXPECT_EQ(linkage.calls[0], std::vector<void*>{&argument});
}

TEST_F(ComponentWalks, CallLinkageOfWithoutManagementOrLinkageIsFatal)
{
    // No object and an object without component management end at the same check. The middle
    // object passes that one and fails at the next, because its linkage is null.
    EXPECT_FATAL_REPORT(CallLinkageOf(nullptr, nullptr), "", "pICM == NULL", -3);
    EXPECT_FATAL_REPORT(CallLinkageOf(&plain, nullptr), "", "pICM == NULL", -3);
    EXPECT_FATAL_REPORT(CallLinkageOf(Base(middle), nullptr), "", "pIQVLinkage == NULL", -3);
}

TEST(ComponentWalksAtTheRoot, CallRootLinkageCallsTheRootsLinkageWhileARootIsRegistered)
{
    QvTest::TestHost::Installed().Take();
    int a = 0;
    int b = 0;
    int c = 0;
    // Without a root the result is 0 and no report is made, unlike the case of a root without a
    // linkage.
    EXPECT_EQ(CallRootLinkage(&a, &b, &c), 0) << "no root";

    CTestLinkage linkage;
    linkage.callResult = 5;
    IQVInterfaceBase* root = CQVRoot::CreateInstance();
    auto* management = QvQueryInterface<IQVComponentManagement>(root);
    management->PutReferences(nullptr, &linkage, 0, 0);
    EXPECT_EQ(CallRootLinkage(&a, &b, &c), 5);
    ASSERT_EQ(linkage.calls.size(), 1u);
    // The three pointers arrive in their order, followed by a null as the fourth entry.
    EXPECT_EQ(linkage.calls[0], (std::vector<void*>{&a, &b, &c, nullptr}));
    // Undoes PutReferences before the root is deleted, as the linkage is a local object of this
    // test.
    management->ReleaseReferences();
    DeleteCreatedObject(root);

    EXPECT_EQ(CallRootLinkage(&a, &b, &c), 0) << "the root has gone";
    // Still only the earlier call, so the 0 above did not come from the linkage, which would have
    // answered 5.
    EXPECT_EQ(linkage.calls.size(), 1u);
}

TEST(ComponentWalksAtTheRoot, CallRootLinkageWithoutALinkageIsFatal)
{
    QvTest::TestHost::Installed().Take();
    // The root is created inside the statement and so exists only in the child, which exits
    // without deleting it. The test process keeps no registered root that could disturb later
    // tests.
    EXPECT_FATAL_REPORT(
        {
            IQVInterfaceBase* root = CQVRoot::CreateInstance();
            QvQueryInterface<IQVComponentManagement>(root)->PutReferences(nullptr, nullptr, 0, 0);
            CallRootLinkage(nullptr, nullptr, nullptr);
        },
        "", "pIQVLinkage == NULL", -3);
}
