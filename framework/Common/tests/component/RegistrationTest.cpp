// The interface and object registries of the root.
#include <gtest/gtest.h>

#include <memory>

#include "../support/TestHost.h"
#include "FatalReport.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"

using namespace QvOrvane;

namespace {

// Registry entries only need distinct addresses.
IQVInterfaceBase* Fake(int n)
{
    // Static storage gives the same address for the same n on each call, so results can be
    // compared with Fake(n). The index must stay within 0 to 15. No object lives at these
    // addresses, so the pointers may be compared but not called through.
    static char slots[16];
    return reinterpret_cast<IQVInterfaceBase*>(&slots[n]);
}

// The number n fixes both the address and the first GUID field, so two records with the same n
// share a GUID. Tests that need equal GUIDs with different objects change m_pIBase afterwards.
SObjectRegistrationData Record(int n, int32_t order, uint32_t kind = 0, int32_t classType = 7,
                               const char* name = nullptr)
{
    SObjectRegistrationData record;
    record.m_pIBase = Fake(n);
    record.ObjectGuid = {static_cast<uint32_t>(n), 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    record.m_nOrderKey = order;
    record.m_nObjectKind = kind;
    record.m_nClassTypeId = classType;
    record.m_pName = name;
    return record;
}

// Each test gets its own root, created but not started: the registries already work in that state.
// The root is deleted in TearDown, and the two registry pointers lead into it, so they end with
// it.
class Registration : public ::testing::Test {
protected:
    void SetUp() override { QvTest::TestHost::Installed(); }
    void TearDown() override { DeleteCreatedObject(root); }

    // Must stay the first member. Members are initialized in the order of declaration, and the
    // next two query this pointer.
    IQVInterfaceBase* root = CQVRoot::CreateInstance();
    IQVInterfaceRegistration* interfaces = QvQueryInterface<IQVInterfaceRegistration>(root);
    IQVObjectRegistration* objects = QvQueryInterface<IQVObjectRegistration>(root);

    // Gives the objects in registry order; class type 0 selects all of them.
    std::vector<IQVInterfaceBase*> Order()
    {
        std::vector<IQVInterfaceBase*> out;
        objects->GetObjectInterfaces(0, out);
        return out;
    }
};

}  // namespace

TEST_F(Registration, FirstInterfaceRegistrationStaysUntilUnregistered)
{
    EXPECT_EQ(interfaces->GetRegisteredInterface(-918), nullptr);
    interfaces->RegisterInterface(-918, Fake(1));
    // The id is taken, so this registration is ignored without an error and the first pointer
    // stays.
    interfaces->RegisterInterface(-918, Fake(2));
    EXPECT_EQ(interfaces->GetRegisteredInterface(-918), Fake(1));
    interfaces->UnregisterInterface(-918);
    // Unregistering an absent id has no effect. After the removal the id is free again, and the
    // second pointer can be registered.
    interfaces->UnregisterInterface(-918);
    EXPECT_EQ(interfaces->GetRegisteredInterface(-918), nullptr);
    interfaces->RegisterInterface(-918, Fake(2));
    EXPECT_EQ(interfaces->GetRegisteredInterface(-918), Fake(2));
}

TEST_F(Registration, OrderKeysInsertBeforeTheFirstGreaterKey)
{
    objects->RegisterObject(Record(1, 5));
    // The key -2 is not compared with the others: the record goes to the end, behind 1, even
    // though 5 is greater than -2.
    objects->RegisterObject(Record(2, -2));
    objects->RegisterObject(Record(3, 3));
    objects->RegisterObject(Record(4, 5));
    objects->RegisterObject(Record(5, -2));
    objects->RegisterObject(Record(6, 4));
    // 3 goes before 1 (5 > 3); 4 keeps its place after the equal key; 6 before 1.
    const std::vector<IQVInterfaceBase*> expected = {Fake(3), Fake(6), Fake(1), Fake(2), Fake(4), Fake(5)};
    EXPECT_EQ(Order(), expected);
    EXPECT_EQ(objects->GetObjectCount(), 6u);
}

TEST_F(Registration, GuidAndKindLookups)
{
    // Both records carry the GUID made from 1 and differ only in kind, and in the address set for
    // b.
    SObjectRegistrationData a = Record(1, -2, 1);
    SObjectRegistrationData b = Record(1, -2, 2);
    b.m_pIBase = Fake(2);
    objects->RegisterObject(a);
    objects->RegisterObject(b);
    EXPECT_EQ(objects->GetObject(a.ObjectGuid, 2), Fake(2)) << "same GUID, told apart by kind";
    EXPECT_EQ(objects->GetObject(a.ObjectGuid, 1), Fake(1));
    EXPECT_EQ(objects->GetObject(a.ObjectGuid, 3), nullptr);

    SObjectRegistrationData found;
    // The record exists, but without a place to store it the search answers false.
    EXPECT_FALSE(objects->FindObject(a.ObjectGuid, 1, nullptr));
    // The null GUID is not found either, and the record still holds its start values: no
    // interface, class type -1 and order key -2.
    EXPECT_FALSE(objects->FindObject(QvNullUuid, IQVObjectRegistration::AnyKind, &found));
    EXPECT_EQ(found.m_pIBase, nullptr);
    EXPECT_EQ(found.m_nClassTypeId, -1);
    EXPECT_EQ(found.m_nOrderKey, -2);

    EXPECT_TRUE(objects->UnregisterObject(a.ObjectGuid, IQVObjectRegistration::AnyKind));
    EXPECT_EQ(Order(), std::vector<IQVInterfaceBase*>{Fake(2)}) << "any kind removes the first match";
    // The record of kind 1 went with the call above. The one left has the same GUID but kind 2, so
    // nothing matches.
    EXPECT_FALSE(objects->UnregisterObject(a.ObjectGuid, 1));
}

TEST_F(Registration, NameLookupsNeedANonEmptyName)
{
    // A record with an empty name is really registered, so the failing searches below show that an
    // empty name is refused and not merely absent.
    objects->RegisterObject(Record(1, -2, 0, 7, ""));
    objects->RegisterObject(Record(2, -2, 0, 7, "Device"));
    SObjectRegistrationData found;
    EXPECT_FALSE(objects->FindObjectByName("", &found));
    EXPECT_FALSE(objects->FindObjectByName(nullptr, &found));
    EXPECT_EQ(objects->GetObjectByName(""), nullptr);
    const std::string copy = "Device";  // equal text, other pointer
    EXPECT_TRUE(objects->FindObjectByName(copy.c_str(), &found));
    EXPECT_EQ(found.m_pIBase, Fake(2));
    // Names are compared with upper and lower case told apart.
    EXPECT_EQ(objects->GetObjectByName("device"), nullptr);
}

TEST_F(Registration, ClassTypeSelection)
{
    // The vector starts with three elements so that a call that left it alone would be noticed.
    // Each later call replaces the content too: the size stays 3 where appending would give 6.
    std::vector<SObjectRegistrationData> records(3);
    objects->GetObjects(0, records);
    EXPECT_TRUE(records.empty()) << "the output is emptied on an empty registry";
    EXPECT_EQ(objects->GetFirstObjectOfType(0), nullptr);

    objects->RegisterObject(Record(1, -2, 0, 7));
    objects->RegisterObject(Record(2, -2, 0, 8));
    objects->RegisterObject(Record(3, -2, 0, 8));
    objects->GetObjects(0, records);
    EXPECT_EQ(records.size(), 3u);
    // As a filter, -1 selects all types just as 0 does, and for the first object of a type it
    // gives the first one in the registry.
    objects->GetObjects(-1, records);
    EXPECT_EQ(records.size(), 3u);
    objects->GetObjects(8, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].m_pIBase, Fake(2));
    // Objects 2 and 3 both have type 8; the one registered earlier wins.
    EXPECT_EQ(objects->GetFirstObjectOfType(8), Fake(2));
    EXPECT_EQ(objects->GetFirstObjectOfType(-1), Fake(1));
    EXPECT_EQ(objects->GetFirstObjectOfType(9), nullptr);
}

TEST_F(Registration, RecordWithoutInterfaceIsFatal)
{
    SObjectRegistrationData record = Record(1, -2);
    record.m_pIBase = nullptr;
    EXPECT_FATAL_REPORT(objects->RegisterObject(record), "Can't register an object without IQVInterfaceBase interface!",
                        "Data.m_pIBase != NULL", -3);
    // The check comes before the insertion, so the refused record leaves no trace.
    EXPECT_EQ(objects->GetObjectCount(), 0u);
}
