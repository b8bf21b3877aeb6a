/*
 * Supplies remote connections with SCPI managers and keeps these under m_Lock: m_AllManagers holds
 * the live ones, m_ActiveManagers those in use by remote path, m_IdleManagers the free ones by the
 * time they became idle. In multichannel mode AssignManager takes an idle manager or allocates
 * one, and RemoveManager returns it; in single mode all connections share one manager. When too
 * many are idle, a clean-up thread waits out the idle period and destroys the surplus. Parsers and
 * command sets are broadcast to the existing managers and given to new ones on allocation.
 */
#include "QvManagerList.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "Platform/QvDebugOutput.h"
#include "QvPerformanceDiagnose.h"
#include "QvQVScpiDeviceManager.h"
#include "QvSystemError.h"
#include "QvThreadPool.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"

namespace QvOrvane {

namespace {

// Stands for no instrument and for no remote path; as a filter in GetActiveManagersOfInstrument it
// selects every active manager.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr char kCleanupThread[] = "YKT_SDM_Cleanup";

// What the observers are given of a manager: its input-thread part, kept
// alive by the whole manager.
ScpiManagerPtr ObservedPart(const std::shared_ptr<CQVScpiManager>& pManager)
{
    return ScpiManagerPtr(pManager, &pManager->GetInputThreadPart());
}
constexpr int32_t kIdlePriority = -15;

// Set until the first assignment of the process sets the power-on bit.
std::atomic<bool> g_bPowerOnPending{true};

void TraceLine(const char* text, uint32_t remotePath)
{
    if (IsDebugTraceEnabled()) {
        QvPlatform::OutputDebugLine(std::string("[Orvane] ") + text + std::to_string(remotePath) + "\n");
    }
}

std::string DetailedName(IQVScpiChannel* pChannel)
{
    if (pChannel == nullptr) {
        return {};
    }
    SConnectionInfo info;
    pChannel->GetConnectionInfo(info);
    return info.m_sInterface;
}

}  // namespace

CManagerList::CIdleManagersCleanup::CIdleManagersCleanup(CManagerList& list, std::shared_ptr<SCleanupState> pState)
    : m_List(list), m_pState(std::move(pState))
{
    m_bWantsFinishedEvent = false;
}

// m_Finished is set last, also when RunCleanup throws, because waiters take it to mean that this
// thread no longer uses the list. The shared state keeps the event alive even if the list is
// destroyed as soon as the wait ends.
void CManagerList::CIdleManagersCleanup::Run()
{
    try {
        m_List.RunCleanup(*m_pState);
    } catch (...) {
        m_pState->m_Finished.Set();
        throw;
    }
    m_pState->m_Finished.Set();
}

void CManagerList::CIdleManagersCleanup::Abort()
{
    m_pState->m_Abort.Set();
}

CManagerList::CManagerList(std::chrono::nanoseconds idlePeriod) : m_IdlePeriod(idlePeriod) {}

CManagerList::~CManagerList()
{
    // A clean-up still running refers to this list.
    m_pCleanupState->m_Abort.Set();
    m_pCleanupState->m_Finished.Wait(kCleanupStopWaitMs);
}

CQVScpiDeviceManager& CManagerList::DeviceManager()
{
    // The cast holds only while this list is the base part of a live device manager, so the
    // constructor and destructor must not use it.
    return static_cast<CQVScpiDeviceManager&>(*this);
}

bool CManagerList::IsMultichannel()
{
    return DeviceManager().IsMultichannelMode();
}

int64_t CManagerList::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Freed paths are used before the counter moves on: with 0 to 3 handed out and 1 freed, the next
// two calls give 1 and 4.
uint32_t CManagerList::TakeRemotePath()
{
    if (!m_FreedRemotePaths.empty()) {
        const uint32_t path = *m_FreedRemotePaths.begin();
        m_FreedRemotePaths.erase(m_FreedRemotePaths.begin());
        return path;
    }
    return m_iNextRemotePath++;
}

// The caller holds m_Lock from start to end, so no registration can fall between the replay of
// sets and parsers and the entry in m_AllManagers and so miss this manager. The input thread
// starts after the tables and the instrument are set; without remote operation,
// StartAllInputThreads starts it later.
CManagerList::ManagerPtr CManagerList::AllocateManager(uint32_t instrument)
{
    CQVScpiDeviceManager& dm = DeviceManager();
    const uint32_t remotePath = TakeRemotePath();
    TraceLine("Allocating new ScpiManager. RemotePath = ", remotePath);
    auto pManager = std::make_shared<CQVScpiManager>(static_cast<CScpiManagerOwner*>(&dm), dm.GetErrorQueueSize(),
                                                     dm.GetDeviceDependentInfoSize());
    pManager->GetDevicePart().SetRemotePath(remotePath);
    dm.ApplyRegisterList(*pManager);
    for (const SCmdSet& set : m_CmdSets) {
        if (!pManager->GetInputThreadPart().AddCmdSet(set)) {
            QV_SYSTEM_ERROR("(*it)->AddCmdSet(cmdSet)", nullptr, "Fatal error registering parser table", -1);
        }
    }
    dm.GetParserList().RegisterClonesForNewManager(*pManager);
    pManager->GetDevicePart().SetInstrument(instrument);
    if (dm.IsRemoteOperationStarted()) {
        pManager->GetInputThreadPart().StartInputThread();
    }
    m_AllManagers.insert(pManager);
    dm.GetObserverList().Signal_ManagerCreated(remotePath, ObservedPart(pManager));
    TraceLine("Allocated new ScpiManager. RemotePath = ", remotePath);
    return pManager;
}

// The caller has already taken the manager out of the containers. Observers are told while the
// remote path is still readable, and the input thread is stopped before the parsers it uses are
// handed back.
void CManagerList::DestroyManager(const ManagerPtr& pManager)
{
    const uint32_t remotePath = pManager->GetDevicePart().GetRemotePath();
    TraceLine("Destroying ScpiManager. RemotePath = ", remotePath);
    DeviceManager().GetObserverList().Signal_ManagerDestroyed(remotePath, ObservedPart(pManager));
    pManager->GetInputThreadPart().StopInputThread();
    pManager->GetDevicePart().SetRemotePath(kNone);
    std::vector<IQVScpiParser*> parsers;
    for (const CParserPtr& entry : pManager->GetParserList().GetParsers()) {
        parsers.push_back(entry->GetParser());
    }
    DeviceManager().GetParserList().ReleaseClones(parsers);
    pManager->GetParserList().Clear();
    pManager->DetachOwner();
    TraceLine("Destroyed ScpiManager. RemotePath = ", remotePath);
}

// Multichannel mode starts with as many idle managers as the boundary value, say 4; zero or a
// negative value gives none, and AssignManager then allocates on demand. Single mode makes one
// manager for instrument 0, which is active from the start.
void CManagerList::InitializeManagers()
{
    CCritSectionLocker locker(&m_Lock, true);
    if (IsMultichannel()) {
        const int32_t boundary = DeviceManager().GetVirtualInstrumentBoundaryValue();
        m_iIdleLimit = boundary > 0 ? static_cast<uint64_t>(boundary) : 0;
        const int64_t stamp = Now();
        while (m_AllManagers.size() < m_iIdleLimit) {
            m_IdleManagers.emplace(stamp, AllocateManager(kNone));
        }
    } else {
        m_iIdleLimit = 1;
        ManagerPtr pManager = AllocateManager(0);
        m_ActiveManagers.emplace(pManager->GetDevicePart().GetRemotePath(), pManager);
        CQVScpiManager::RegisterInterfacesAtRoot(*pManager);
    }
}

void CManagerList::ReleaseManagers()
{
    CCritSectionLocker locker(&m_Lock, true);
    if (!IsMultichannel()) {
        CQVScpiManager::UnregisterInterfacesAtRoot();
    }
    const bool cleanupRunning = m_bCleanupRunning;
    if (cleanupRunning) {
        m_pCleanupState->m_Abort.Set();
    }
    m_IdleManagers.clear();
    m_ActiveManagers.clear();
    // With the containers emptied under the lock, a clean-up thread that wakes up finds no
    // surplus, and these managers are destroyed here alone.
    const std::set<ManagerPtr, SByAddress> all = std::move(m_AllManagers);
    m_AllManagers.clear();
    m_FreedRemotePaths.clear();
    m_iNextRemotePath = 0;
    // The clean-up thread needs m_Lock to leave RunCleanup, so a wait with the lock held would run
    // into its timeout.
    locker.Unlock();
    if (cleanupRunning && m_pCleanupState->m_Finished.Wait(kCleanupStopWaitMs) != CQvEvent::WaitResult_Signaled) {
        QV_REPORT_ERROR("m_Finished.Wait()", "QvOrvane::CManagerList::ReleaseManagers", nullptr,
                        "Idle-manager clean-up did not end.", 1);
    }
    locker.Lock();
    for (const ManagerPtr& pManager : all) {
        DestroyManager(pManager);
    }
}

// Returns false in one case: single mode without a manager set up. On success info carries the
// manager's remote path, which in single mode is the same for all connections.
bool CManagerList::AssignManager(IQVScpiChannel* pChannel, SConnectionInfo& info)
{
    CCritSectionLocker locker(&m_Lock, true);
    ManagerPtr pManager;
    const bool multichannel = IsMultichannel();
    if (!multichannel) {
        if (m_ActiveManagers.empty()) {
            return false;
        }
        pManager = m_ActiveManagers.begin()->second;
    } else {
        // The connections list has applied the limit of counted connections:
        // a closed connection's manager may still be active here until its
        // input thread has reset it.
        if (!m_IdleManagers.empty()) {
            pManager = m_IdleManagers.begin()->second;
            m_IdleManagers.erase(m_IdleManagers.begin());
            pManager->GetDevicePart().SetInstrument(info.m_iAssignedInstrument);
        } else {
            pManager = AllocateManager(info.m_iAssignedInstrument);
        }
        m_ActiveManagers.emplace(pManager->GetDevicePart().GetRemotePath(), pManager);
    }
    const uint32_t remotePath = pManager->GetDevicePart().GetRemotePath();
    info.m_iRemotePath = remotePath;
    pManager->GetChannelPart().AddConnection(pChannel);
    // The exchange tests and clears in one step, so just one assignment sets bit 7, the power-on
    // bit of the IEEE 488.2 event status register, until RearmPowerOnBit is called.
    if (g_bPowerOnPending.exchange(false)) {
        pManager->GetStatusPart().SetConditionBit("ESR", 7, true);
    }
    if (multichannel) {
        locker.Unlock();
        DeviceManager().GetObserverList().Signal_ManagerActivated(remotePath, info.m_iAssignedInstrument,
                                                                  ObservedPart(pManager));
    }
    return true;
}

// Turns an active manager idle again; in single mode or with remote operation stopped it does
// nothing. Observers are told first, while the instrument number is still set, and without the
// lock.
void CManagerList::RemoveManager(const ManagerPtr& pManager)
{
    if (pManager == nullptr || !DeviceManager().IsRemoteOperationStarted() || !IsMultichannel()) {
        return;
    }
    const uint32_t remotePath = pManager->GetDevicePart().GetRemotePath();
    DeviceManager().GetObserverList().Signal_ManagerDeactivated(remotePath, pManager->GetDevicePart().GetInstrument(),
                                                                ObservedPart(pManager));
    {
        CCritSectionLocker locker(&m_Lock, true);
        // A stop of remote operation may have taken the manager back meanwhile.
        if (!DeviceManager().IsRemoteOperationStarted()) {
            return;
        }
        pManager->GetDevicePart().SetInstrument(kNone);
        const auto it = m_ActiveManagers.find(remotePath);
        if (it == m_ActiveManagers.end() || it->second != pManager) {
            QV_SYSTEM_ERROR("it != m_ActiveManagers.end()", nullptr,
                            "Trying to remove a ScpiManager which is not active", -1);
        }
        m_ActiveManagers.erase(it);
        m_IdleManagers.emplace(Now(), pManager);
        // With a limit of 4, the fifth idle manager starts the clean-up unless one is running.
        if (m_IdleManagers.size() > m_iIdleLimit && !m_bCleanupRunning) {
            StartCleanupLocked();
        }
    }
    TraceRemotePathInfo();
}

// The caller holds m_Lock. Both events are reset before the thread exists: an old abort would end
// the new run at its first wait, and an old finish would let WaitForIdleCleanup return too early.
void CManagerList::StartCleanupLocked()
{
    m_pCleanupState->m_Abort.Reset();
    m_pCleanupState->m_Finished.Reset();
    m_bCleanupRunning = true;
    try {
        CComponentShellThreadPool::AllocateAndStartThread(
            kCleanupThread, new CIdleManagersCleanup(*this, m_pCleanupState), this, true, kIdlePriority);
    } catch (...) {
        // No thread will report the end of this run, so it is done here; otherwise no later
        // surplus could start a clean-up.
        m_bCleanupRunning = false;
        m_pCleanupState->m_Finished.Set();
        throw;
    }
}

// Ends when there is no surplus, on an abort during the wait, or after one round of destruction.
// Only the longest idle manager's age is tested; once it is due, the whole surplus goes. With a
// limit of 2 and five idle, three go.
void CManagerList::RunCleanup(SCleanupState& state)
{
    CCritSectionLocker locker(&m_Lock, true);
    for (;;) {
        if (m_IdleManagers.size() <= m_iIdleLimit) {
            break;
        }
        const int64_t age = Now() - m_IdleManagers.begin()->first;
        if (age < m_IdlePeriod.count()) {
            // Nanoseconds become milliseconds: a period of 10 s and an age of 4 s give a wait of
            // 6000 ms. A rest below 1 ms gives 0, and the loop repeats until the age is reached.
            const int64_t waitMs = (m_IdlePeriod.count() - age) / 1000000;
            // Assignments may take idle managers during the wait, so the loop afterwards starts
            // over with a fresh count and age.
            locker.Unlock();
            const uint32_t result = state.m_Abort.Wait(static_cast<uint32_t>(std::max<int64_t>(waitMs, 0)));
            locker.Lock();
            if (result == CQvEvent::WaitResult_Signaled) {
                break;
            }
            continue;
        }
        std::vector<ManagerPtr> collected;
        while (m_IdleManagers.size() > m_iIdleLimit) {
            ManagerPtr pManager = m_IdleManagers.begin()->second;
            m_IdleManagers.erase(m_IdleManagers.begin());
            m_AllManagers.erase(pManager);
            collected.push_back(std::move(pManager));
        }
        std::vector<uint32_t> paths;
        for (const ManagerPtr& pManager : collected) {
            // Read now, because DestroyManager sets the remote path to 0xFFFFFFFF.
            paths.push_back(pManager->GetDevicePart().GetRemotePath());
        }
        locker.Unlock();
        TraceRemotePathInfo();
        for (const ManagerPtr& pManager : collected) {
            DestroyManager(pManager);
        }
        locker.Lock();
        // Freed only after the destruction, so that no new manager gets a path while the observers
        // still know the old manager under it.
        m_FreedRemotePaths.insert(paths.begin(), paths.end());
        break;
    }
    m_bCleanupRunning = false;
}

bool CManagerList::WaitForIdleCleanup(uint32_t timeoutMs)
{
    return m_pCleanupState->m_Finished.Wait(timeoutMs) == CQvEvent::WaitResult_Signaled;
}

void CManagerList::RearmPowerOnBit()
{
    g_bPowerOnPending = true;
}

void CManagerList::StartAllInputThreads()
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const ManagerPtr& pManager : m_AllManagers) {
        pManager->GetInputThreadPart().StartInputThread();
    }
}

// In multichannel mode the active managers then fill the idle map up to its limit and the rest are
// destroyed. With a limit of 4, two idle and five active, two become idle and three are destroyed.
void CManagerList::StopAllInputThreads()
{
    // The input threads end without the lock: one of them may wait for it.
    for (const ManagerPtr& pManager : GetAllManagers()) {
        pManager->GetInputThreadPart().StopInputThread();
    }
    CCritSectionLocker locker(&m_Lock, true);
    if (!IsMultichannel()) {
        return;
    }
    const int64_t stamp = Now();
    std::vector<ManagerPtr> surplus;
    for (auto& [path, pManager] : m_ActiveManagers) {
        pManager->GetDevicePart().SetInstrument(kNone);
        if (m_IdleManagers.size() < m_iIdleLimit) {
            m_IdleManagers.emplace(stamp, pManager);
        } else {
            m_AllManagers.erase(pManager);
            m_FreedRemotePaths.insert(path);
            surplus.push_back(pManager);
        }
    }
    m_ActiveManagers.clear();
    for (const ManagerPtr& pManager : surplus) {
        DestroyManager(pManager);
    }
}

// Gives the instances to the managers in the order of the set. The numbers agree because
// CDMParserList::AddNewParser holds this lock from counting the managers until this call returns.
void CManagerList::RegisterParserClones(const char* pName, int32_t type, bool bActive,
                                        const std::vector<IQVScpiParser*>& clones)
{
    CCritSectionLocker locker(&m_Lock, true);
    if (clones.size() != m_AllManagers.size()) {
        QV_SYSTEM_ERROR("ParserClones.size() == m_AllManagers.size()", nullptr,
                        "Number of parser clones doesn't match remote path count.", -1);
    }
    size_t index = 0;
    for (const ManagerPtr& pManager : m_AllManagers) {
        if (!pManager->GetParserManagementPart().RegisterExternalParser(pName, static_cast<uint32_t>(type),
                                                                        clones[index++])) {
            QV_SYSTEM_ERROR("(*it)->RegisterExternalParser(csName, eParserType, ParserClones[uCloneIndex++])", nullptr,
                            "Fatal error registering parser clones", -1);
        }
        if (type == static_cast<int32_t>(ParserType_Measurement) && bActive &&
            !pManager->GetParserManagementPart().ActivateMeasParser(pName)) {
            QV_SYSTEM_ERROR("(*it)->ActivateMeasParser(csName)", nullptr, "Fatal error registering parser clones", -1);
        }
    }
}

void CManagerList::UnregisterParserOfAllManagers(const char* pName)
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const ManagerPtr& pManager : m_AllManagers) {
        pManager->GetParserManagementPart().UnregisterExternalParser(pName);
    }
}

void CManagerList::AddCmdSetToAllManagers(const SCmdSet& set)
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const ManagerPtr& pManager : m_AllManagers) {
        if (!pManager->GetInputThreadPart().AddCmdSet(set)) {
            QV_SYSTEM_ERROR("(*it)->AddCmdSet(cmdSet)", nullptr, "Fatal error registering parser table", -1);
        }
    }
    m_CmdSets.push_back(set);
}

void CManagerList::RemoveCmdSetFromAllManagers(const char* pName)
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const ManagerPtr& pManager : m_AllManagers) {
        pManager->GetInputThreadPart().RemoveCmdSet(pName);
    }
    // The set must leave the replay list too, or the next allocated manager would get it again.
    const auto it = std::find_if(m_CmdSets.begin(), m_CmdSets.end(),
                                 [&](const SCmdSet& set) { return std::strcmp(set.sName.c_str(), pName) == 0; });
    if (it != m_CmdSets.end()) {
        m_CmdSets.erase(it);
    }
}

void CManagerList::ApplyParserLanguageToAllManagers()
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const ManagerPtr& pManager : m_AllManagers) {
        pManager->GetInputThreadPart().UpdateHpParserEntry();
    }
}

// The value 0xFFFFFFFF clears all active managers. Idle managers are not reached, and an
// instrument without an active manager changes nothing.
void CManagerList::DeviceClearInstrument(uint32_t instrument, bool bImmediate)
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const ManagerPtr& pManager : GetActiveManagersOfInstrument(instrument)) {
        pManager->GetDevicePart().DeviceClear(bImmediate);
    }
}

void CManagerList::TriggerInstrument(uint32_t instrument, bool bImmediate)
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const ManagerPtr& pManager : GetActiveManagersOfInstrument(instrument)) {
        pManager->GetDevicePart().Trigger(bImmediate);
    }
}

void CManagerList::AddErrorToInstrument(uint32_t instrument, int16_t code, const char* pText, bool bNotify)
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const ManagerPtr& pManager : GetActiveManagersOfInstrument(instrument)) {
        if (bNotify) {
            pManager->GetErrorPart().AddError(code, pText);
        } else {
            pManager->GetErrorPart().AddErrorNoNotify(code, pText);
        }
    }
}

void CManagerList::AddCriticalSystemError()
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const auto& entry : m_ActiveManagers) {
        entry.second->GetErrorPart().AddError(-310, "Critical system error");
    }
}

size_t CManagerList::GetManagerCount()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_AllManagers.size();
}

size_t CManagerList::GetIdleManagerCount()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_IdleManagers.size();
}

std::vector<CManagerList::ManagerPtr> CManagerList::GetActiveManagers()
{
    CCritSectionLocker locker(&m_Lock, true);
    std::vector<ManagerPtr> managers;
    for (const auto& entry : m_ActiveManagers) {
        managers.push_back(entry.second);
    }
    return managers;
}

// Includes the idle managers. The shared pointers keep them alive for a caller that works without
// the lock.
std::vector<CManagerList::ManagerPtr> CManagerList::GetAllManagers()
{
    CCritSectionLocker locker(&m_Lock, true);
    return {m_AllManagers.begin(), m_AllManagers.end()};
}

std::vector<CManagerList::ManagerPtr> CManagerList::GetActiveManagersOfInstrument(uint32_t instrument)
{
    CCritSectionLocker locker(&m_Lock, true);
    std::vector<ManagerPtr> managers;
    for (const auto& entry : m_ActiveManagers) {
        if (instrument == kNone || entry.second->GetDevicePart().GetInstrument() == instrument) {
            managers.push_back(entry.second);
        }
    }
    return managers;
}

// An idle manager is not found, although it keeps its remote path.
CManagerList::ManagerPtr CManagerList::FindActiveManager(uint32_t remotePath)
{
    CCritSectionLocker locker(&m_Lock, true);
    const auto it = m_ActiveManagers.find(remotePath);
    return it != m_ActiveManagers.end() ? it->second : ManagerPtr();
}

uint32_t CManagerList::GetAssignedInstrument(uint32_t remotePath)
{
    // Under the lock: an assignment or removal may change the map meanwhile.
    const ManagerPtr pManager = FindActiveManager(remotePath);
    return pManager != nullptr ? pManager->GetDevicePart().GetInstrument() : kNone;
}

// The active managers and the idle count are taken in one hold of the lock, so they belong to the
// same moment. The text is built without it, as that calls into the channels.
void CManagerList::TraceRemotePathInfo()
{
    if (!IsDebugTraceEnabled() || !CPerformanceDiagnose::IsRpcEnabled()) {
        return;
    }
    std::vector<ManagerPtr> active;
    size_t idle = 0;
    {
        CCritSectionLocker locker(&m_Lock, true);
        active = GetActiveManagers();
        idle = m_IdleManagers.size();
    }
    static std::mutex traceLock;
    // Held until the output is done, so blocks from different threads come out one after another.
    std::lock_guard<std::mutex> guard(traceLock);
    std::string text = "[Orvane] RemotePathInfo:\n";
    for (const ManagerPtr& pManager : active) {
        text += "[Orvane] RemotePath = " + std::to_string(pManager->GetDevicePart().GetRemotePath()) +
                ", current channel = " + DetailedName(pManager->GetTurn().ChannelRef().Get()) + ", all connections = ";
        std::vector<CInterfacePtr<IQVScpiChannel>> connections;
        pManager->GetChannelPart().GetConnections(connections);
        for (const auto& channel : connections) {
            text += DetailedName(channel.Get()) + ", ";
        }
        text.erase(text.size() - 2);
        text += "\n";
    }
    text += "[Orvane] Idle ScpiManagers: " + std::to_string(idle) + "\n";
    QvPlatform::OutputDebugLine(text);
}

}  // namespace QvOrvane
