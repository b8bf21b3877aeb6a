/*
 * Joins the parts of the SCPI device manager, many of them base classes, into one object that
 * callers reach through interface ids. Construction binds the properties to its fields;
 * initialization publishes the ids at the root and then creates the managers, and release undoes
 * this in reverse. Connecting and disconnecting switch tracing and event control on and off. The
 * remaining methods are thin bridges that turn the out-parameter calls of the bases into plain
 * return values or pass a call on to the managers. Settings shared between threads are read and
 * written under m_SettingsLock, the active managers under the manager-list lock.
 */
#include "QvQVScpiDeviceManager.h"

#include <vector>

#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvPerformanceDiagnose.h"
#include "QvPropertyMap.h"
#include "QvSystemError.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"

namespace QvOrvane {

namespace {

// The ids published at the root, in registration order.
constexpr int32_t kRootIds[] = {
    QvIID_IQVScpiInstrumentLocking,
    QvIID_IQVScpiMultichannelAdministration,
    QvIID_IQVScpiMultichannelFunctionality,
    QvIID_IQVScpiMultichannelStatusManagement,
    QvIID_IQVScpiParserLanguage,
    QvIID_IQVScpiRemoteControl,
    QvIID_IQVScpiTraceConfiguration,
    QvIID_IQVScpiTraceNotificationSink,
};

// One value of an enumeration property; a null name ends the table.
struct SPropertyEnumEntry {
    const char* m_pszName;
    int32_t m_nValue;
    const char* m_pszDescription;
};

// Value 1 has no entry, so the values are not row numbers: the second row stands for 2.
const SPropertyEnumEntry kVirtualInstrumentSet[] = {
    {"Single", 0, "there is only one parallel instrument eg inst0"},
    {"Boundary", 2, "the parallel instrument channel count is limited to a maximum"},
    {nullptr, 0, nullptr},
};

// How the property system learns the layout of a record property.
struct SPropertyRecordDescriptor {
    // Objects pass through here as void*, so create and delete must agree on the concrete type;
    // deleting through void* itself would run no destructor.
    const SPropertyMapEntry* m_pMap;
    void* (*m_pfnCreate)();
    void (*m_pfnDelete)(void*);
};

// Offsets count from the start of a CScpiManagerSettings, not from the device manager, so the
// table fits any instance of the record. The empty entry ends it.
const SPropertyMapEntry kScpiManagerSettingsMap[] = {
    {"ErrorQueueSize", 14, offsetof(CScpiManagerSettings, m_iErrorQueueSize), PropertyValueSize(VT_UI4), VT_UI4,
     nullptr, "size of scpi error queue"},
    {"DeviceDependentInfoSize", 15, offsetof(CScpiManagerSettings, m_iDeviceDependentInfoSize),
     PropertyValueSize(VT_UI4), VT_UI4, nullptr,
     "maximum length of a device dependent information within scpi error messages"},
    {},
};

const SPropertyRecordDescriptor kScpiManagerSettingsRecord = {
    kScpiManagerSettingsMap,
    [] { return static_cast<void*>(new CScpiManagerSettings()); },
    [](void* p) { delete static_cast<CScpiManagerSettings*>(p); },
};

constexpr const char kCommandsWorkGlobalDescription[] =
    "true: *rst resets all data of whole device, no distinction between base system and several "
    "instruments(default)<br>      SYSTem:PRESet presets all data of whole device, no distinction between base "
    "system and several instruments(default)<br>false: *rst resets only data of an instrument belonging to the "
    "controlling remote device. Base system can only be resetted by SYSTem:RESet. A global reset can only be done "
    "by SYSTem:RESet:ALL.<br>      SYSTem:PRESet resets only data of an instrument belonging to the controlling "
    "remote device. A global reset can only be done by SYSTem:PRESet:ALL.";

// Builds the status registers where the manager's status part can.
template <class TPart>
void CreateRegisters(TPart& part, const CScpiMultichannelStatusManagement::RegisterList& list)
{
    // Decided at compile time. For a part without a matching CreateRegister the body is discarded
    // and the list is ignored without a message; this works only because the function is a
    // template.
    if constexpr (requires(const StatusRegisterDataPtr& record) { part.CreateRegister(record); }) {
        for (const StatusRegisterDataPtr& record : list) {
            part.CreateRegister(record);
        }
    }
}

}  // namespace

// Asks the object for the id before it looks for the root, so an id can't be published that the
// object doesn't answer. A null object fails the same check. The pointer found serves only for
// this test; pObject itself is registered.
void QvRegisterInterface(int32_t id, IQVInterfaceBase* pObject)
{
    // The root keeps the object's IQVInterfaceBase; a lookup asks it for the id.
    void* pIfc = pObject != nullptr ? pObject->GetInterface(id) : nullptr;
    if (pIfc == nullptr) {
        QV_SYSTEM_ERROR("pIfc != NULL", nullptr,
                        "Given object has no interface with the specified QvUtilityLib::QvUuid.", -3);
    }
    IQVInterfaceRegistration* pIIfcReg = GetRootInterfaceRegistration();
    if (pIIfcReg == nullptr) {
        QV_SYSTEM_ERROR("pIIfcReg != NULL", nullptr, "Missing Root object.", -3);
    }
    pIIfcReg->RegisterInterface(id, pObject);
}

// A missing root is no error here, unlike in QvRegisterInterface, so this can still be called when
// the root is already gone.
void QvUnregisterInterface(int32_t id)
{
    if (IQVInterfaceRegistration* pIIfcReg = GetRootInterfaceRegistration()) {
        pIIfcReg->UnregisterInterface(id);
    }
}

// The inner cast picks the IQVInterfaceBase reached through the shell, the same one that
// OnInitializeOperation registers.
IQVInterfaceBase* CreateScpiDeviceManager()
{
    return static_cast<IQVInterfaceBase*>(static_cast<CScpiDeviceManagerShell*>(new CQVScpiDeviceManager()));
}

// Bases are built before members, so the three lists receive a reference to an object whose bases
// are complete but whose later members may not be.
CQVScpiDeviceManager::CQVScpiDeviceManager(std::chrono::nanoseconds idlePeriod)
    : CScpiTraceConfiguration(&m_SettingsLock),
      CScpiTraceNotificationSink(static_cast<CScpiTraceConfiguration*>(this)),
      CScpiInstrumentLocking(static_cast<IQVScpiTraceNotificationSink*>(this)),
      CManagerList(idlePeriod),
      m_ParserList(*this),
      m_CmdSetList(*this),
      m_ConnectionsList(*this)
{
    // Runs last because the properties refer to fields of this object by address.
    FillProperties();
}

CQVScpiDeviceManager::~CQVScpiDeviceManager()
{
    try {
        // No start may run in a half-destroyed object.
        AwaitStartRemoteEnd("QvOrvane::CQVScpiDeviceManager::~CQVScpiDeviceManager");
        // A stop after a fatal error reaches this object through the root.
        WaitForSystemErrorStops(kStartWaitMs);
        // Done in the destructor body because the lists and the bases, with the manager list among
        // them, are destroyed only after it ends.
        CScpiMultichannelAdministration::StopRemoteOperation();
    } catch (...) {
        // An exception that left a destructor would end the process, so it is reported instead.
        QV_REPORT_ERROR("false", "QvOrvane::CQVScpiDeviceManager::~CQVScpiDeviceManager", nullptr,
                        "exception occured during destructor", 1);
    }
}

// Binds each property to a field of this very object: offsets are taken relative to this, and the
// type and size given must match the field. The settings record appears as one VT_RECORD entry. A
// new scalar property needs a row before the empty end entry.
void CQVScpiDeviceManager::FillProperties()
{
    const SPropertyMapEntry map[] = {
        {kPropertyName_ObjectName, kPropertyId_ObjectName, PropertyOffset(this, &m_ObjectData.m_ObjectName),
         PropertyValueSize(VT_QVUTF8), VT_QVUTF8, nullptr, kPropertyDescription_ObjectName},
        {kPropertyName_ObjectGuid, kPropertyId_ObjectGuid, PropertyOffset(this, &m_ObjectData.m_ObjectGuid),
         PropertyValueSize(VT_CLSID), VT_CLSID, nullptr, kPropertyDescription_ObjectGuid},
        {kPropertyName_Comment, kPropertyId_Comment, PropertyOffset(this, &m_ObjectData.m_SecondText),
         PropertyValueSize(VT_QVUTF8), VT_QVUTF8, nullptr, kPropertyDescription_Comment},
        {"VirtualInstrumentSet", PropertyId_VirtualInstrumentSet, PropertyOffset(this, &m_iVirtualInstrumentSet),
         PropertyValueSize(VT_I4), VT_I4, kVirtualInstrumentSet, "defines the remote instrument set"},
        {"VirtualInstrumentBoundary", PropertyId_VirtualInstrumentBoundary,
         PropertyOffset(this, &m_iVirtualInstrumentBoundary), PropertyValueSize(VT_I4), VT_I4, nullptr,
         "remote virtual instrument boundary (1,2,3,...)"},
        {"MutlichannelMode", PropertyId_MutlichannelMode, PropertyOffset(this, &m_bMutlichannelMode),
         PropertyValueSize(VT_QVBOOL), VT_QVBOOL, nullptr,
         "use a separate ScpiManager per remote connection<br>must be true if virtual instruments are used"},
        {"MaxRemoteConnections", PropertyId_MaxRemoteConnections, PropertyOffset(this, &m_iMaxRemoteConnections),
         PropertyValueSize(VT_UI4), VT_UI4, nullptr,
         "maximal number of remote connections (not including GPIB and USB) in MultichannelMode"},
        {"EnableRemoteDiagnoseMode", PropertyId_EnableRemoteDiagnoseMode,
         PropertyOffset(this, &m_bEnableRemoteDiagnoseMode), PropertyValueSize(VT_QVBOOL), VT_QVBOOL, nullptr,
         "Enable this flag to activate scpi command debugging by default"},
        {"CommandsWorkGlobal", PropertyId_CommandsWorkGlobal, PropertyOffset(this, &m_bCommandsWorkGlobal),
         PropertyValueSize(VT_QVBOOL), VT_QVBOOL, nullptr, kCommandsWorkGlobalDescription},
        {"IsMainApplication", PropertyId_IsMainApplication, PropertyOffset(this, &m_bIsMainApplication),
         PropertyValueSize(VT_QVBOOL), VT_QVBOOL, nullptr,
         "Enable this flag if the application runs as a child process of the firmware"},
        {"ChildInstance", PropertyId_ChildInstance, PropertyOffset(this, &m_iChildInstance), PropertyValueSize(VT_I4),
         VT_I4, nullptr, "Instance of the child application process (set to 1,2,3,...)"},
        {"EnableIPv6", PropertyId_EnableIPv6, PropertyOffset(this, &m_bEnableIPv6), PropertyValueSize(VT_QVBOOL),
         VT_QVBOOL, nullptr, "Enable this flag to activate IPv6 within SCPI."},
        {"ScpiManager settings", PropertyId_ScpiManagerSettings, PropertyOffset(this, &m_ScpiManagerSettings),
         sizeof(CScpiManagerSettings), VT_RECORD, &kScpiManagerSettingsRecord, "Settings for ScpiManagers"},
        {},
    };
    FillPropertyReferencesFromPropertyMap(this, map);
    // The record's own fields, which the scalar access does not reach through the map.
    AddPropertyReference(VT_UI4, PropertyId_ErrorQueueSize, "ErrorQueueSize", &m_ScpiManagerSettings.m_iErrorQueueSize);
    // Both extra references point into m_ScpiManagerSettings itself, so a scalar write changes the
    // record directly and there is no second copy to keep in step.
    AddPropertyReference(VT_UI4, PropertyId_DeviceDependentInfoSize, "DeviceDependentInfoSize",
                         &m_ScpiManagerSettings.m_iDeviceDependentInfoSize);
}

// With several bases each interface lies at its own address, so every case casts before the type
// is lost in void*. The caller must cast the result back to exactly the interface of the id. Every
// id in kRootIds needs a case here, otherwise its registration fails.
void* CQVScpiDeviceManager::GetInterface(int32_t id)
{
    switch (id) {
    case QvIID_IQVInterfaceBase:
    case QvIID_IQVComponentManagement: return CScpiDeviceManagerShell::GetInterface(id);
    case QvIID_IQVScpiMultichannelAdministration: return static_cast<IQVScpiMultichannelAdministration*>(this);
    case QvIID_IQVScpiMultichannelFunctionality: return static_cast<IQVScpiMultichannelFunctionality*>(this);
    case QvIID_IQVScpiMultichannelStatusManagement: return static_cast<IQVScpiMultichannelStatusManagement*>(this);
    case QvIID_IQVScpiRemoteControl: return static_cast<IQVScpiRemoteControl*>(this);
    case QvIID_IQVScalarPropertyAccess: return static_cast<IQVScalarPropertyAccess*>(this);
    case QvIID_IQVFwManagementEventControl: return static_cast<IQVFwManagementEventControl*>(this);
    case QvIID_IQVScpiInstrumentLocking: return static_cast<IQVScpiInstrumentLocking*>(this);
    case QvIID_IQVScpiTraceConfiguration: return static_cast<IQVScpiTraceConfiguration*>(this);
    case QvIID_IQVScpiTraceNotificationSink:
        // The hub has no IQVInterfaceBase base; the id answers the hub itself.
        return static_cast<IQVScpiTraceNotificationSink*>(this);
    case QvIID_IQVScpiParserLanguage: return static_cast<IQVScpiParserLanguage*>(this);
    default: return nullptr;
    }
}

// The ids are published before the managers exist, so a manager can already find them at the root
// while it is being created.
void CQVScpiDeviceManager::OnInitializeOperation()
{
    CScpiDeviceManagerShell::OnInitializeOperation();
    for (const int32_t id : kRootIds) {
        QvRegisterInterface(id, static_cast<CScpiDeviceManagerShell*>(this));
    }
    CManagerList::InitializeManagers();
}

// Mirrors OnInitializeOperation: the managers go first, while the interfaces they may look up are
// still registered, then the ids in reverse order, and the shell last.
void CQVScpiDeviceManager::OnReleaseOperation()
{
    CManagerList::ReleaseManagers();
    for (auto it = std::rbegin(kRootIds); it != std::rend(kRootIds); ++it) {
        QvUnregisterInterface(*it);
    }
    CScpiDeviceManagerShell::OnReleaseOperation();
}

void CQVScpiDeviceManager::OnConnect()
{
    CBFwManagementEventControl::RegisterAtRoot();
    ConnectRemoteControl();
    // The property is looked at only when connecting. A later change doesn't switch tracing, since
    // ScalarPropValueChanged acts on EnableIPv6 alone.
    if (m_bEnableRemoteDiagnoseMode != 0) {
        GetDebugTraceSwitches().SetFlags(true, true, false, true);
        SetDebugTraceEnabled(true);
    }
    RemoveAllTraceSinks();
}

// Clears the trace switches whether or not the diagnose property had set them, so tracing turned
// on by other means ends here too.
void CQVScpiDeviceManager::OnDisconnect()
{
    RemoveAllTraceSinks();
    SetDebugTraceEnabled(false);
    GetDebugTraceSwitches().SetFlags(false, false, false, false);
    CBFwManagementEventControl::UnregisterAtRoot();
}

// The answer is a constant that doesn't depend on any state; a null pointer is ignored.
void CQVScpiDeviceManager::Hook33(int32_t* pValue)
{
    if (pValue != nullptr) {
        *pValue = 0x07000400;
    }
}

// For EnableIPv6 the result is that of applying the setting; a change of any other property is
// accepted with no further action. The old value is not used, so nothing is rolled back here.
bool CQVScpiDeviceManager::ScalarPropValueChanged(int32_t id, const CQvVariant& /*oldValue*/)
{
    if (id == PropertyId_EnableIPv6) {
        return ApplyIPv6Setting();
    }
    return true;
}

// Both fields are copied under one lock, so a caller can't get the role of one SetChildInstance
// call with the instance number of another.
void CQVScpiDeviceManager::GetChildInstance(SProcessRole& settings)
{
    CCritSectionLocker locker(&m_SettingsLock, true);
    settings.m_bIsMainApplication = m_bIsMainApplication != 0;
    settings.m_iChildInstance = m_iChildInstance;
}

void CQVScpiDeviceManager::SetChildInstance(const SProcessRole& settings)
{
    CCritSectionLocker locker(&m_SettingsLock, true);
    // The field is an integer because the property system accesses it as VT_QVBOOL, hence the
    // conversion to 1 or 0 here and the test against 0 when reading.
    m_bIsMainApplication = settings.m_bIsMainApplication ? 1 : 0;
    m_iChildInstance = settings.m_iChildInstance;
}

// Gives one manager the registers listed so far. The list is fetched into a local first, and the
// manager's status part is then filled from that.
void CQVScpiDeviceManager::ApplyRegisterList(CQVScpiManager& manager)
{
    RegisterList list;
    GetRegisterList(list);
    CreateRegisters(manager.GetStatusPart(), list);
}

// Holds the manager-list lock over the whole loop, so no manager can become active or idle between
// the snapshot and the last bit. GetActiveManagers may take the lock again because it is
// recursive. Managers take their own locks after this one, never before it. Idle managers don't
// get the bit.
void CQVScpiDeviceManager::SetConditionBitOfAllInstruments(const char* pName, uint32_t bit, bool bSet)
{
    CCritSectionLocker locker(&CManagerList::GetLock(), true);
    for (const auto& pManager : CManagerList::GetActiveManagers()) {
        pManager->GetStatusPart().SetConditionBit(pName, bit, bSet);
    }
}

// Asks on behalf of a channel, with a source type that isn't narrowed to one kind. No reference is
// taken here, so the caller must keep the channel alive during the call.
bool CQVScpiDeviceManager::IsLockedOut(uint32_t instrument, IQVScpiChannel* pSource)
{
    SQvLockSource source;
    source.m_pSource = static_cast<IQVInterfaceBase*>(pSource);
    source.m_iSourceType = QvLockSourceType_Any;
    // Starts as false, so the answer is "not locked out" if the call leaves it unwritten.
    bool bLockedOut = false;
    CScpiInstrumentLocking::IsLockedOut(instrument, source, &bLockedOut);
    return bLockedOut;
}

// Without a language handler the end of the message passes unnoticed.
void CQVScpiDeviceManager::NotifyLanguageMessageEnd(uint32_t remotePath, uint32_t instrument)
{
    if (IQVScpiLanguageHandler* pHandler = CScpiParserLanguage::GetLanguageHandler()) {
        pHandler->MessageEnd(remotePath, instrument);
    }
}

// Returns by value, so the result doesn't depend on the local buffer handed to the base.
std::string CQVScpiDeviceManager::GetSortedOptions()
{
    std::string text;
    return CScpiMultichannelFunctionality::GetSortedOptions(text);
}

// The token stays 0 if the base call doesn't fill it in.
uint64_t CQVScpiDeviceManager::AddGlobalOperation()
{
    uint64_t token = 0;
    CScpiMultichannelFunctionality::AddGlobalOperation(&token);
    return token;
}

}  // namespace QvOrvane
