// The raw-socket channel component: derived ports, its interfaces and
// property table, and the VISA resource strings.

#include <string>

#include "EthTestWorld.h"
#include "QvComponentManagement.h"
#include "ScpiChannelEthernet/QvQVScpiChannelEthernet.h"

using namespace QvEthTest;
using namespace QvOrvane;

namespace {

uint32_t ReadU(IQVInterfaceBase* pComponent, int32_t id)
{
    CQvVariant value;
    EXPECT_TRUE(QvQueryInterface<IQVScalarPropertyAccess>(pComponent)->GetScalarValue(id, value));
    return value.vt == VT_UI2 ? value.uiVal : value.ulVal;
}

std::string ReadText(IQVInterfaceBase* pComponent, int32_t id)
{
    CQvVariant value;
    EXPECT_TRUE(QvQueryInterface<IQVScalarPropertyAccess>(pComponent)->GetScalarValue(id, value));
    return value.vt == VT_QVUTF8 && value.pszVal != nullptr ? value.pszVal : "";
}

bool FailingHostName(std::string&)
{
    return false;
}

}  // namespace

TEST_F(EthChannelTest, DefaultPortsFollowInstrumentAndProcessRole)
{
    struct Case {
        bool main;
        int32_t child;
        uint32_t dataPort;
        uint32_t controlPort;
    };
    for (const Case& c : {Case{false, 10, 5045, 5145}, Case{true, 10, 5035, 5135}}) {
        QvTest::TransportWorldOptions options;
        options.instrument = 10;
        options.bIsMainApplication = c.main;
        options.childInstance = c.child;
        options.bFreePorts = false;
        options.bStartRemote = false;
        StartWorld(options);
        EXPECT_EQ(ReadU(world->EthernetComponent(), QvScpiChannelEthernet::DISPID_PAR_DataPort), c.dataPort);
        EXPECT_EQ(ReadU(world->EthernetComponent(), QvScpiChannelEthernet::DISPID_PAR_ControlPort), c.controlPort);
        world.reset();
    }
}

TEST_F(EthChannelTest, ADataPortSetBeforeInitializationStays)
{
    QvTest::TransportWorldOptions options;
    options.instrument = 10;
    options.bIsMainApplication = false;
    options.childInstance = 10;
    options.bFreePorts = false;
    options.bStartRemote = false;
    options.initialDataPort = 6000;
    StartWorld(options);
    EXPECT_EQ(ReadU(world->EthernetComponent(), QvScpiChannelEthernet::DISPID_PAR_DataPort), 6000u);
    EXPECT_EQ(ReadU(world->EthernetComponent(), QvScpiChannelEthernet::DISPID_PAR_ControlPort), 5145u);
}

TEST_F(EthChannelTest, VisaResourceShowsThePortTheSystemChose)
{
    StartWorld();
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string expected = "TCPIP::" + std::string(host) + "::" + std::to_string(world->DataPort()) + "::SOCKET";
    EXPECT_EQ(ReadText(world->EthernetComponent(), QvScpiChannelEthernet::DISPID_PAR_VisaResource), expected);
    std::string resource;
    world->EthernetChannel()->GetVisaResource(resource);
    EXPECT_EQ(resource, expected);
    EXPECT_EQ(world->EthernetListener()->GetControlResource(),
              "TCPIP::" + std::string(host) + "::" + std::to_string(world->ControlPort()) + "::SOCKET");
    bool listener = false;
    bool ipv6 = true;
    EXPECT_TRUE(world->EthernetChannel()->GetNetworkInfo(listener, ipv6, resource));
    EXPECT_TRUE(listener);
    EXPECT_EQ(resource, expected);
}

TEST_F(EthChannelTest, WithoutHostNameTheResourcesAreEmptyAndTheServersStillStart)
{
    const HostNameFunction previous = SetHostNameFunction(&FailingHostName);
    StartWorld();
    EXPECT_EQ(ReadText(world->EthernetComponent(), QvScpiChannelEthernet::DISPID_PAR_VisaResource), "");
    EXPECT_EQ(world->EthernetListener()->GetControlResource(), "");
    RawSocketPeer data;
    ConnectData(data);
    world.reset();
    SetHostNameFunction(previous);
}

TEST_F(EthChannelTest, ComponentAnswersItsInterfaces)
{
    QvTest::TransportWorldOptions options;
    options.bStartRemote = false;
    StartWorld(options);
    IQVInterfaceBase* p = world->EthernetComponent();
    EXPECT_EQ(p->GetInterface(QvIID_IQVChannelClass),
              static_cast<IQVChannelClass*>(QvQueryInterface<IQVChannelClass>(p)));
    EXPECT_NE(p->GetInterface(QvIID_IQVChannelClass), nullptr);
    EXPECT_NE(p->GetInterface(QvIID_IQVScpiChannel), nullptr);
    EXPECT_NE(p->GetInterface(QvIID_IQVScalarPropertyAccess), nullptr);
    EXPECT_NE(p->GetInterface(QvIID_IQVComponentManagement), nullptr);
    EXPECT_EQ(p->GetInterface(QvIID_IQVScpiChannelManagement), nullptr);
    EXPECT_FALSE(p->IsReferenceCounted());
    auto* pClass = QvQueryInterface<IQVChannelClass>(p);
    EXPECT_EQ(pClass->GetInstrumentCapacity(), 0xFFFFFFFFu);
    EXPECT_FALSE(pClass->SetAssignedInstrument(3));
    EXPECT_EQ(pClass->GetAssignedInstrument(), 0u);
}

TEST_F(EthChannelTest, PropertyTableNamesItsRowsAndModes)
{
    QvTest::TransportWorldOptions options;
    options.bStartRemote = false;
    StartWorld(options);
    auto* pAccess = QvQueryInterface<IQVScalarPropertyAccess>(world->EthernetComponent());
    struct Row {
        const char* name;
        int32_t id;
    };
    for (const Row& r : {Row{"ObjectName", -1}, Row{"ObjectGuid", -2}, Row{"Comment", -3}, Row{"VisaResource", 6},
                         Row{"AssignedInstrument", 4}, Row{"AssignedInstrumentZeroBased", 5}, Row{"DataPort", 7},
                         Row{"ControlPort", 8}, Row{"ProtocolMode", 9}}) {
        int32_t id = 0;
        EXPECT_TRUE(pAccess->GetPropertyId(r.name, &id)) << r.name;
        EXPECT_EQ(id, r.id) << r.name;
    }
    EXPECT_EQ(ReadText(world->EthernetComponent(), -1), "TcpSockets");
    EXPECT_EQ(ReadU(world->EthernetComponent(), QvScpiChannelEthernet::DISPID_PAR_ProtocolMode), 4u);

    const SPropertyValueListEntry* pModes = CScpiChannelEthernet::GetProtocolModeValueList();
    ASSERT_STREQ(pModes[0].m_pszName, "Raw");
    EXPECT_EQ(pModes[0].m_nValue, 3);
    EXPECT_STREQ(pModes[1].m_pszName, "Extended");
    EXPECT_EQ(pModes[1].m_nValue, 4);
    EXPECT_STREQ(pModes[2].m_pszName, "IEEE1174");
    EXPECT_EQ(pModes[2].m_nValue, 5);
    EXPECT_EQ(pModes[3].m_pszName, nullptr);
}
