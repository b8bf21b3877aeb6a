// The device manager as a component: its interfaces, the ids it publishes at
// the root, its properties and lifecycle hooks.
#include "DeviceManagerWorld.h"

#include "QvPerformanceDiagnose.h"

namespace QvDeviceManagerTest {
namespace {

// Ids the device manager publishes for itself: the object found at the root gives the same
// interface pointer as the device manager does.
constexpr int32_t kDeviceManagerIds[] = {-914, -918, -920, -922, -926, -928, -934, -937};
// Ids that can be found at the root in single mode as well. The device manager does not answer for
// them itself, as the test below shows for -936.
constexpr int32_t kManagerIds[] = {-927, -911, -929, -905, -909, -933, -936, -20906};

TEST_F(DeviceManagerTest, AnswersItsOwnInterfacesAndNoManagerInterface)
{
    Create({});
    // The inner cast matters: an object with several base classes can have a different address for
    // each, and a void pointer compares equal only if it was made from the same base.
    EXPECT_EQ(Base()->GetInterface(-920), static_cast<void*>(static_cast<IQVScpiMultichannelFunctionality*>(dm)));
    EXPECT_EQ(Base()->GetInterface(-936), nullptr);
    for (int32_t id : {-10, -109, -918, -920, -922, -928, -901, -326, -914, -934, -937, -926}) {
        EXPECT_NE(Base()->GetInterface(id), nullptr) << id;
    }
    // Nobody's last Release deletes the device manager, which is why the fixture deletes it
    // explicitly.
    EXPECT_FALSE(Base()->IsReferenceCounted());
}

TEST_F(DeviceManagerTest, SingleModePublishesBothSetsOfIdsUntilReleaseOperation)
{
    Create({});
    for (int32_t id : kDeviceManagerIds) {
        ASSERT_NE(AtRoot(id), nullptr) << id;
        // Compares the interfaces both objects answer with, not the objects' own pointers, which
        // may be different bases of one object.
        EXPECT_EQ(AtRoot(id)->GetInterface(id), Base()->GetInterface(id)) << id;
    }
    const auto pManager = Functionality().GetManager(0);
    ASSERT_NE(pManager, nullptr);
    for (int32_t id : kManagerIds) {
        EXPECT_NE(AtRoot(id), nullptr) << id;
    }
    auto* pManagement = QvQueryInterface<IQVComponentManagement>(Base());
    // The shutdown is done step by step instead of with QvShutdownComponent, so that the root can
    // be examined right after ReleaseOperation, before destruction starts.
    pManagement->Disconnect();
    pManagement->ReleaseOperation();
    for (int32_t id : kDeviceManagerIds) {
        EXPECT_EQ(AtRoot(id), nullptr) << id;
    }
    for (int32_t id : kManagerIds) {
        EXPECT_EQ(AtRoot(id), nullptr) << id;
    }
    pManagement->StartDestruct();
    pManagement->ReleaseReferences();
    DeleteCreatedObject(Base());
    // Tells the fixture's Destroy that nothing is left to do; otherwise the destructor would shut
    // down and delete the object a second time.
    dm = nullptr;
}

// One expected default. The value is 64 bits wide so that signed, unsigned and boolean properties
// fit into one table.
struct SPropertyDefault {
    int32_t id;
    VARTYPE vt;
    int64_t value;
};

TEST_F(DeviceManagerTest, PropertiesStartWithTheirDefaults)
{
    // Without this option Create would write the mode, the boundary and the maximum of
    // connections, and the test would read back those values instead of the defaults.
    Create({.setProperties = false});
    const SPropertyDefault defaults[] = {
        {CQVScpiDeviceManager::PropertyId_VirtualInstrumentSet, VT_I4, 0},
        {CQVScpiDeviceManager::PropertyId_VirtualInstrumentBoundary, VT_I4, 1},
        {CQVScpiDeviceManager::PropertyId_EnableRemoteDiagnoseMode, VT_QVBOOL, 0},
        {CQVScpiDeviceManager::PropertyId_CommandsWorkGlobal, VT_QVBOOL, 1},
        {CQVScpiDeviceManager::PropertyId_IsMainApplication, VT_QVBOOL, 1},
        {CQVScpiDeviceManager::PropertyId_ChildInstance, VT_I4, 0},
        {CQVScpiDeviceManager::PropertyId_EnableIPv6, VT_QVBOOL, 0},
        {CQVScpiDeviceManager::PropertyId_MaxRemoteConnections, VT_UI4, 10},
        {CQVScpiDeviceManager::PropertyId_MutlichannelMode, VT_QVBOOL, 0},
        {CQVScpiDeviceManager::PropertyId_ErrorQueueSize, VT_UI4, 16},
        {CQVScpiDeviceManager::PropertyId_DeviceDependentInfoSize, VT_UI4, 128},
    };
    for (const SPropertyDefault& d : defaults) {
        CQvVariant value;
        ASSERT_TRUE(Properties().GetScalarValue(d.id, value)) << d.id;
        EXPECT_EQ(value.vt, d.vt) << d.id;
        // The type picks the member of the variant to read; whatever is neither VT_I4 nor VT_UI4
        // in the table is a boolean, with 1 for true.
        const int64_t read = d.vt == VT_I4 ? value.lVal : d.vt == VT_UI4 ? value.ulVal : value.bVal;
        EXPECT_EQ(read, d.value) << d.id;
    }
    int32_t id = 0;
    // The lookup uses the property's name exactly as it is spelt in the code; a corrected spelling
    // here would not match.
    EXPECT_TRUE(Properties().GetPropertyId("MutlichannelMode", &id));
    EXPECT_EQ(id, 12);
    EXPECT_FALSE(Properties().GetPropertyId("ScpiManager settings", &id)) << "the record itself is no scalar";
}

TEST_F(DeviceManagerTest, ChildInstanceSettingsAreTheTwoProperties)
{
    Create({});
    // The settings have no store of their own: what is set here is read back through both
    // properties and through GetChildInstanceSettings.
    EXPECT_TRUE(Admin().SetChildInstanceSettings({false, 10}));
    CQvVariant value;
    ASSERT_TRUE(Properties().GetScalarValue(CQVScpiDeviceManager::PropertyId_IsMainApplication, value));
    EXPECT_EQ(value.bVal, 0);
    ASSERT_TRUE(Properties().GetScalarValue(CQVScpiDeviceManager::PropertyId_ChildInstance, value));
    EXPECT_EQ(value.lVal, 10);
    SProcessRole settings;
    Admin().GetChildInstanceSettings(settings);
    EXPECT_FALSE(settings.m_bIsMainApplication);
    EXPECT_EQ(settings.m_iChildInstance, 10);
}

TEST_F(DeviceManagerTest, EnablingIPv6WithoutServerOrChannelsSucceeds)
{
    Create({});
    CQvVariant on;
    on.vt = VT_QVBOOL;
    on.bVal = 1;
    EXPECT_TRUE(Properties().SetScalarValue(CQVScpiDeviceManager::PropertyId_EnableIPv6, on));
    EXPECT_TRUE(Functionality().IsIPv6Enabled());
    // Enabling it again when it is already on also reports success.
    EXPECT_TRUE(Functionality().SetIPv6Enabled(true));
}

TEST_F(DeviceManagerTest, DiagnoseModeOnlyAtConnectButDisconnectAlwaysClears)
{
    // Turns one switch on beforehand, so that a Connect that wrongly cleared the switches would be
    // noticed.
    GetDebugTraceSwitches().SetFlags(false, true, false, false);
    Create({});
    EXPECT_TRUE(GetDebugTraceSwitches().m_bTrac) << "Connect without diagnose mode leaves the switches";
    Destroy();
    EXPECT_FALSE(GetDebugTraceSwitches().m_bTrac);
    EXPECT_FALSE(IsDebugTraceEnabled());

    // Built by hand because the diagnose property must be set before startup and Create has no
    // option for it. Registering the observer matches what Destroy undoes.
    dm = new CQVScpiDeviceManager();
    SetProperty(CQVScpiDeviceManager::PropertyId_EnableRemoteDiagnoseMode, true);
    ASSERT_TRUE(QvStartupComponent(Base()));
    Admin().RegisterMultichannelEventObserver(&events);
    EXPECT_TRUE(GetDebugTraceSwitches().m_bStat);
    EXPECT_TRUE(GetDebugTraceSwitches().m_bTrac);
    // Diagnose mode turns on three of the four switches; this one stays off.
    EXPECT_FALSE(GetDebugTraceSwitches().m_bRpc);
    EXPECT_TRUE(GetDebugTraceSwitches().m_bTim);
    EXPECT_TRUE(IsDebugTraceEnabled());
    Destroy();
    EXPECT_FALSE(IsDebugTraceEnabled());
}

TEST_F(DeviceManagerTest, ErrorQueueSizeReachesOnlyManagersAllocatedLater)
{
    Create({.multichannel = true});
    CQvVariant size;
    size.vt = VT_UI4;
    size.ulVal = 40;
    // Set after startup, when the one pre-made manager already has its queue of 16 entries. The
    // manager allocated for the second connection is the first to get 40.
    ASSERT_TRUE(Properties().SetScalarValue(CQVScpiDeviceManager::PropertyId_ErrorQueueSize, size));
    Start();
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    ASSERT_TRUE(ConnectChannel(second));
    uint64_t queueSize = 0;
    uint64_t infoLength = 0;
    Functionality().GetErrorManagement(0)->GetQueueSizes(&queueSize, &infoLength);
    EXPECT_EQ(queueSize, 16u) << "the pre-made manager keeps its size";
    Functionality().GetErrorManagement(1)->GetQueueSizes(&queueSize, &infoLength);
    EXPECT_EQ(queueSize, 40u);
    // The info length was not changed, so the new manager still has the default of 128.
    EXPECT_EQ(infoLength, 128u);
}

}  // namespace
}  // namespace QvDeviceManagerTest
