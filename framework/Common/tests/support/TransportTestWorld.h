#pragma once
// TransportTestWorld: the framework as the embedding starts it, for the
// remote-transport tests and the transport test host, on free ports.
//
//   QvTest::TransportTestWorld world;          // options: instrument, modes, limits
//   ASSERT_TRUE(world.Start());
//   int fd = QvTest::ConnectLoopback(AF_INET, world.DataPort());
//   ...
//   world.Stop();                              // also done by the destructor
//
// Start: the root, then the SCPI device manager through its factory
// (CLSID_ScpiDeviceManager: properties set, driven to Connected), then the
// channel components through theirs (created by class GUID, named, assigned
// their instrument, driven to Connected), their ports set to 0 so that the
// system picks free ones, registered at the device manager, and remote
// operation started (the channels open). Stop runs it backwards.
//
// The command kernels come next, through their factories and lifecycle
// phases: the IEEE 1174 kernel (CLSID_ScpiKernel1174, its "&" commands) and
// the IEEE 488.2 kernel (CLSID_ScpiKernel4882, the common commands and
// SYSTem/STATus, "*IDN?" answering the identity option). Beside them the
// test instrument's own "HOLD" (HoldCommandParser) keeps a manager busy
// until Hold().Release().
//
// Threading: Start and Stop from one thread; the accessors from any thread
// while started.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HoldCommandParser.h"
#include "QvBComponentManagement.h"
#include "QvCoClassData.h"
#include "QvComponentServiceInterfaces.h"
#include "QvInterfacePtr.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiMultichannelEventObserver.h"
#include "QvVariant.h"
#include "ScpiChannelEthernet/QvQVScpiChannelEthernet.h"
#include "ScpiChannelHiSlip/QvHiSlipServer.h"
#include "ScpiChannelHiSlip/QvScpiChannelHiSlip.h"
#include "ScpiDeviceManager/QvQVScpiDeviceManager.h"
#include "ScpiDeviceManager/ScpiManager/QvParserList.h"
#include "ScpiKernel1174/QvQVScpiKernel1174.h"
#include "ScpiKernel4882/QvQVScpiKernel4882.h"

namespace QvTest {

struct TransportWorldOptions {
    uint32_t instrument = 0;
    bool bIsMainApplication = true;
    int32_t childInstance = 0;
    uint32_t maxRemoteConnections = 10;  // "MaxRemoteConnections"
    bool bMultichannel = true;           // "MutlichannelMode": a manager per connection, the maximum holds
    uint32_t ethernetProtocolMode = 4;   // "ProtocolMode" of the raw-socket channel
    bool bEthernet = true;               // create the raw-socket channel component
    bool bHiSlip = false;                // create the HiSLIP channel component
    bool bFreePorts = true;              // ports 0 (free) instead of the derived ones
    int32_t initialDataPort = -1;        // >= 0: "DataPort" set before initialization
    bool bStartRemote = true;            // open the channels (false: components only)
    std::string identity = "Test Maker,Test Device,000000,1.0";  // the "*IDN?" answer, as given
};

// The connections the device manager has, as its observers learn them.
class ConnectionRecorder : public QvOrvane::CBScpiMultichannelEventObserver {
public:
    void Connect(QvOrvane::IQVScpiChannel* pChannel, const QvOrvane::SConnectionInfo&, const char*) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_channels.push_back(pChannel);
    }
    void Disconnect(QvOrvane::IQVScpiChannel* pChannel, const QvOrvane::SConnectionInfo&, const char*) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), pChannel), m_channels.end());
    }
    // Each with a reference, taken while the channel is still listed (its
    // last release comes after its Disconnect).
    std::vector<QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel>> Channels()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return {m_channels.begin(), m_channels.end()};
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_channels.size();
    }

private:
    std::mutex m_lock;
    std::vector<QvOrvane::IQVScpiChannel*> m_channels;  // GUARDED_BY(m_lock); no references held
};

class TransportTestWorld {
public:
    explicit TransportTestWorld(TransportWorldOptions options = {})
        : m_options(std::move(options)), m_holdParser(m_holdGate)
    {
    }
    ~TransportTestWorld() { Stop(); }
    TransportTestWorld(const TransportTestWorld&) = delete;
    TransportTestWorld& operator=(const TransportTestWorld&) = delete;

    bool Start()
    {
        if (m_bStarted) {
            return true;
        }
        m_pRoot = QvOrvane::CQVRoot::CreateInstance();
        if (!QvOrvane::QvStartupComponent(m_pRoot)) {
            return false;
        }
        if (!StartDeviceManager()) {
            return false;
        }
        if (!StartKernels()) {
            return false;
        }
        if (m_options.bEthernet) {
            StartEthernet();
        }
        if (m_options.bHiSlip) {
            StartHiSlip();
        }
        m_bStarted = true;
        if (!m_options.bStartRemote) {
            return true;
        }
        m_pAdmin->StartRemoteOperation();
        return (!m_options.bEthernet || DataPort() != 0) && (!m_options.bHiSlip || HiSlipPort() != 0);
    }

    void Stop()
    {
        if (m_pAdmin != nullptr) {
            m_pAdmin->StopRemoteOperation();
        }
        StopChannel(m_pHiSlip);
        StopChannel(m_pEthernet);
        StopKernels();
        StopDeviceManager();
        if (m_pRoot != nullptr) {
            QvOrvane::QvShutdownComponent(m_pRoot);
            QvOrvane::DeleteCreatedObject(m_pRoot);
            m_pRoot = nullptr;
        }
        m_bStarted = false;
    }

    // The raw-socket ports in use; 0 while stopped or without the channel.
    uint16_t DataPort() { return EthernetPorts().m_nDataPort; }
    uint16_t ControlPort() { return EthernetPorts().m_nControlPort; }
    QvOrvane::IQVInterfaceBase* EthernetComponent() { return m_pEthernet; }
    QvOrvane::IQVScpiChannel* EthernetChannel()
    {
        return QvOrvane::QvQueryInterface<QvOrvane::IQVScpiChannel>(m_pEthernet);
    }
    QvOrvane::CEthScpiChannel* EthernetListener()
    {
        return dynamic_cast<QvOrvane::CEthScpiChannel*>(EthernetChannel());
    }

    // The HiSLIP channel component, its channel and the process's server port
    // (0 while stopped or without the channel).
    QvOrvane::IQVInterfaceBase* HiSlipComponent() { return m_pHiSlip; }
    QvOrvane::IQVScpiChannel* HiSlipChannel()
    {
        return QvOrvane::QvQueryInterface<QvOrvane::IQVScpiChannel>(m_pHiSlip);
    }
    uint16_t HiSlipPort()
    {
        if (m_pHiSlip == nullptr) {
            return 0;
        }
        QvOrvane::CHiSlipServer* pServer = QvOrvane::CHiSlipServer::GetServer(nullptr);
        const uint16_t port = pServer != nullptr ? pServer->GetPort() : 0;
        if (pServer != nullptr) {
            pServer->Release();
        }
        return port;
    }

    // The real device manager.
    QvOrvane::CQVScpiDeviceManager& DeviceManager() { return *m_pDeviceManager; }
    QvOrvane::IQVScpiMultichannelAdministration& Administration() { return *m_pAdmin; }
    // The connections the device manager has now, in connection order.
    std::vector<QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel>> ConnectedChannels()
    {
        return m_connections.Channels();
    }
    size_t ConnectionCount() { return m_connections.Count(); }
    // The gate of the test instrument's "HOLD".
    HoldGate& Hold() { return m_holdGate; }
    const TransportWorldOptions& Options() const { return m_options; }

private:
    QvOrvane::SEthPortSettings EthernetPorts()
    {
        QvOrvane::CEthScpiChannel* pListener = m_pEthernet != nullptr ? EthernetListener() : nullptr;
        return pListener != nullptr ? pListener->GetPortSettings() : QvOrvane::SEthPortSettings{};
    }

    static QvOrvane::CQvVariant Bool(bool value)
    {
        QvOrvane::CQvVariant v;
        v.vt = QvOrvane::VT_QVBOOL;
        v.bVal = value ? 1 : 0;
        return v;
    }

    bool StartDeviceManager()
    {
        using QvOrvane::CQVScpiDeviceManager;
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiDeviceManager, &QvOrvane::CreateScpiDeviceManager);
        m_pDeviceManagerObject = QvOrvane::CreateObject(QvOrvane::CLSID_ScpiDeviceManager, true);
        m_pDeviceManager = dynamic_cast<CQVScpiDeviceManager*>(m_pDeviceManagerObject);
        if (m_pDeviceManager == nullptr) {
            return false;
        }
        auto* pAccess = QvOrvane::QvQueryInterface<QvOrvane::IQVScalarPropertyAccess>(m_pDeviceManagerObject);
        pAccess->SetScalarValue(CQVScpiDeviceManager::PropertyId_MaxRemoteConnections,
                                QvOrvane::CQvVariant(m_options.maxRemoteConnections));
        pAccess->SetScalarValue(CQVScpiDeviceManager::PropertyId_MutlichannelMode, Bool(m_options.bMultichannel));
        pAccess->SetScalarValue(CQVScpiDeviceManager::PropertyId_IsMainApplication, Bool(m_options.bIsMainApplication));
        pAccess->SetScalarValue(CQVScpiDeviceManager::PropertyId_ChildInstance,
                                QvOrvane::CQvVariant(m_options.childInstance));
        if (!QvOrvane::QvStartupComponent(m_pDeviceManagerObject)) {
            return false;
        }
        m_pAdmin = QvOrvane::QvQueryInterface<QvOrvane::IQVScpiMultichannelAdministration>(m_pDeviceManagerObject);
        m_pAdmin->RegisterMultichannelEventObserver(&m_connections);
        return true;
    }

    // The kernels register their parser and command set at the device
    // manager when they connect; the identity is the exact "*IDN?" answer.
    bool StartKernels()
    {
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiKernel1174, &QvOrvane::CreateScpiKernel1174);
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiKernel4882, &QvOrvane::CreateScpiKernel4882);
        m_pKernel1174 = QvOrvane::CreateObject(QvOrvane::CLSID_ScpiKernel1174, true);
        m_pKernel4882 = QvOrvane::CreateObject(QvOrvane::CLSID_ScpiKernel4882, true);
        if (m_pKernel1174 == nullptr || m_pKernel4882 == nullptr || !QvOrvane::QvStartupComponent(m_pKernel1174) ||
            !QvOrvane::QvStartupComponent(m_pKernel4882)) {
            return false;
        }
        auto* pIdentification = QvOrvane::QvQueryInterface<QvOrvane::IQVScpiKernel4882>(m_pKernel4882);
        if (pIdentification == nullptr || !pIdentification->SetIdnResponse(m_options.identity.c_str())) {
            return false;
        }
        m_pAdmin->RegisterParser(&m_holdParser, kHoldParserName, QvOrvane::ParserType_Permanent, true);
        m_bHoldRegistered = true;
        return true;
    }

    void StopKernels()
    {
        if (m_pAdmin != nullptr && m_bHoldRegistered) {
            m_pAdmin->UnregisterParser(kHoldParserName);
            m_bHoldRegistered = false;
        }
        for (QvOrvane::IQVInterfaceBase** ppKernel : {&m_pKernel4882, &m_pKernel1174}) {
            if (*ppKernel != nullptr) {
                QvOrvane::QvShutdownComponent(*ppKernel);
                QvOrvane::DeleteCreatedObject(*ppKernel);
                *ppKernel = nullptr;
            }
        }
    }

    void StopDeviceManager()
    {
        if (m_pAdmin != nullptr) {
            m_pAdmin->UnregisterMultichannelEventObserver(&m_connections);
            m_pAdmin = nullptr;
        }
        if (m_pDeviceManagerObject != nullptr) {
            QvOrvane::QvShutdownComponent(m_pDeviceManagerObject);
            QvOrvane::DeleteCreatedObject(m_pDeviceManagerObject);
            m_pDeviceManagerObject = nullptr;
            m_pDeviceManager = nullptr;
        }
    }

    void StartEthernet()
    {
        namespace Eth = QvOrvane::QvScpiChannelEthernet;
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiChannelEthernet, &QvOrvane::CreateScpiChannelEthernet);
        m_pEthernet = QvOrvane::CreateObject(QvOrvane::CLSID_ScpiChannelEthernet, true);
        QvOrvane::QvQueryInterface<QvOrvane::IQVComponentManagement>(m_pEthernet)->SetObjectName("TcpSockets");
        QvOrvane::QvQueryInterface<QvOrvane::IQVChannelClass>(m_pEthernet)->SetAssignedInstrument(m_options.instrument);
        auto* pAccess = QvOrvane::QvQueryInterface<QvOrvane::IQVScalarPropertyAccess>(m_pEthernet);
        if (m_options.initialDataPort >= 0) {
            pAccess->SetScalarValue(Eth::DISPID_PAR_DataPort,
                                    QvOrvane::CQvVariant(static_cast<uint16_t>(m_options.initialDataPort)));
        }
        QvOrvane::QvStartupComponent(m_pEthernet);
        pAccess->SetScalarValue(Eth::DISPID_PAR_ProtocolMode, QvOrvane::CQvVariant(m_options.ethernetProtocolMode));
        if (m_options.bFreePorts) {
            pAccess->SetScalarValue(Eth::DISPID_PAR_DataPort, QvOrvane::CQvVariant(static_cast<uint16_t>(0)));
            pAccess->SetScalarValue(Eth::DISPID_PAR_ControlPort, QvOrvane::CQvVariant(static_cast<uint16_t>(0)));
        }
        m_pAdmin->RegisterExternalChannel(EthernetChannel());
    }

    void StartHiSlip()
    {
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiChannelHiSlip, &QvOrvane::CreateScpiChannelHiSlip);
        m_pHiSlip = QvOrvane::CreateObject(QvOrvane::CLSID_ScpiChannelHiSlip, true);
        QvOrvane::QvQueryInterface<QvOrvane::IQVComponentManagement>(m_pHiSlip)->SetObjectName("HiSlip");
        QvOrvane::QvQueryInterface<QvOrvane::IQVChannelClass>(m_pHiSlip)->SetAssignedInstrument(m_options.instrument);
        if (m_options.bFreePorts) {
            QvOrvane::QvQueryInterface<QvOrvane::IQVScalarPropertyAccess>(m_pHiSlip)->SetScalarValue(
                QvOrvane::QvScpiChannelHiSlip::DISPID_PAR_HislipPort, QvOrvane::CQvVariant(static_cast<uint16_t>(0)));
        }
        QvOrvane::QvStartupComponent(m_pHiSlip);
        m_pAdmin->RegisterExternalChannel(HiSlipChannel());
    }

    void StopChannel(QvOrvane::IQVInterfaceBase*& pComponent)
    {
        if (pComponent == nullptr) {
            return;
        }
        if (m_pAdmin != nullptr) {
            m_pAdmin->UnregisterExternalChannel(QvOrvane::QvQueryInterface<QvOrvane::IQVScpiChannel>(pComponent));
        }
        QvOrvane::QvShutdownComponent(pComponent);
        QvOrvane::DeleteCreatedObject(pComponent);
        pComponent = nullptr;
    }

    static constexpr const char* kHoldParserName = "TestInstrumentHold";

    TransportWorldOptions m_options;
    HoldGate m_holdGate;
    HoldCommandParser m_holdParser;
    ConnectionRecorder m_connections;
    bool m_bStarted = false;
    bool m_bHoldRegistered = false;
    QvOrvane::IQVInterfaceBase* m_pKernel1174 = nullptr;
    QvOrvane::IQVInterfaceBase* m_pKernel4882 = nullptr;
    QvOrvane::IQVInterfaceBase* m_pRoot = nullptr;
    QvOrvane::IQVInterfaceBase* m_pDeviceManagerObject = nullptr;
    QvOrvane::CQVScpiDeviceManager* m_pDeviceManager = nullptr;
    QvOrvane::IQVScpiMultichannelAdministration* m_pAdmin = nullptr;
    QvOrvane::IQVInterfaceBase* m_pEthernet = nullptr;
    QvOrvane::IQVInterfaceBase* m_pHiSlip = nullptr;
};

}  // namespace QvTest
