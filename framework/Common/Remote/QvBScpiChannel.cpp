#include "Common/Remote/QvBScpiChannel.h"

#include <cstdint>
#include <string>

#include "Platform/QvDebugOutput.h"
#include "QvFrameworkStatics.h"
#include "QvObjectData.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr const char* kInvalidData = "Remote system supplied invalid data to SCPI connection.";
constexpr const char* kSetRemotePath = "QvOrvane::CBScpiChannel::SetRemotePath";

template <class T>
T* FindAtRoot(int32_t id)
{
    return QvQueryInterface<T>(QvGetRegisteredInterface(nullptr, id));
}

}  // namespace

CBScpiChannel::CBScpiChannel(CObjectDataReferenceBase* pOwner) : m_pOwner(pOwner), m_ConnectionEvent(false, false) {}

CBScpiChannel::~CBScpiChannel()
{
    m_pDeviceClearEvent = nullptr;
    m_pShutdownEvent = nullptr;
    m_pIScpiChannelServiceProvider = nullptr;
    m_pIRemoteControl = nullptr;
}

bool CBScpiChannel::Open()
{
    CCritSectionLocker openLocker(&m_OpenLock);
    if (m_bOpen) {
        return true;
    }
    m_bOpen = true;
    {
        CCritSectionLocker pathLocker(&m_PathLock);
        m_bRegistrationEnded = false;
    }
    {
        CCritSectionLocker rlLocker(&m_RemoteLocalLock);
        m_pIRemoteControl = FindAtRoot<IQVScpiRemoteControl>(QvIID_IQVScpiRemoteControl);
        if (m_pIRemoteControl == nullptr) {
            rlLocker.Unlock();
            QV_REPORT_ERROR("m_pIRemoteControl != NULL", "QvOrvane::CBScpiChannel::Open", m_pOwner,
                            "Opening channel failed: Missing interface of ScpiDeviceManager.", -3);
            m_bOpen = false;
            return false;
        }
        StoreRemoteLocalLocked({});
    }
    if (Start()) {
        return true;
    }
    Close();
    return false;
}

bool CBScpiChannel::Close()
{
    {
        CCritSectionLocker openLocker(&m_OpenLock);
        if (!m_bOpen) {
            return true;
        }
        m_bOpen = false;
    }
    ProcessRemoteLocalEvent(RemoteLocalEvent_DisableRemote);
    DisconnectFromRemotePath();
    Stop();
    CCritSectionLocker rlLocker(&m_RemoteLocalLock);
    m_pIRemoteControl = nullptr;
    return true;
}

void CBScpiChannel::GoToLocal()
{
    ProcessRemoteLocalEvent(RemoteLocalEvent_DeviceWentLocal);
}

bool CBScpiChannel::SetRemoteEnable(bool bEnable)
{
    ProcessRemoteLocalEvent(bEnable ? RemoteLocalEvent_EnableRemote : RemoteLocalEvent_DisableRemote);
    return true;
}

void CBScpiChannel::SetRemotePath(uint32_t remotePath, CQvEvent* pDeviceClearEvent, CQvEvent* pShutdownEvent,
                                  IQVScpiChannelServiceProvider* pServiceProvider)
{
    CCritSectionLocker pathLocker(&m_PathLock);
    if (remotePath == 0xFFFFFFFFu) {
        QV_REPORT_ERROR("iRemotePath != 0xffffffffui32", kSetRemotePath, m_pOwner, kInvalidData, 1);
        return;
    }
    if (pDeviceClearEvent == nullptr) {
        QV_REPORT_ERROR("pDeviceClearEvent != NULL", kSetRemotePath, m_pOwner, kInvalidData, -3);
        return;
    }
    if (pShutdownEvent == nullptr) {
        QV_REPORT_ERROR("pShutdownEvent != NULL", kSetRemotePath, m_pOwner, kInvalidData, -3);
        return;
    }
    if (pServiceProvider == nullptr) {
        QV_REPORT_ERROR("pIScpiChannelServiceProvider != NULL", kSetRemotePath, m_pOwner, kInvalidData, -3);
        return;
    }
    m_iRemotePath = remotePath;
    m_pDeviceClearEvent = pDeviceClearEvent;
    m_pShutdownEvent = pShutdownEvent;
    m_pIScpiChannelServiceProvider = pServiceProvider;
}

void CBScpiChannel::SetAssignedInstrument(uint32_t instrument)
{
    CCritSectionLocker pathLocker(&m_PathLock);
    m_iAssignedInstrument = instrument;
}

void CBScpiChannel::SetConnectionName(const char* pName)
{
    CCritSectionLocker pathLocker(&m_PathLock);
    m_sConnectionName.Assign(pName != nullptr ? pName : "");
}

void CBScpiChannel::GetConnectionInfo(SConnectionInfo& info)
{
    CCritSectionLocker pathLocker(&m_PathLock);
    if (m_sConnectionName.IsEmpty()) {
        CObjectData* pData = m_pOwner != nullptr ? m_pOwner->GetObjectData() : nullptr;
        if (pData != nullptr && !pData->m_ObjectName.IsEmpty()) {
            m_sConnectionName = pData->m_ObjectName;
        } else {
            m_sConnectionName = m_sComponentName;
        }
    }
    info.m_sConnectionName = m_sConnectionName.c_str();
    info.m_sComponentName = m_sComponentName.c_str();
    info.m_sVisaResource = m_sVisaResource.c_str();
    info.m_sProtocol = m_sProtocol.c_str();
    info.m_sInterface = m_sInterface.c_str();
    info.m_pConnectionEvent = &m_ConnectionEvent;
    info.m_bCountedConnection = m_bCountedConnection;
    info.m_iAssignedInstrument = m_iAssignedInstrument;
    info.m_iRemotePath = m_iRemotePath;
}

bool CBScpiChannel::GetNetworkInfo(bool& bTcpIpListener, bool& bIPv6Active, std::string& resource)
{
    bTcpIpListener = false;
    bIPv6Active = false;
    resource.clear();
    return true;
}

bool CBScpiChannel::EnableIPv6(bool)
{
    return true;
}

void CBScpiChannel::GetVisaResource(std::string& resource)
{
    CCritSectionLocker pathLocker(&m_PathLock);
    resource = m_sVisaResource.c_str();
}

void CBScpiChannel::SetConnectionIdentity(const char* pComponentName, const char* pProtocol, const char* pInterface)
{
    CCritSectionLocker pathLocker(&m_PathLock);
    m_sComponentName.Assign(pComponentName != nullptr ? pComponentName : "");
    m_sProtocol.Assign(pProtocol != nullptr ? pProtocol : "");
    m_sInterface.Assign(pInterface != nullptr ? pInterface : "");
    m_bCountedConnection = true;
}

bool CBScpiChannel::RegisterForRemotePath()
{
    CCritSectionLocker pathLocker(&m_PathLock);
    if (m_pIScpiChannelServiceProvider != nullptr) {
        QV_REPORT_ERROR("!m_pIScpiChannelServiceProvider", "QvOrvane::CBScpiChannel::RegisterForRemotePath", m_pOwner,
                        "Remote path already assigned to this SCPI connection.", 1);
        return true;
    }
    // A Close has ended the registration: it stays ended until the next Open
    // (a closing channel registered again would hold its place for good).
    if (m_bRegistrationEnded) {
        return false;
    }
    auto* pIMultichannelAdmin = FindAtRoot<IQVScpiMultichannelAdministration>(QvIID_IQVScpiMultichannelAdministration);
    if (pIMultichannelAdmin == nullptr) {
        QV_SYSTEM_ERROR("pIMultichannelAdmin != NULL", m_pOwner,
                        "Interface IQVScpiMultichannelAdministration not registered at Root.", -3);
    }
    SConnectionInfo info;
    GetConnectionInfo(info);
    // On success the device manager calls SetRemotePath on this thread.
    pIMultichannelAdmin->Connect(this, info);
    return m_pIScpiChannelServiceProvider != nullptr;
}

void CBScpiChannel::DisconnectFromRemotePath()
{
    IQVScpiChannelManagementInternal* pChannelManagement = nullptr;
    SConnectionInfo info;
    {
        CCritSectionLocker pathLocker(&m_PathLock);
        if (CPerformanceDiagnose::IsRpcEnabled()) {
            QvPlatform::OutputDebugLine(std::string("[Orvane] Disconnect interface = ") + m_sInterface.c_str() + "\n");
        }
        if (IQVScpiChannelServiceProvider* pProvider = m_pIScpiChannelServiceProvider.load()) {
            pChannelManagement = static_cast<IQVScpiChannelManagementInternal*>(
                pProvider->GetInterface(QvIID_IQVScpiChannelManagementInternal));
        }
        GetConnectionInfo(info);
        m_pIScpiChannelServiceProvider = nullptr;
        m_bRegistrationEnded = true;
        m_iRemotePath = 0xFFFFFFFFu;
        m_pDeviceClearEvent = nullptr;
        m_pShutdownEvent = nullptr;
    }
    if (pChannelManagement != nullptr) {
        pChannelManagement->RemoveConnection(this);
    }
    auto* pIMultichannelAdmin = FindAtRoot<IQVScpiMultichannelAdministration>(QvIID_IQVScpiMultichannelAdministration);
    if (pIMultichannelAdmin == nullptr) {
        QV_REPORT_ERROR(nullptr, "QvOrvane::CBScpiChannel::DisconnectFromRemotePath", m_pOwner,
                        "Unregistering SCPI connection from remote system (ScpiDeviceManager) failed.", 1);
        return;
    }
    pIMultichannelAdmin->Disconnect(this, info);
}

IQVScpiChannelServiceProvider* CBScpiChannel::GetServiceProvider()
{
    if (!IsOpen()) {
        return nullptr;
    }
    if (IQVScpiChannelServiceProvider* pProvider = m_pIScpiChannelServiceProvider.load(std::memory_order_acquire)) {
        return pProvider;
    }
    CCritSectionLocker pathLocker(&m_PathLock);
    // A Close between the check above and this lock has ended the
    // registration: RegisterForRemotePath refuses then.
    if (m_pIScpiChannelServiceProvider == nullptr) {
        RegisterForRemotePath();
    }
    return m_pIScpiChannelServiceProvider;
}

bool CBScpiChannel::IsOpen()
{
    return m_bOpen.load(std::memory_order_acquire);
}

void CBScpiChannel::ProcessRemoteLocalEvent(int32_t code)
{
    if (code == RemoteLocalEvent_MessageReceived && !m_bMessageGoesRemote.load(std::memory_order_acquire)) {
        return;
    }
    const uint32_t remotePath = GetRemotePath();
    IQVScpiRemoteControl* pRemoteControl = nullptr;
    SRemoteLocalTransition t;
    {
        CCritSectionLocker rlLocker(&m_RemoteLocalLock);
        t = ApplyRemoteLocalEvent(m_RemoteLocal, code);
        StoreRemoteLocalLocked(t.flags);
        pRemoteControl = m_pIRemoteControl;
    }
    // Notified without any of the channel's locks.
    if (t.bNotifyRemoteEnable && pRemoteControl != nullptr) {
        pRemoteControl->SetRemoteHolder(remotePath, reinterpret_cast<uintptr_t>(static_cast<IQVScpiChannel*>(this)),
                                        t.flags.bRemoteEnable);
    }
    if (t.bNotifyRemoteOrLocal) {
        if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
            if (t.flags.bRemote) {
                pProvider->PostGoToRemote(this);
            } else {
                pProvider->PostGoToLocal(this);
            }
        }
    }
    if (t.bNotifyLocalLockout && pRemoteControl != nullptr) {
        pRemoteControl->SetLLO(remotePath, t.flags.bLocalLockout);
    }
}

void CBScpiChannel::SetVisaResource(const char* pResource)
{
    CCritSectionLocker pathLocker(&m_PathLock);
    m_sVisaResource.Assign(pResource != nullptr ? pResource : "");
}

uint32_t CBScpiChannel::GetRemotePath()
{
    return m_iRemotePath.load(std::memory_order_acquire);
}

uint32_t CBScpiChannel::GetAssignedInstrumentNumber()
{
    CCritSectionLocker pathLocker(&m_PathLock);
    return m_iAssignedInstrument;
}

void CBScpiChannel::SetVirtualInstrument(uint32_t instrument)
{
    CCritSectionLocker pathLocker(&m_PathLock);
    m_iVirtualInstrument = instrument;
}

uint32_t CBScpiChannel::GetVirtualInstrument()
{
    CCritSectionLocker pathLocker(&m_PathLock);
    return m_iVirtualInstrument;
}

SRemoteLocalFlags CBScpiChannel::GetRemoteLocalFlags()
{
    CCritSectionLocker rlLocker(&m_RemoteLocalLock);
    return m_RemoteLocal;
}

}  // namespace QvOrvane
