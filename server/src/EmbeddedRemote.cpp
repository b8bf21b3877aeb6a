// The embedded framework: factories, start and stop of the components.
#include <Taviron/EmbeddedRemote.h>

#include <QvBComponentManagement.h>
#include <QvCoClassData.h>
#include <QvComponentServiceInterfaces.h>
#include <QvFrameworkStatics.h>
#include <QvObjectFactory.h>
#include <QvRoot.h>
#include <QvScpiChannelInterfaces.h>
#include <QvScpiDeviceManagerInterfaces.h>
#include <QvSystemError.h>
#include <QvThreadPool.h>
#include <QvVariant.h>

#include "ScpiChannelEthernet/QvQVScpiChannelEthernet.h"
#include "ScpiChannelHiSlip/QvScpiChannelHiSlip.h"
#include "ScpiDeviceManager/QvQVScpiDeviceManager.h"
#include "ScpiKernel1174/QvQVScpiKernel1174.h"
#include "ScpiKernel4882/QvQVScpiKernel4882.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace QvOrvane {

namespace {

// Registers a creation function per component class with the framework, builds the remote-control
// components that the settings ask for and moves them through their life together. Start creates
// the device manager, then the channels and kernels, and runs each lifecycle step over all of them
// before the next step begins. Stop undoes this in reverse order, deletes the components and ends
// the pool's threads. m_Components, m_Channels and the per-kind channel lists hold the same plain
// pointers, and DeleteComponents is the one place that deletes them. The constructor must run
// first, because CreateObject looks for the classes registered there.
IQVInterfaceBase* CreateRoot()
{
    return CQVRoot::CreateInstance();
}

// The class id is held by address and read only when the constructor registers the entry.
struct SComponentFactory {
    const QvUuid* pClassGuid;
    QvFactoryFunction function;
};

// In registration order: root, device manager, HiSLIP channel, raw-socket channel, IEEE 1174
// kernel, IEEE 488.2 kernel.
const SComponentFactory kFactories[] = {
    {&CLSID_Root, &CreateRoot},
    {&CLSID_ScpiDeviceManager, &CreateScpiDeviceManager},
    {&CLSID_ScpiChannelHiSlip, &CreateScpiChannelHiSlip},
    {&CLSID_ScpiChannelEthernet, &CreateScpiChannelEthernet},
    {&CLSID_ScpiKernel1174, &CreateScpiKernel1174},
    {&CLSID_ScpiKernel4882, &CreateScpiKernel4882},
};

// Runs one lifecycle step over the components, in the given order.
template <typename Iterator, typename Step>
void ForEachManagement(Iterator first, Iterator last, Step step)
{
    // A component without the management interface is passed over silently, so a step reaches just
    // those that take part in it.
    for (; first != last; ++first) {
        if (auto* pManagement = QvQueryInterface<IQVComponentManagement>(*first)) {
            step(*pManagement);
        }
    }
}

// Does the same for the remote start and stop events. The interface is queried per component, so
// one may take part in the lifecycle steps and not in these events, or the other way round.
template <typename Iterator, typename Step>
void ForEachEventControl(Iterator first, Iterator last, Step step)
{
    for (; first != last; ++first) {
        if (auto* pControl = QvQueryInterface<IQVFwManagementEventControl>(*first)) {
            step(*pControl);
        }
    }
}

}  // namespace

CEmbeddedRemote::CEmbeddedRemote(CEmbeddedShell::CDeviceCallbacks* pDeviceCallbacks)
    : m_pDeviceCallbacks(pDeviceCallbacks)
{
    // The pointer is also kept in m_pDeviceCallbacks, because the destructor has to name the same
    // callbacks when it clears them.
    CEmbeddedShell::SetDeviceCallbacks(pDeviceCallbacks);
    for (const SComponentFactory& entry : kFactories) {
        RegisterFactoryFunction(*entry.pClassGuid, entry.function);
    }
}

// Releases the root but deletes no components. That is the work of Stop, so an object that was
// started has to be stopped before it is destroyed.
CEmbeddedRemote::~CEmbeddedRemote()
{
    // The root goes while the callbacks still take its reports; then the
    // shell forgets them, as their owner goes too.
    m_pRoot.reset();
    CEmbeddedShell::ClearDeviceCallbacks(m_pDeviceCallbacks);
}

void CEmbeddedRemote::Start(const CEmbeddedRemoteSettings& settings)
{
    m_Settings = settings;
    StartRoot();
    // With no instruments or no connections allowed, none of the components below is created; the
    // root still starts and the hooks still run.
    if (m_Settings.uVirtualInstruments != 0 && m_Settings.uMaxRemoteConnections != 0) {
        // The device manager comes first because m_Components keeps creation order. With every
        // option on, the list is manager, HiSLIP channels, socket channels, 1174 kernel, 488.2
        // kernel.
        CreateScpiDeviceManager();
        if (m_Settings.bHiSlipChannel) {
            CreateHiSlipChannel();
        }
        if (m_Settings.bTcpSocketsChannel) {
            CreateTcpSocketsChannel();
        }
        if (m_Settings.bKernel1174) {
            CreateScpiKernel1174();
        }
        if (m_Settings.bKernel4882) {
            CreateScpiKernel4882();
        }
    }
    OnComponentsCreated();
    OnBeforeConstruct();

    // These iterators serve all passes down to StartRemote, including those after the later hooks.
    // m_Components must not grow or shrink from here on, since a push_back could invalidate both.
    const auto first = m_Components.begin();
    const auto last = m_Components.end();
    ForEachManagement(first, last, [](IQVComponentManagement& m) { m.PutReferences(nullptr, nullptr, 0, 0); });
    ForEachManagement(first, last, [](IQVComponentManagement& m) { m.FinishConstruct(); });
    ForEachManagement(first, last, [](IQVComponentManagement& m) { m.InitializeOperation(); });
    ForEachManagement(first, last, [](IQVComponentManagement& m) { m.Connect(); });
    // Channels are made known to the device manager once every component is connected and before
    // any remote start event goes out.
    for (IQVInterfaceBase* pChannel : m_Channels) {
        Register_Channel(pChannel);
    }
    OnComponentsConnected();

    // Three separate passes: every component has prepared before the hook runs, and every one has
    // begun before the first StartRemote.
    ForEachEventControl(first, last, [](IQVFwManagementEventControl& c) { c.PrepareStartRemote(); });
    OnBeforeStartRemote();
    ForEachEventControl(first, last, [](IQVFwManagementEventControl& c) { c.BeginStartRemote(); });
    ForEachEventControl(first, last, [](IQVFwManagementEventControl& c) { c.StartRemote(); });
}

// Mirrors Start step by step: remote operation ends first, then channels are unregistered,
// connections and references are released, and the objects are deleted last.
void CEmbeddedRemote::Stop()
{
    // Reverse iterators make the kernels go first and the device manager last. As in Start, the
    // list must stay unchanged while they are in use, here until DeleteComponents empties it.
    const auto first = m_Components.rbegin();
    const auto last = m_Components.rend();
    ForEachEventControl(first, last, [](IQVFwManagementEventControl& c) { c.StopRemote(); });
    OnRemoteStopped();
    ForEachEventControl(first, last, [](IQVFwManagementEventControl& c) { c.FinishStopRemote(); });
    OnBeforeDisconnect();
    // Has to come before Disconnect and DeleteComponents, because unregistering calls into both
    // the device manager and the channel.
    for (auto it = m_Channels.rbegin(); it != m_Channels.rend(); ++it) {
        Unregister_Channel(*it);
    }
    ForEachManagement(first, last, [](IQVComponentManagement& m) { m.Disconnect(); });
    ForEachManagement(first, last, [](IQVComponentManagement& m) { m.ReleaseOperation(); });
    ForEachManagement(first, last, [](IQVComponentManagement& m) { m.StartDestruct(); });
    ForEachManagement(first, last, [](IQVComponentManagement& m) { m.ReleaseReferences(); });
    OnReferencesReleased();

    DeleteComponents();
    // The root outlives the components, so it is still held while they are being deleted.
    m_pRoot.reset();

    // The pool is wound up after the components are gone: wait until its threads are idle, destroy
    // them, then check the result.
    CThreadPool& pool = CThreadPool::GetInstance();
    pool.WaitUntilAllThreadsIdle();
    pool.DestroyAllThreads();
    pool.CheckAllThreadsIdle();
}

void CEmbeddedRemote::StartRoot()
{
    // Drops the old reference before asking for a root. A plain assignment would make the call
    // while the old root was still held.
    m_pRoot.reset();
    m_pRoot = GetOrCreateSharedRoot();
}

void CEmbeddedRemote::CreateScpiDeviceManager()
{
    m_pScpiDeviceManager = CreateObject(CLSID_ScpiDeviceManager, true);
    if (m_pScpiDeviceManager == nullptr) {
        QV_SYSTEM_ERROR("m_pScpiDeviceManager != NULL", nullptr, "Creating the ScpiDeviceManager failed.", -3);
    }
    // Being first in the list makes the manager the first to get each start step and the last to
    // get each stop step.
    m_Components.push_back(m_pScpiDeviceManager);

    const uint32_t instruments = m_Settings.uVirtualInstruments;
    // One instrument selects the single set and writes no boundary; four select the boundary set
    // with a boundary of 4.
    const bool bBoundary = instruments >= 2;
    PutProperty(m_pScpiDeviceManager, DISPID_VirtualInstrumentSet,
                bBoundary ? kVirtualInstrumentSetBoundary : kVirtualInstrumentSetSingle);
    if (bBoundary) {
        PutProperty(m_pScpiDeviceManager, DISPID_VirtualInstrumentBoundary, static_cast<int32_t>(instruments));
    }
    PutProperty(m_pScpiDeviceManager, DISPID_MaxRemoteConnections,
                static_cast<int32_t>(m_Settings.uMaxRemoteConnections));
    // Multichannel mode follows the number of connections, not of instruments: 1 gives false, 2 or
    // more gives true.
    PutProperty(m_pScpiDeviceManager, DISPID_MutlichannelMode, m_Settings.uMaxRemoteConnections >= 2);
    // A child process with instance 0 gets neither property and keeps the manager's own defaults
    // for them.
    if (m_Settings.bChildProcess && m_Settings.usChildInstance != 0) {
        PutProperty(m_pScpiDeviceManager, DISPID_IsMainApplication, false);
        PutProperty(m_pScpiDeviceManager, DISPID_ChildInstance, static_cast<int32_t>(m_Settings.usChildInstance));
    }
}

// The kind name becomes the start of each object name, such as "HiSlip.Inst0".
void CEmbeddedRemote::CreateHiSlipChannel()
{
    CreateScpiChannel("HiSlip", CLSID_ScpiChannelHiSlip, m_HiSlipChannels);
}

void CEmbeddedRemote::CreateTcpSocketsChannel()
{
    CreateScpiChannel("TcpSockets", CLSID_ScpiChannelEthernet, m_TcpSocketsChannels);
}

void CEmbeddedRemote::CreateScpiKernel1174()
{
    m_pScpiKernel1174 = CreateObject(CLSID_ScpiKernel1174, true);
    if (m_pScpiKernel1174 == nullptr) {
        QV_SYSTEM_ERROR("m_pScpiKernel1174 != NULL", nullptr, "Creating the ScpiKernel1174 failed.", -3);
    }
    m_Components.push_back(m_pScpiKernel1174);
}

void CEmbeddedRemote::CreateScpiKernel4882()
{
    m_pScpiKernel4882 = CreateObject(CLSID_ScpiKernel4882, true);
    if (m_pScpiKernel4882 == nullptr) {
        QV_SYSTEM_ERROR("m_pScpiKernel4882 != NULL", nullptr, "Creating the ScpiKernel4882 failed.", -3);
    }
    m_Components.push_back(m_pScpiKernel4882);
}

// Creates one channel of a kind per instrument, numbered upwards from 0, or from the child
// instance in a child process. Four instruments with a capacity of 2 give channels 0 and 1; child
// instance 3 with two instruments and enough capacity gives 3 and 4.
void CEmbeddedRemote::CreateScpiChannel(const char* pKindName, const QvUuid& classGuid,
                                        std::vector<IQVInterfaceBase*>& channels)
{
    const uint32_t firstInstrument = m_Settings.bChildProcess ? m_Settings.usChildInstance : 0u;
    IQVInterfaceBase* pFirst = CreateChannelComponent(pKindName, classGuid, firstInstrument, channels);
    if (m_Settings.uVirtualInstruments < 2) {
        return;
    }
    uint32_t count = m_Settings.uVirtualInstruments;
    // The capacity can only be asked of an existing channel, which is why the first is created
    // before the count is known. Without this interface the number of instruments alone decides.
    if (auto* pClass = QvQueryInterface<IQVChannelClass>(pFirst)) {
        count = std::min(count, pClass->GetInstrumentCapacity());
    }
    // Starts one past the first channel, which exists already. A capacity of 0 or 1 therefore adds
    // nothing and leaves that one in place.
    for (uint32_t instrument = firstInstrument + 1; instrument < firstInstrument + count; ++instrument) {
        CreateChannelComponent(pKindName, classGuid, instrument, channels);
    }
}

IQVInterfaceBase* CEmbeddedRemote::CreateChannelComponent(const char* pKindName, const QvUuid& classGuid,
                                                          uint32_t instrument, std::vector<IQVInterfaceBase*>& channels)
{
    IQVInterfaceBase* pChannel = CreateObject(classGuid, true);
    if (pChannel == nullptr) {
        QV_SYSTEM_ERROR("pChannel != NULL", nullptr, "Creating a channel component failed.", -3);
    }
    // Each list has its own use: the per-kind list for deletion, m_Channels for registration at
    // the manager, m_Components for the lifecycle steps. A channel missing from one would skip
    // that part.
    channels.push_back(pChannel);
    m_Channels.push_back(pChannel);
    m_Components.push_back(pChannel);

    const std::string name = std::string(pKindName) + ".Inst" + std::to_string(instrument);
    if (auto* pManagement = QvQueryInterface<IQVComponentManagement>(pChannel)) {
        pManagement->SetObjectName(name.c_str());
    }
    // Name and instrument are set here, before Start runs the first lifecycle step over the
    // component.
    if (auto* pClass = QvQueryInterface<IQVChannelClass>(pChannel)) {
        pClass->SetAssignedInstrument(instrument);
    }
    return pChannel;
}

// Needs one interface from the device manager and one from the channel. Each failure is reported,
// with -3 for a missing interface and 1 for a refused registration, and concerns this channel
// alone; Start's loop goes on to the next.
void CEmbeddedRemote::Register_Channel(IQVInterfaceBase* pComponent)
{
    auto* pScpiMultichannelAdministration = QvQueryInterface<IQVScpiMultichannelAdministration>(m_pScpiDeviceManager);
    if (pScpiMultichannelAdministration == nullptr) {
        QV_REPORT_ERROR("pScpiMultichannelAdministration != NULL", "Register_Channel", nullptr,
                        "Component doesn't provide IQVScpiMultichannelAdministration interface.", -3);
        return;
    }
    auto* pChannel = QvQueryInterface<IQVScpiChannel>(pComponent);
    if (pChannel == nullptr) {
        QV_REPORT_ERROR("pChannel != NULL", "Register_Channel", nullptr,
                        "Component doesn't provide IQVScpiChannel interface.", -3);
        return;
    }
    if (!pScpiMultichannelAdministration->RegisterExternalChannel(pChannel)) {
        QV_REPORT_ERROR("pScpiMultichannelAdministration->RegisterExternalChannel(pChannel)", "Register_Channel",
                        nullptr, "Registering channel at ScpiDeviceManager failed.", 1);
    }
}

// Stop calls this for every entry of m_Channels, including a channel whose registration was
// refused. Both objects must still exist, as they are queried again here.
void CEmbeddedRemote::Unregister_Channel(IQVInterfaceBase* pComponent)
{
    auto* pScpiMultichannelAdministration = QvQueryInterface<IQVScpiMultichannelAdministration>(m_pScpiDeviceManager);
    if (pScpiMultichannelAdministration == nullptr) {
        QV_REPORT_ERROR("pScpiMultichannelAdministration != NULL", "Unregister_Channel", nullptr,
                        "Component doesn't provide IQVScpiMultichannelAdministration interface.", -3);
        return;
    }
    auto* pChannel = QvQueryInterface<IQVScpiChannel>(pComponent);
    if (pChannel == nullptr) {
        QV_REPORT_ERROR("pChannel != NULL", "Unregister_Channel", nullptr,
                        "Component doesn't provide IQVScpiChannel interface.", -3);
        return;
    }
    pScpiMultichannelAdministration->UnregisterExternalChannel(pChannel);
}

namespace {

// Hands the value to the component's scalar property access; reports a missing interface or
// a refused value and goes on.
void SetProperty(IQVInterfaceBase* pComponent, int32_t dispid, const CQvVariant& vt, const std::string& refused)
{
    auto* pScalarPropertyAccess = QvQueryInterface<IQVScalarPropertyAccess>(pComponent);
    if (pScalarPropertyAccess == nullptr) {
        QV_REPORT_ERROR("pScalarPropertyAccess != NULL", "PutProperty", nullptr,
                        "Component doesn't provide IQVScalarPropertyAccess interface.", -3);
        return;
    }
    if (!pScalarPropertyAccess->SetScalarValue(dispid, vt)) {
        QV_REPORT_ERROR("pScalarPropertyAccess->SetScalarValue(dispid, vt)", "PutProperty", nullptr, refused.c_str(),
                        1);
    }
}

// The format must take an integer and then a string, in that order. Text beyond 511 characters is
// cut off, and snprintf still ends it with a null.
std::string Formatted(const char* format, int32_t dispid, const char* value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, static_cast<int>(dispid), value);
    return text;
}

}  // namespace

// The failure text is built before the value is handed over, so it is made on every call and used
// only when the value is refused.
void CEmbeddedRemote::PutProperty(IQVInterfaceBase* pComponent, int32_t dispid, const char* pValue)
{
    CQvVariant vt(pValue);
    SetProperty(pComponent, dispid, vt,
                Formatted("Setting string property with DISPID=%d to value \"%s\" failed", dispid, pValue));
    vt.Clear();
}

// Callers cast a uint32_t setting to int32_t, because uncast it would match this overload and the
// bool one equally well and not compile.
void CEmbeddedRemote::PutProperty(IQVInterfaceBase* pComponent, int32_t dispid, int32_t value)
{
    CQvVariant vt(value);
    SetProperty(pComponent, dispid, vt,
                Formatted("Setting integer property with DISPID=%d to value \"%s\" failed", dispid,
                          std::to_string(value).c_str()));
    vt.Clear();
}

// A comparison such as "connections >= 2" lands here without a cast, and the failure text shows
// the value as a word.
void CEmbeddedRemote::PutProperty(IQVInterfaceBase* pComponent, int32_t dispid, bool value)
{
    CQvVariant vt(value);
    SetProperty(
        pComponent, dispid, vt,
        Formatted("Setting boolean property with DISPID=%d to value \"%s\" failed", dispid, value ? "true" : "false"));
    vt.Clear();
}

// Deletes in the exact reverse of the creation order: kernels, socket channels, HiSLIP channels,
// device manager, and within a kind the highest instrument first. Every pointer is nulled or its
// list emptied, so no deleted object can be reached afterwards.
void CEmbeddedRemote::DeleteComponents()
{
    // These two lists only repeat pointers held by the members below, so they are emptied without
    // deleting anything; deleting through them as well would free the objects twice.
    m_Components.clear();
    m_Channels.clear();
    DeleteCreatedObject(m_pScpiKernel4882);
    m_pScpiKernel4882 = nullptr;
    DeleteCreatedObject(m_pScpiKernel1174);
    m_pScpiKernel1174 = nullptr;
    for (auto it = m_TcpSocketsChannels.rbegin(); it != m_TcpSocketsChannels.rend(); ++it) {
        DeleteCreatedObject(*it);
    }
    m_TcpSocketsChannels.clear();
    for (auto it = m_HiSlipChannels.rbegin(); it != m_HiSlipChannels.rend(); ++it) {
        DeleteCreatedObject(*it);
    }
    m_HiSlipChannels.clear();
    DeleteCreatedObject(m_pScpiDeviceManager);
    m_pScpiDeviceManager = nullptr;
}

}  // namespace QvOrvane
