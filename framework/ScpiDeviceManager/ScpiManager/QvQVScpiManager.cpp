#include "QvQVScpiManager.h"

#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// The ids published at the root in single-manager mode, in registration order.
constexpr int32_t kRootIds[] = {
    QvIID_IQVScpiParserManagement,  QvIID_IQVScpiErrorManagement,  QvIID_IQVScpiStatusManagement,
    QvIID_IQVScpiChannelManagement, QvIID_IQVScpiDeviceManagement, QvIID_IQVScpiSubsystemFormat,
    QvIID_IQVScpiTraceManagement,   QvIID_IQVScpiCommonCommands,
};

}  // namespace

CQVScpiManager::CQVScpiManager(CScpiManagerOwner* pOwner, uint32_t errorQueueSize, uint32_t deviceDependentInfoSize)
    : CScpiChannelManagement(&m_PartsContext),
      CScpiDeviceManagement(&m_PartsContext),
      CScpiParserManagement(&m_PartsContext),
      CScpiErrorManagement(&m_PartsContext, errorQueueSize, deviceDependentInfoSize),
      CScpiStatusManagement(&m_PartsContext),
      CScpiSubsystemFormat(&m_PartsContext),
      CScpiTraceManagement([this](bool bOn, const std::string& fileName) { return SetInputTraceFile(bOn, fileName); }),
      CScpiCommonCommands(&m_PartsContext),
      CScpiInputBuffer(&m_PartsContext),
      CScpiOutputBuffer(&m_PartsContext),
      CScpiChannelServiceProvider(&m_PartsContext),
      CParserList(&m_PartsContext),
      // Input, output, channels, device, errors, status, macros, trace.
      CScpiManager(&m_PartsContext, SScpiManagerParts{*this, *this, *this, *this, *this, *this, *this, *this}),
      m_PartsContext(*this),
      m_QueueContext(*this),
      m_PriorityQueue(m_QueueContext),
      m_DeviceClear(*this),
      m_Trigger(*this),
      m_pOwner(pOwner)
{
    if (pOwner == nullptr) {
        QV_SYSTEM_ERROR("pDeviceManager != NULL", nullptr, "", -3);
    }
    SetStopEvent(&GetInputStopEvent());
    SetDeviceClearEvent(&m_DeviceClear.GetEvent());
    for (const char* pName : {"STATus:OPERation", "STATus:QUEStionable"}) {
        CreateRegister(GetStandardStatusRegister(pName));
    }
}

CQVScpiManager::~CQVScpiManager()
{
    try {
        StopInputThread();
        m_PriorityQueue.Clear();
        CParserList::Clear();
        StopFlushThread();
    } catch (...) {
        QV_REPORT_ERROR("false", "QvOrvane::CQVScpiManager::~CQVScpiManager", nullptr,
                        "exception occured during destructor", 1);
    }
    m_pOwner = nullptr;
}

void CQVScpiManager::ObjectFactoryDelete()
{
    delete this;
}

void* CQVScpiManager::GetInterface(int32_t id)
{
    switch (id) {
    case QvIID_IQVInterfaceBase: return static_cast<IQVInterfaceBase*>(this);
    case QvIID_IQVScpiChannelManagement:
    case QvIID_IQVScpiChannelManagementInternal: return static_cast<IQVScpiChannelManagementInternal*>(this);
    case QvIID_IQVScpiDeviceManagement: return static_cast<IQVScpiDeviceManagement*>(this);
    case QvIID_IQVScpiErrorManagement: return static_cast<IQVScpiErrorManagement*>(this);
    case QvIID_IQVScpiInputBuffer: return static_cast<IQVScpiInputBuffer*>(this);
    case QvIID_IQVScpiOutputBuffer: return static_cast<IQVScpiOutputBuffer*>(static_cast<CIScpiOutputBuffer*>(this));
    case QvIID_IQVScpiParserManagement: return static_cast<IQVScpiParserManagement*>(this);
    case QvIID_IQVScpiParserManagementInternal: return static_cast<IQVScpiParserManagementInternal*>(this);
    case QvIID_IQVScpiStatusManagement: return static_cast<IQVScpiStatusManagement*>(this);
    case QvIID_IQVScpiSubsystemFormat: return static_cast<IQVScpiSubsystemFormat*>(this);
    case QvIID_IQVScpiTraceManagement: return static_cast<IQVScpiTraceManagement*>(this);
    case QvIID_IQVScpiCommonCommands: return static_cast<IQVScpiCommonCommands*>(this);
    default: return nullptr;
    }
}

void CQVScpiManager::RegisterInterfacesAtRoot(CQVScpiManager& manager)
{
    IQVInterfaceRegistration* pRegistration = GetRootInterfaceRegistration();
    if (pRegistration == nullptr) {
        QV_SYSTEM_ERROR("pIIfcReg != NULL", nullptr, "Missing Root object.", -3);
    }
    // The registry holds objects: a look-up asks the manager's base for the
    // id, and the interface pointers themselves are no IQVInterfaceBase.
    auto* pBase = static_cast<IQVInterfaceBase*>(manager.GetInterface(QvIID_IQVInterfaceBase));
    for (const int32_t id : kRootIds) {
        if (pBase == nullptr || manager.GetInterface(id) == nullptr) {
            QV_SYSTEM_ERROR("pInterface != NULL", nullptr, "Interface of the SCPI manager missing.", -3);
        }
        pRegistration->RegisterInterface(id, pBase);
    }
}

void CQVScpiManager::UnregisterInterfacesAtRoot()
{
    IQVInterfaceRegistration* pRegistration = GetRootInterfaceRegistration();
    if (pRegistration == nullptr) {
        return;
    }
    for (const int32_t id : kRootIds) {
        pRegistration->UnregisterInterface(id);
    }
}

SChannelStatus CQVScpiManager::BuildChannelStatus()
{
    const SStatusByteValues values = GetStatusPart().GetStatusByteValues();
    SChannelStatus status;
    status.m_iSTB = values.m_iStatusByte;
    status.m_iSRE = values.m_iServiceRequestEnable;
    status.m_iPPECond = values.m_iParallelPollCondition;
    status.m_iPPE = values.m_iParallelPollEnable;
    return status;
}

void CQVScpiManager::PostInputFromBuffer()
{
    const CInterfacePtr<IQVScpiChannel> channel = GetCurrentChannelRef();
    m_PriorityQueue.Push(PrioEvent_Input, 1, channel.Get());
}

CInterfacePtr<IQVScpiChannel> CQVScpiManager::CQueueContext::GetCurrentChannelRef()
{
    return m_Manager.GetCurrentChannelRef();
}

void CQVScpiManager::CQueueContext::SetCurrentChannel(IQVScpiChannel* pChannel)
{
    m_Manager.MakeCurrent(pChannel);
}

bool CQVScpiManager::CQueueContext::HoldInput(IQVScpiChannel* pChannel)
{
    return m_Manager.HoldInput(pChannel);
}

}  // namespace QvOrvane
