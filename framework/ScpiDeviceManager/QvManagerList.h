#pragma once
// CManagerList: the device manager's part that owns the SCPI managers. It
// hands out remote paths (smallest freed number first), keeps the active
// managers by remote path and the idle ones by the time they went idle,
// creates and destroys managers, and broadcasts to every manager what all of
// them must have: command sets and parser clones.
//
// Single mode ("MutlichannelMode" false): one manager, remote path 0, serves
// every connection. Multichannel mode: one manager per connection, taken from
// the idle pool or allocated; a closed connection's manager goes idle, and
// the idle managers beyond "VirtualInstrumentBoundary" are destroyed by the
// pool thread "YKT_SDM_Cleanup" once the oldest has been idle for the idle
// period (a constructor parameter, 5 minutes by default; steady clock).
//
// Threading: safe from any thread. m_Lock, the manager-list lock, guards every
// field and is recursive. Order: administration lock and parser-language lock,
// then m_Lock, then any lock of a manager. ManagerActivated and
// ManagerDeactivated are signalled without m_Lock; input threads are stopped
// without it (an input thread may be waiting for it in RemoveManager), and
// the clean-up thread destroys its managers without it. A stop waits for the
// clean-up thread for at most kCleanupStopWaitMs.

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvObjectData.h"
#include "QvScpiCmdSet.h"
#include "QvThread.h"

namespace QvOrvane {

class CQVScpiDeviceManager;
class CQVScpiManager;
class IQVScpiChannel;
class IQVScpiParser;
struct SConnectionInfo;

class CManagerList : public CObjectDataReference {
public:
    using ManagerPtr = std::shared_ptr<CQVScpiManager>;
    static constexpr std::chrono::nanoseconds kDefaultIdlePeriod = std::chrono::minutes(5);
    static constexpr uint32_t kCleanupStopWaitMs = 30000;

    explicit CManagerList(std::chrono::nanoseconds idlePeriod = kDefaultIdlePeriod);
    ~CManagerList() override;
    CManagerList(const CManagerList&) = delete;
    CManagerList& operator=(const CManagerList&) = delete;

    CCritSection& GetLock() { return m_Lock; }

    // Lifecycle: the first manager (single mode) or the idle pool; all destroyed.
    void InitializeManagers();
    void ReleaseManagers();

    // Gives the connection a manager and fills in info.m_iRemotePath; false
    // when refused (single mode without its manager). The connections list
    // has applied the limit of counted connections before.
    bool AssignManager(IQVScpiChannel* pChannel, SConnectionInfo& info);
    // The manager of a closed connection goes idle (multichannel mode while
    // remote operation runs; otherwise nothing happens).
    void RemoveManager(const ManagerPtr& pManager);

    void StartAllInputThreads();
    // Stops every input thread; in multichannel mode the active managers go
    // idle up to the idle limit, the others are destroyed.
    void StopAllInputThreads();

    // Broadcasts, in the order of all managers.
    void RegisterParserClones(const char* pName, int32_t type, bool bActive, const std::vector<IQVScpiParser*>& clones);
    void UnregisterParserOfAllManagers(const char* pName);
    void AddCmdSetToAllManagers(const SCmdSet& set);
    void RemoveCmdSetFromAllManagers(const char* pName);
    void ApplyParserLanguageToAllManagers();

    // Over the active managers of the sub-instrument (0xFFFFFFFF: all).
    void DeviceClearInstrument(uint32_t instrument, bool bImmediate);
    void TriggerInstrument(uint32_t instrument, bool bImmediate);
    void AddErrorToInstrument(uint32_t instrument, int16_t code, const char* pText, bool bNotify);
    // -310 "Critical system error" in every active manager.
    void AddCriticalSystemError();

    size_t GetManagerCount();
    size_t GetIdleManagerCount();
    // In remote-path order.
    std::vector<ManagerPtr> GetActiveManagers();
    // In the order of all managers (by address).
    std::vector<ManagerPtr> GetAllManagers();
    std::vector<ManagerPtr> GetActiveManagersOfInstrument(uint32_t instrument);
    ManagerPtr FindActiveManager(uint32_t remotePath);
    // 0xFFFFFFFF when the remote path has no active manager.
    uint32_t GetAssignedInstrument(uint32_t remotePath);

    // "[Orvane] RemotePathInfo:" lines while the debug trace and its RPC flag are on.
    void TraceRemotePathInfo();

    // True once no clean-up runs (at once when none was started); false after the time-out.
    bool WaitForIdleCleanup(uint32_t timeoutMs);
    // The next assignment sets the power-on bit again, as the first one of a
    // process does (for tests that share one process).
    static void RearmPowerOnBit();

private:
    // Shared by the manager list and a running clean-up.
    struct SCleanupState {
        CQvEvent m_Abort{true, true};       // automatic reset, initially reset
        CQvEvent m_Finished{false, false};  // manual reset, set while no clean-up runs
    };

    // Run on "YKT_SDM_Cleanup"; owned by the pool.
    class CIdleManagersCleanup : public CThreadRunObject {
    public:
        CIdleManagersCleanup(CManagerList& list, std::shared_ptr<SCleanupState> pState);
        void Run() override;
        void Abort() override;

    private:
        CManagerList& m_List;
        std::shared_ptr<SCleanupState> m_pState;
    };

    struct SByAddress {
        bool operator()(const ManagerPtr& a, const ManagerPtr& b) const { return a.get() < b.get(); }
    };

    CQVScpiDeviceManager& DeviceManager();
    bool IsMultichannel();
    void DestroyManager(const ManagerPtr& pManager);
    // All below need m_Lock.
    ManagerPtr AllocateManager(uint32_t instrument) QV_REQUIRES(m_Lock);
    uint32_t TakeRemotePath() QV_REQUIRES(m_Lock);
    void StartCleanupLocked() QV_REQUIRES(m_Lock);
    void RunCleanup(SCleanupState& state);
    static int64_t Now();

    const std::chrono::nanoseconds m_IdlePeriod;
    CCritSection m_Lock;
    uint32_t m_iNextRemotePath = 0;
    std::set<uint32_t> m_FreedRemotePaths;
    std::map<uint32_t, ManagerPtr> m_ActiveManagers;
    std::multimap<int64_t, ManagerPtr> m_IdleManagers;  // oldest first
    std::set<ManagerPtr, SByAddress> m_AllManagers;
    uint64_t m_iIdleLimit = 1;
    std::list<SCmdSet> m_CmdSets;
    bool m_bCleanupRunning = false;
    std::shared_ptr<SCleanupState> m_pCleanupState = std::make_shared<SCleanupState>();
};

}  // namespace QvOrvane
