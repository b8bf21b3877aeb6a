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
// Start: the root, then the device manager and the two kernels, then the
// channel components through their factories (created by class GUID, named,
// assigned their instrument, driven to Connected), their ports set to 0 so
// that the system picks free ones, registered at the device manager, and
// remote operation started (the channels open). Stop runs it backwards.
//
// SEAM: the SCPI device manager and the IEEE 488.2 / 1174 kernels are not on
// main yet. Until they are, the device manager is FakeScpiDeviceManager
// (registered at the root under -918, -920 and -928), which answers "*IDN?"
// and a few status commands itself, and no kernel is created. Replace
// StartDeviceManager/StopDeviceManager with the factories of
// CLSID_ScpiDeviceManager, CLSID_ScpiKernel4882 and CLSID_ScpiKernel1174
// when they land; the rest of the interface stays.
//
// Threading: Start and Stop from one thread; the accessors from any thread
// while started.

#include <cstdint>
#include <memory>
#include <string>

#include "FakeScpiDeviceManager.h"
#include "QvBComponentManagement.h"
#include "QvCoClassData.h"
#include "QvComponentServiceInterfaces.h"
#include "QvInterfaceRegistration.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"
#include "QvScpiChannelInterfaces.h"
#include "QvVariant.h"
#include "ScpiChannelEthernet/QvQVScpiChannelEthernet.h"

namespace QvTest {

struct TransportWorldOptions {
    uint32_t instrument = 0;
    bool bIsMainApplication = true;
    int32_t childInstance = 0;
    uint32_t maxRemoteConnections = 10;   // "MaxRemoteConnections"
    uint32_t ethernetProtocolMode = 4;    // "ProtocolMode" of the raw-socket channel
    bool bEthernet = true;                // create the raw-socket channel component
    bool bFreePorts = true;               // ports 0 (free) instead of the derived ones
    int32_t initialDataPort = -1;         // >= 0: "DataPort" set before initialization
    bool bStartRemote = true;             // open the channels (false: components only)
    std::string identity = "Test Maker,Test Device,000000,1.0";  // the "*IDN?" answer
};

class TransportTestWorld {
public:
    explicit TransportTestWorld(TransportWorldOptions options = {}) : m_options(std::move(options)) {}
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
        m_pInterfaces = QvOrvane::QvQueryInterface<QvOrvane::IQVInterfaceRegistration>(m_pRoot);
        StartDeviceManager();
        if (m_options.bEthernet) {
            QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiChannelEthernet, &QvOrvane::CreateScpiChannelEthernet);
            m_pEthernet = QvOrvane::CreateObject(QvOrvane::CLSID_ScpiChannelEthernet, true);
            auto* pManagement = QvOrvane::QvQueryInterface<QvOrvane::IQVComponentManagement>(m_pEthernet);
            pManagement->SetObjectName("TcpSockets");
            QvOrvane::QvQueryInterface<QvOrvane::IQVChannelClass>(m_pEthernet)->SetAssignedInstrument(m_options.instrument);
            auto* pAccess = QvOrvane::QvQueryInterface<QvOrvane::IQVScalarPropertyAccess>(m_pEthernet);
            if (m_options.initialDataPort >= 0) {
                pAccess->SetScalarValue(QvOrvane::QvScpiChannelEthernet::DISPID_PAR_DataPort,
                                        QvOrvane::CQvVariant(static_cast<uint16_t>(m_options.initialDataPort)));
            }
            QvOrvane::QvStartupComponent(m_pEthernet);
            pAccess->SetScalarValue(QvOrvane::QvScpiChannelEthernet::DISPID_PAR_ProtocolMode,
                                    QvOrvane::CQvVariant(m_options.ethernetProtocolMode));
            if (m_options.bFreePorts) {
                pAccess->SetScalarValue(QvOrvane::QvScpiChannelEthernet::DISPID_PAR_DataPort,
                                        QvOrvane::CQvVariant(static_cast<uint16_t>(0)));
                pAccess->SetScalarValue(QvOrvane::QvScpiChannelEthernet::DISPID_PAR_ControlPort,
                                        QvOrvane::CQvVariant(static_cast<uint16_t>(0)));
            }
            m_pDeviceManager->RegisterExternalChannel(EthernetChannel());
        }
        m_bStarted = true;
        if (!m_options.bStartRemote) {
            return true;
        }
        m_pDeviceManager->StartRemoteOperation();
        return !m_options.bEthernet || DataPort() != 0;
    }

    void Stop()
    {
        if (m_pDeviceManager) {
            m_pDeviceManager->StopRemoteOperation();
        }
        if (m_pEthernet != nullptr) {
            m_pDeviceManager->UnregisterExternalChannel(EthernetChannel());
            QvOrvane::QvShutdownComponent(m_pEthernet);
            QvOrvane::DeleteCreatedObject(m_pEthernet);
            m_pEthernet = nullptr;
        }
        StopDeviceManager();
        if (m_pRoot != nullptr) {
            QvOrvane::QvShutdownComponent(m_pRoot);
            QvOrvane::DeleteCreatedObject(m_pRoot);
            m_pRoot = nullptr;
            m_pInterfaces = nullptr;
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
    // SEAM: the fake until the device manager lands.
    FakeScpiDeviceManager& DeviceManager() { return *m_pDeviceManager; }
    const TransportWorldOptions& Options() const { return m_options; }

private:
    QvOrvane::SEthPortSettings EthernetPorts()
    {
        QvOrvane::CEthScpiChannel* pListener = m_pEthernet != nullptr ? EthernetListener() : nullptr;
        return pListener != nullptr ? pListener->GetPortSettings() : QvOrvane::SEthPortSettings{};
    }

    void StartDeviceManager()
    {
        m_pDeviceManager = std::make_unique<FakeScpiDeviceManager>(m_options.identity);
        m_pDeviceManager->maxRemoteConnections = m_options.maxRemoteConnections;
        m_pDeviceManager->processRole.m_bIsMainApplication = m_options.bIsMainApplication;
        m_pDeviceManager->processRole.m_iChildInstance = m_options.childInstance;
        for (int32_t id : {QvOrvane::QvIID_IQVScpiMultichannelAdministration,
                           QvOrvane::QvIID_IQVScpiMultichannelFunctionality, QvOrvane::QvIID_IQVScpiRemoteControl}) {
            m_pInterfaces->RegisterInterface(id, static_cast<QvOrvane::IQVInterfaceBase*>(
                                                     static_cast<QvOrvane::IQVScpiMultichannelAdministration*>(
                                                         m_pDeviceManager.get())));
        }
    }

    void StopDeviceManager()
    {
        if (m_pInterfaces != nullptr) {
            for (int32_t id : {QvOrvane::QvIID_IQVScpiMultichannelAdministration,
                               QvOrvane::QvIID_IQVScpiMultichannelFunctionality,
                               QvOrvane::QvIID_IQVScpiRemoteControl}) {
                m_pInterfaces->UnregisterInterface(id);
            }
        }
        m_pDeviceManager.reset();
    }

    TransportWorldOptions m_options;
    bool m_bStarted = false;
    QvOrvane::IQVInterfaceBase* m_pRoot = nullptr;
    QvOrvane::IQVInterfaceRegistration* m_pInterfaces = nullptr;
    std::unique_ptr<FakeScpiDeviceManager> m_pDeviceManager;
    QvOrvane::IQVInterfaceBase* m_pEthernet = nullptr;
};

}  // namespace QvTest
