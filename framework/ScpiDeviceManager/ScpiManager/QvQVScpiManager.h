#pragma once
// CQVScpiManager: the SCPI manager of one remote path, put together from its
// parts. It owns what a connection needs to have its program messages parsed
// and executed and its responses, errors and status kept. The device
// manager's manager list creates it (through std::make_shared: its lifetime
// follows the shared pointers of the manager list and of the running input
// thread, never interface reference counts; AddRef and Release do nothing).
//
// The manager owns its parts as members (none of them is a base); each
// part's interfaces answer look-ups through the manager (CScpiManagerPart).
// Once all are built, the constructor connects each part to the siblings it
// calls, each through the sibling's own narrow interface (declared beside
// the sibling, the size of what its callers call); what needs the manager
// itself or combines parts goes through the manager's
// CScpiManagerPartsContext, given to each part that has a context at
// construction as that part's own context interface (none of them knows
// this class). The input-thread part (CScpiManager) is given the parts it
// drives, the priority queue and the device-clear and trigger machines among
// them, at construction, each through the narrow interface declared beside
// it as the others are (the input and output buffers also whole, as its
// parsers are handed them). The parts hold each other only while the manager
// lives; its destructor stops the input and flush threads before any part
// goes. The status part holds "PPE", "STB", "ESR", "STATus:OPERation" and
// "STATus:QUEStionable" from the start; its register waits end on the
// device clear of the turn's client (CScpiTurn::ClearEvent).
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
#include "QvScpiManagerPart.h"
#include "QvScpiManagerPartsContext.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiParserManagement.h"
#include "QvScpiStatusManagement.h"
#include "QvScpiSubsystemFormat.h"
#include "QvScpiTraceManagement.h"
#include "QvScpiTurn.h"

namespace QvOrvane {

class CQVScpiManager : public std::enable_shared_from_this<CQVScpiManager>, public CObjectDataReference {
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

    // The parts.
    CScpiChannelManagement& GetChannelPart() { return m_Channels; }
    CScpiDeviceManagement& GetDevicePart() { return m_Device; }
    CScpiParserManagement& GetParserManagementPart() { return m_ParserManagement; }
    CScpiErrorManagement& GetErrorPart() { return m_Errors; }
    CScpiStatusManagement& GetStatusPart() { return m_Status; }
    CScpiSubsystemFormat& GetFormatPart() { return m_Format; }
    CScpiTraceManagement& GetTracePart() { return m_Trace; }
    CScpiCommonCommands& GetMacroPart() { return m_Macros; }
    CScpiInputBuffer& GetInputPart() { return m_Input; }
    CScpiOutputBuffer& GetOutputPart() { return m_Output; }
    CScpiChannelServiceProvider& GetServicePart() { return m_Service; }
    CParserList& GetParserList() { return m_Parsers; }
    CScpiManager& GetInputThreadPart() { return m_InputThread; }
    CPriorityQueue& GetPriorityQueue() { return m_PriorityQueue; }
    CDeviceClear& GetDeviceClearMachine() { return m_DeviceClear; }
    CTrigger& GetTriggerMachine() { return m_Trigger; }
    CScpiManagerPartsContext& GetPartsContext() { return m_PartsContext; }
    // The turn the input thread runs.
    const CScpiTurn& GetTurn() const { return m_Turn; }

    // Input posted for the turn's channel (inserted data, a reader to wake).
    void PostInputFromBuffer();

private:
    // The device part, with the lock request of the unit being executed
    // (IQVScpiDeviceManagement slots 17 to 23) kept by the turn that runs it,
    // and the clear signal of the turn's session (slot 7).
    class CDevicePart final : public CScpiManagerPart<CScpiDeviceManagement> {
    public:
        CDevicePart(CQVScpiManager& manager, IDeviceManagementContext* pContext)
            : CScpiManagerPart(manager, pContext), m_Turn(manager.m_Turn)
        {
        }
        CQvEvent* GetDeviceClearEvent() override { return &m_Turn.ClearEvent(); }
        ELockWaitMode GetLockWaitMode() override { return m_Turn.LockWaitMode(GetLockTimeout()); }
        CQvEvent* GetLockRequestEvent() override { return m_Turn.GetLockRequestEvent(GetLockTimeout()); }
        uint64_t GetLockRequestTicket() override { return m_Turn.GetLockRequestTicket(); }
        bool IsLockRequestExpired() override { return m_Turn.IsLockRequestExpired(); }
        bool ParkLockRequest(uint64_t ticket, uint32_t timeoutMs) override
        {
            return m_Turn.ParkLockRequest(ticket, timeoutMs);
        }
        void EndLockRequest() override { m_Turn.EndLockRequest(); }
        ELockDeferral DeferLockRequest(uint32_t timeoutMs) override { return m_Turn.DeferLockRequest(timeoutMs); }

    private:
        CScpiTurn& m_Turn;
    };

    // Built first and destroyed last: the parts hold them.
    CScpiManagerPartsContext m_PartsContext;
    CScpiTurn m_Turn;
    CScpiManagerPart<CScpiChannelManagement> m_Channels;
    CDevicePart m_Device;
    CScpiManagerPart<CScpiParserManagement> m_ParserManagement;
    CScpiManagerPart<CScpiErrorManagement> m_Errors;
    CScpiManagerPart<CScpiStatusManagement> m_Status;
    CScpiManagerPart<CScpiSubsystemFormat> m_Format;
    CScpiManagerPart<CScpiTraceManagement> m_Trace;
    CScpiManagerPart<CScpiCommonCommands> m_Macros;
    CScpiManagerPart<CScpiInputBuffer> m_Input;
    CScpiManagerPart<CScpiOutputBuffer> m_Output;
    CScpiManagerPart<CScpiChannelServiceProvider> m_Service;
    CParserList m_Parsers;
    CPriorityQueue m_PriorityQueue;
    // Built before the input-thread part, which is given them.
    CDeviceClear m_DeviceClear;
    CTrigger m_Trigger;
    CScpiManagerPart<CScpiManager> m_InputThread;
    std::atomic<CScpiManagerOwner*> m_pOwner;
};

}  // namespace QvOrvane
