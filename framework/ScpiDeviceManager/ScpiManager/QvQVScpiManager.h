#pragma once
// CQVScpiManager: the SCPI manager of one remote path, put together from its
// parts. It owns what a connection needs to have its program messages parsed
// and executed and its responses, errors and status kept. The device
// manager's manager list creates it (through std::make_shared: its lifetime
// follows the shared pointers of the manager list and of the running input
// thread, never interface reference counts; AddRef and Release do nothing).
//
// The parts reach the manager and its device manager through the manager's
// CScpiManagerPartsContext, given to each at construction (none of them
// knows this class); the input-thread part (CScpiManager) is also given the
// sibling parts it drives. The status part holds
// "PPE", "STB", "ESR", "STATus:OPERation" and "STATus:QUEStionable" from the
// start; its register waits end on the manager's device clear.
//
// GetInterface answers -10, -905/-20904, -909, -911, -913, -924, -927,
// -20913, -929, -933, -936 and -20906; not -904 (channels are separate
// objects) nor the channel service provider.
//
// Threading: every part guards its own state with its own lock (see each
// part's header); no operation here holds two of them at once. The device
// manager's manager-list lock comes before any lock of a manager. Parsing,
// execution and the connection-close reset run only on the input thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "QvDeviceClear.h"
#include "QvParserList.h"
#include "QvPriorityQueue.h"
#include "QvScpiChannelManagement.h"
#include "QvScpiChannelServiceProvider.h"
#include "QvScpiCommonCommands.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiErrorManagement.h"
#include "QvScpiInputBuffer.h"
#include "QvScpiManager.h"
#include "QvScpiManagerOwner.h"
#include "QvScpiManagerPartsContext.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiParserManagement.h"
#include "QvScpiStatusManagement.h"
#include "QvScpiSubsystemFormat.h"
#include "QvScpiTraceManagement.h"

namespace QvOrvane {

class CQVScpiManager : public std::enable_shared_from_this<CQVScpiManager>,
                       public CScpiChannelManagement,
                       public CScpiDeviceManagement,
                       public CScpiParserManagement,
                       public CScpiErrorManagement,
                       public CScpiStatusManagement,
                       public CScpiSubsystemFormat,
                       public CScpiTraceManagement,
                       public CScpiCommonCommands,
                       public CScpiInputBuffer,
                       public CScpiOutputBuffer,
                       public CScpiChannelServiceProvider,
                       public CParserList,
                       public CScpiManager {
public:
    // The sizes go to the error management part, which enforces its minimums.
    CQVScpiManager(CScpiManagerOwner* pOwner, uint32_t errorQueueSize, uint32_t deviceDependentInfoSize);
    ~CQVScpiManager() override;

    // IQVInterfaceBase
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override;

    // IQVScpiDeviceManagement
    ELockWaitMode GetLockWaitMode() override { return LockWaitMode(); }
    CQvEvent* GetLockRequestEvent() override { return CScpiManager::GetLockRequestEvent(); }
    uint64_t GetLockRequestTicket() override { return CScpiManager::GetLockRequestTicket(); }
    bool IsLockRequestExpired() override { return CScpiManager::IsLockRequestExpired(); }
    bool ParkLockRequest(uint64_t ticket, uint32_t timeoutMs) override
    {
        return CScpiManager::ParkLockRequest(ticket, timeoutMs);
    }
    void EndLockRequest() override { CScpiManager::EndLockRequest(); }

    // The eight interfaces at the root (single-manager mode); a null answer
    // or a missing root is fatal.
    static void RegisterInterfacesAtRoot(CQVScpiManager& manager);
    static void UnregisterInterfacesAtRoot();

    CScpiManagerOwner& GetOwner() { return *m_pOwner.load(); }
    // The owner, or null once the manager is being destroyed or its owner let it go.
    CScpiManagerOwner* FindOwner() { return m_pOwner.load(); }
    // The device manager drops the manager (its input thread stopped); the
    // manager may outlive it through shared pointers that others still hold.
    void DetachOwner() { m_pOwner = nullptr; }
    CPriorityQueue& GetPriorityQueue() { return m_PriorityQueue; }
    CDeviceClear& GetDeviceClearMachine() { return m_DeviceClear; }
    CTrigger& GetTriggerMachine() { return m_Trigger; }
    CScpiErrorManagement& GetErrorPart() { return *this; }
    CScpiStatusManagement& GetStatusPart() { return *this; }
    CScpiCommonCommands& GetMacroPart() { return *this; }
    CScpiTraceManagement& GetTracePart() { return *this; }
    CScpiSubsystemFormat& GetFormatPart() { return *this; }
    CScpiManagerPartsContext& GetPartsContext() { return m_PartsContext; }

    // The channel status record from the status part's raw values (reading
    // them clears no bit).
    SChannelStatus BuildChannelStatus();
    // Input posted for the current channel (inserted data, a reader to wake).
    void PostInputFromBuffer();
    void SetTableParsersInstrumentNumber(uint32_t number) { CScpiManager::SetTableParsersInstrumentNumber(number); }

    using CScpiChannelManagement::GetCurrentChannelRef;
    using CScpiChannelManagement::SetCurrentChannel;
    using CScpiDeviceManagement::GetInstrument;
    using CScpiDeviceManagement::GetRemotePath;
    // By name from the parser list, by entry from the chain.
    using CParserList::RemoveParser;
    using CScpiManager::RemoveParser;

private:
    class CQueueContext : public IPriorityQueueContext {
    public:
        explicit CQueueContext(CQVScpiManager& manager) : m_Manager(manager) {}
        CInterfacePtr<IQVScpiChannel> GetCurrentChannelRef() override;
        void SetCurrentChannel(IQVScpiChannel* pChannel) override;
        bool HoldInput(IQVScpiChannel* pChannel) override;

    private:
        CQVScpiManager& m_Manager;
    };

    CScpiManagerPartsContext m_PartsContext;
    CQueueContext m_QueueContext;
    CPriorityQueue m_PriorityQueue;
    CDeviceClear m_DeviceClear;
    CTrigger m_Trigger;
    std::atomic<CScpiManagerOwner*> m_pOwner;
};

}  // namespace QvOrvane
