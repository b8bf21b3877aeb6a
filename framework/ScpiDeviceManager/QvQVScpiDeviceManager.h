#pragma once
// CQVScpiDeviceManager: the framework component "ScpiDeviceManager", one per
// process, that holds what the SCPI connections share: the pool of SCPI
// managers, the parsers and command sets every manager receives, the
// device-wide status records, the remote/local state, the instrument locks,
// the trace switches, the parser-language settings, the registered channels,
// the connections and the event observers. It is the owner (CScpiManagerOwner)
// of every SCPI manager it makes.
//
// Lifecycle: the host creates it (CreateScpiDeviceManager), sets its
// properties, drives it through the component lifecycle and starts remote
// operation through its event control. InitializeOperation publishes -914,
// -918, -920, -922, -926, -928, -934 and -937 at the root and sets up the
// managers; ReleaseOperation destroys the managers and withdraws the ids.
// The scalar properties (-901), the event control (-326) and the component
// interfaces are reachable only through the object.
//
// Threading: see each base's and member's header. The property fields are
// plain fields, written by the host before the lifecycle starts (and
// "EnableIPv6", "IsMainApplication", "ChildInstance" under the settings lock).
// Lock order: administration lock and parser-language lock, then the
// manager-list lock, then a manager's locks; instrument-locking and
// remote-control locks before the settings (trace) lock, the observer list's
// and the connections list's locks.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "QvBScalarPropertyAccess.h"
#include "QvChannelLayer.h"
#include "QvComponentShell.h"
#include "QvConnectionsList.h"
#include "QvCritSection.h"
#include "QvDMCmdSetList.h"
#include "QvDMParserList.h"
#include "QvFwManagementEventControl.h"
#include "QvManagerList.h"
#include "QvScpiInstrumentLocking.h"
#include "QvScpiMultichannelAdministration.h"
#include "QvScpiMultichannelFunctionality.h"
#include "QvScpiMultichannelStatusManagement.h"
#include "QvScpiParserLanguage.h"
#include "QvScpiRemoteControl.h"
#include "QvScpiTraceConfiguration.h"
#include "QvScpiTraceNotificationSink.h"
#include "ScpiDeviceManager/ScpiManager/QvObserverList.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiManagerOwner.h"

namespace QvOrvane {

// The settings handed to every SCPI manager when it is allocated.
struct CScpiManagerSettings {
    uint32_t m_iErrorQueueSize = 16;
    uint32_t m_iDeviceDependentInfoSize = 128;
};

// The device manager's settings lock, first so that the trace parts can be
// handed it while they are built.
struct SScpiDeviceManagerSettingsLock {
    CCritSection m_SettingsLock;
};

using CScpiDeviceManagerShell = CComponentShellBase<CEComponentManagement, &sCoClassData_ScpiDeviceManager>;

class CQVScpiDeviceManager : private SScpiDeviceManagerSettingsLock,
                             public CScpiDeviceManagerShell,
                             public CScpiMultichannelAdministration,
                             public CScpiMultichannelFunctionality,
                             public CScpiMultichannelStatusManagement,
                             public CScpiRemoteControl,
                             public CBScalarPropertyAccess,
                             public CFwManagementEventControl,
                             public CScpiTraceConfiguration,
                             public CScpiTraceNotificationSink,
                             public CScpiInstrumentLocking,
                             public CScpiParserLanguage,
                             public CManagerList,
                             public CScpiManagerOwner {
public:
    // Property dispatch ids.
    enum EPropertyId : int32_t {
        PropertyId_VirtualInstrumentSet = 4,
        PropertyId_VirtualInstrumentBoundary = 5,
        PropertyId_EnableRemoteDiagnoseMode = 6,
        PropertyId_CommandsWorkGlobal = 7,
        PropertyId_IsMainApplication = 8,
        PropertyId_ChildInstance = 9,
        PropertyId_EnableIPv6 = 10,
        PropertyId_MaxRemoteConnections = 11,
        PropertyId_MutlichannelMode = 12,
        PropertyId_ScpiManagerSettings = 13,
        PropertyId_ErrorQueueSize = 14,
        PropertyId_DeviceDependentInfoSize = 15,
    };
    // "VirtualInstrumentSet"
    enum EVirtualInstrumentSet : int32_t { VirtualInstrumentSet_Single = 0, VirtualInstrumentSet_Boundary = 2 };

    // Idle managers beyond the boundary are destroyed after idlePeriod.
    explicit CQVScpiDeviceManager(std::chrono::nanoseconds idlePeriod = CManagerList::kDefaultIdlePeriod);
    ~CQVScpiDeviceManager() override;

    // IQVInterfaceBase: not reference counted; the factory delete destroys it.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override { delete this; }

    // Members and parts.
    CManagerList& GetManagerList() { return *this; }
    CDMParserList& GetParserList() { return m_ParserList; }
    CDMCmdSetList& GetCmdSetList() { return m_CmdSetList; }
    CChannelLayer& GetChannelLayer() { return m_ChannelLayer; }
    CConnectionsList& GetConnectionsList() { return m_ConnectionsList; }
    CScpiInstrumentLocking& GetLockingPart() { return *this; }
    CScpiParserLanguage& GetParserLanguagePart() { return *this; }
    IQVScpiTraceNotificationSink& GetTraceHub() { return *this; }
    CCritSection& GetSettingsLock() { return m_SettingsLock; }

    // Property values.
    int32_t GetVirtualInstrumentBoundaryValue() const { return m_iVirtualInstrumentBoundary; }
    uint32_t GetMaxRemoteConnections() const { return m_iMaxRemoteConnections; }
    uint32_t GetErrorQueueSize() const { return m_ScpiManagerSettings.m_iErrorQueueSize; }
    uint32_t GetDeviceDependentInfoSize() const { return m_ScpiManagerSettings.m_iDeviceDependentInfoSize; }
    bool GetEnableIPv6() const { return m_bEnableIPv6 != 0; }
    void SetEnableIPv6(bool bOn) { m_bEnableIPv6 = bOn ? 1 : 0; }
    bool GetEnableRemoteDiagnoseMode() const { return m_bEnableRemoteDiagnoseMode != 0; }
    void GetChildInstance(SProcessRole& settings);
    void SetChildInstance(const SProcessRole& settings);

    // A new manager builds its status registers from the register list.
    void ApplyRegisterList(CQVScpiManager& manager);
    // The condition bit in every active manager.
    void SetConditionBitOfAllInstruments(const char* pName, uint32_t bit, bool bSet);

    // CScpiManagerOwner
    CObserverList& GetObserverList() override { return m_ObserverList; }
    bool IsMultichannelMode() override { return m_bMutlichannelMode != 0; }
    bool IsLockedOut(uint32_t instrument, IQVScpiChannel* pSource) override;
    using CScpiInstrumentLocking::IsLockedOut;
    bool IsScpi() override { return CScpiParserLanguage::IsScpi(); }
    bool GetSeparateReplies() override { return CScpiParserLanguage::GetSeparateReplies(); }
    bool IsQueryInterruptedDetectionActive() override
    {
        return CScpiParserLanguage::IsQueryInterruptedDetectionActive();
    }
    bool GetOptionL() override { return CScpiParserLanguage::GetOptionL(); }
    void NotifyLanguageMessageEnd(uint32_t remotePath, uint32_t instrument) override;
    bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text) override
    {
        return CScpiMultichannelAdministration::FindErrorText(code, queueCode, text);
    }
    std::string GetSortedOptions() override;
    using CScpiMultichannelFunctionality::GetSortedOptions;
    uint64_t AddGlobalOperation() override;
    using CScpiMultichannelFunctionality::AddGlobalOperation;
    void RemoveGlobalOperation(uint64_t token) override
    {
        CScpiMultichannelFunctionality::RemoveGlobalOperation(token);
    }
    void RemoveManager(const std::shared_ptr<CQVScpiManager>& pManager) override
    {
        CManagerList::RemoveManager(pManager);
    }

protected:
    // Component lifecycle.
    void OnInitializeOperation() override;
    void OnReleaseOperation() override;
    void OnConnect() override;
    void OnDisconnect() override;
    // The first event-control operation reports 0x07000400.
    void Hook33(int32_t* pValue) override;
    // "EnableIPv6" goes to the HiSLIP server and the channels.
    bool ScalarPropValueChanged(int32_t id, const CQvVariant& oldValue) override;
    // Parser-language changes reach the managers and the connections.
    void OnApplyParserLanguageToAllManagers() override { CManagerList::ApplyParserLanguageToAllManagers(); }
    void OnBroadcastChannelSettings() override { m_ConnectionsList.BroadcastChannelSettings(); }

private:
    void FillProperties();

    CDMParserList m_ParserList;
    CDMCmdSetList m_CmdSetList;
    CObserverList m_ObserverList;
    CChannelLayer m_ChannelLayer;
    CConnectionsList m_ConnectionsList;

    int32_t m_iVirtualInstrumentSet = VirtualInstrumentSet_Single;
    int32_t m_iVirtualInstrumentBoundary = 1;
    uint32_t m_iMaxRemoteConnections = 10;
    uint8_t m_bMutlichannelMode = 0;
    uint8_t m_bEnableRemoteDiagnoseMode = 0;
    uint8_t m_bCommandsWorkGlobal = 1;
    uint8_t m_bIsMainApplication = 1;
    uint8_t m_bEnableIPv6 = 0;
    CScpiManagerSettings m_ScpiManagerSettings;
    int32_t m_iChildInstance = 0;
};

// The factory function registered under CLSID_ScpiDeviceManager.
IQVInterfaceBase* CreateScpiDeviceManager();

// Registers the object (its IQVInterfaceBase, which lookups ask for the id)
// under the id at the root; an object without
// the interface or a missing root is fatal.
void QvRegisterInterface(int32_t id, IQVInterfaceBase* pObject);
// Withdraws the id; nothing without a root.
void QvUnregisterInterface(int32_t id);

}  // namespace QvOrvane
