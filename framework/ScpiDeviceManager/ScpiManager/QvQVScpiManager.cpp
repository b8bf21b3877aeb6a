/*
 * Builds the parts of one SCPI manager, links them, hands out their interfaces by id and takes the
 * whole down again. Construction has two stages: the initialisers create the parts, then the
 * constructor body connects each to the siblings it calls. GetInterface maps an id to the part
 * that implements it, and the root registration relies on it, publishing the manager's base under
 * each id in kRootIds. Destruction stops the input thread before it empties what that thread works
 * on.
 */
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

// The parts are handed a manager still under construction, so their constructors must not call
// siblings through it; those links come with the Connect calls. The trace callback captures this
// and reaches m_Input only when it is invoked, not when it is made.
CQVScpiManager::CQVScpiManager(CScpiManagerOwner* pOwner, uint32_t errorQueueSize, uint32_t deviceDependentInfoSize)
    : m_PartsContext(*this),
      m_Channels(*this),
      m_Device(*this, &m_PartsContext),
      m_ParserManagement(*this),
      m_Errors(*this, &m_PartsContext, errorQueueSize, deviceDependentInfoSize),
      m_Status(*this, &m_PartsContext),
      m_Format(*this),
      m_Trace(*this,
              [this](bool bOn, const std::string& fileName) { return m_Input.SetInputTraceFile(bOn, fileName); }),
      m_Macros(*this, &m_PartsContext),
      m_Input(*this, &m_PartsContext),
      m_Output(*this, &m_PartsContext),
      m_Service(*this, &m_PartsContext),
      m_PriorityQueue(),
      m_DeviceClear(m_PartsContext),
      m_Trigger(m_PartsContext),
      m_InputThread(*this, &m_PartsContext,
                    SInputThreadParts{m_Turn, m_Input, m_Input, m_Output, m_Output, m_Channels, m_Device, m_Errors,
                                      m_Status, m_Macros, m_Trace, m_PriorityQueue, m_DeviceClear, m_Trigger}),
      m_pOwner(pOwner)
{
    if (pOwner == nullptr) {
        QV_SYSTEM_ERROR("pDeviceManager != NULL", nullptr, "", -3);
    }
    // Every part is built: each is connected to the siblings it calls.
    CQvEvent& stopEvent = m_InputThread.GetInputStopEvent();
    // The waits of a message read its session's clear signal from the turn;
    // the channels are handed the one of no client.
    m_Channels.Connect(m_Turn, m_Device, m_Turn.NoClientSignal()->Event(), stopEvent, m_Service, m_Status,
                       m_PriorityQueue, m_InputThread);
    m_Device.Connect(m_DeviceClear, m_Trigger, m_PriorityQueue, m_InputThread, m_Status, stopEvent);
    m_ParserManagement.Connect(m_Parsers, m_InputThread, m_Output);
    // m_Errors and m_Status point at each other, as m_Input and m_Output do below, which is why
    // linking waits until both ends exist.
    m_Errors.Connect(&m_Status, &m_Output, &m_Turn);
    m_Status.Connect(&m_Errors, &m_Turn, &stopEvent, &m_Turn);
    m_Format.Connect(&m_Output);
    m_Macros.Connect(&m_Errors);
    m_Input.Connect(m_Turn, m_Device, m_PriorityQueue, m_InputThread);
    m_Input.SetStopEvent(&stopEvent);
    m_Output.Connect(m_Turn, m_Device, m_Errors, m_Input);
    m_Service.Connect(m_Device, m_Status, m_InputThread, m_DeviceClear, m_PriorityQueue, m_PriorityQueue);
    m_Parsers.Connect(m_Device, m_InputThread);
    m_DeviceClear.Connect(m_Turn, m_Channels, m_Status, m_Input, m_Output);
    // Runs after m_Status.Connect, so the status part has its links when its first registers are
    // created.
    for (const char* pName : {"STATus:OPERation", "STATus:QUEStionable"}) {
        m_Status.CreateRegister(GetStandardStatusRegister(pName));
    }
}

CQVScpiManager::~CQVScpiManager()
{
    // An exception that left a destructor would end the process, so it is reported here instead.
    // One thrown by a step skips the steps after it in this block.
    try {
        // The order matters: the input thread is the one that pops, so it stops before the queue
        // and the parsers are cleared. Clearing the queue here lets go of the queued channel
        // references while the parts still exist.
        m_InputThread.StopInputThread();
        m_PriorityQueue.Clear();
        m_Parsers.Clear();
        m_Output.StopFlushThread();
    } catch (...) {
        QV_REPORT_ERROR("false", "QvOrvane::CQVScpiManager::~CQVScpiManager", nullptr,
                        "exception occured during destructor", 1);
    }
    m_pOwner = nullptr;
}

// The object must have been created with new, and the caller must not touch it after this call.
void CQVScpiManager::ObjectFactoryDelete()
{
    delete this;
}

// The result loses its type as void*, so each cast first picks the exact interface within the
// part, and the caller must cast back to that same interface. m_Output, for one, serves two ids
// whose addresses may differ. An unknown id gives null.
void* CQVScpiManager::GetInterface(int32_t id)
{
    switch (id) {
    case QvIID_IQVInterfaceBase: return static_cast<IQVInterfaceBase*>(this);
    case QvIID_IQVScpiChannelManagement:
    // Both ids share one pointer, so the plain interface must lie at the same address as the
    // Internal one.
    case QvIID_IQVScpiChannelManagementInternal: return static_cast<IQVScpiChannelManagementInternal*>(&m_Channels);
    case QvIID_IQVScpiDeviceManagement: return static_cast<IQVScpiDeviceManagement*>(&m_Device);
    case QvIID_IQVScpiErrorManagement: return static_cast<IQVScpiErrorManagement*>(&m_Errors);
    case QvIID_IQVScpiInputBuffer: return static_cast<IQVScpiInputBuffer*>(&m_Input);
    case QvIID_IQVScpiOutputBuffer: return static_cast<IQVScpiOutputBuffer*>(&m_Output);
    case QvIID_IQVScpiResponseMessage: return static_cast<IQVScpiResponseMessage*>(&m_Output);
    case QvIID_IQVScpiParserManagement: return static_cast<IQVScpiParserManagement*>(&m_ParserManagement);
    case QvIID_IQVScpiParserManagementInternal:
        return static_cast<IQVScpiParserManagementInternal*>(&m_ParserManagement);
    case QvIID_IQVScpiStatusManagement: return static_cast<IQVScpiStatusManagement*>(&m_Status);
    case QvIID_IQVScpiSubsystemFormat: return static_cast<IQVScpiSubsystemFormat*>(&m_Format);
    case QvIID_IQVScpiTraceManagement: return static_cast<IQVScpiTraceManagement*>(&m_Trace);
    case QvIID_IQVScpiCommonCommands: return static_cast<IQVScpiCommonCommands*>(&m_Macros);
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
        // The interface is fetched only to prove that it exists, so a gap shows at registration
        // and not at a later look-up.
        if (pBase == nullptr || manager.GetInterface(id) == nullptr) {
            QV_SYSTEM_ERROR("pInterface != NULL", nullptr, "Interface of the SCPI manager missing.", -3);
        }
        pRegistration->RegisterInterface(id, pBase);
    }
}

// A missing root is accepted here, unlike at registration, since there is nothing left to undo.
// Entries are removed by id alone, whichever manager they belong to.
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

// Queues input for the channel whose turn it is, and holds a reference to it across the push. If
// that channel already has input waiting, Push adds nothing, so repeated calls do not pile up
// events.
void CQVScpiManager::PostInputFromBuffer()
{
    const CInterfacePtr<IQVScpiChannel> channel = m_Turn.ChannelRef();
    m_PriorityQueue.Push(PrioEvent_Input, 1, channel.Get());
}

}  // namespace QvOrvane
