#pragma once
// CScpiManagerPartsContext: what the parts of a CQVScpiManager see of their
// manager and of each other: it implements the context of every part (each
// part's header declares its own, the size of what the part calls). It
// answers from the manager's own parts (remote path, instrument, events,
// current channel, sibling parts, priority queue, device-clear and trigger
// machines, parser chain and list, status-byte propagation) and forwards the
// rest to the owning device manager (CScpiManagerOwner): the observers, the
// language mode and reply values, the multichannel values, the error texts
// and the device-wide pending operations; without an owner the defaults of a
// manager without device manager hold. The remaining parser-language values
// and the trace notification sink are the device manager's interfaces at the
// root; without them the defaults hold too. An error text the owner does not
// know is looked up in the built-in table.
//
// Threading: called from any thread, often with the error-queue lock or a
// register lock held; takes no lock of the manager itself except those of the
// parts it reads or hands on to (channel management, device management,
// status registers, priority queue, parser list, input lock), in the order
// each part's header gives.

#include <cstdint>
#include <string>
#include <vector>

#include "QvDeviceClear.h"
#include "QvParserList.h"
#include "QvScpiChannelManagement.h"
#include "QvScpiChannelServiceProvider.h"
#include "QvScpiCommonCommands.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiErrorManagementContext.h"
#include "QvScpiInputBuffer.h"
#include "QvScpiInputThreadContext.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiParserManagementContext.h"
#include "QvScpiStatusManagementContext.h"
#include "QvScpiSubsystemFormat.h"

namespace QvOrvane {

class CQVScpiManager;
class IQVScpiChannel;
class IQVScpiParserLanguage;

class CScpiManagerPartsContext final : public IErrorManagementContext,
                                       public IStatusManagementContext,
                                       public ICommonCommandsContext,
                                       public IChannelManagementContext,
                                       public IChannelServiceContext,
                                       public IDeviceManagementContext,
                                       public IInputBufferContext,
                                       public IOutputBufferContext,
                                       public IParserListContext,
                                       public IScpiInputThreadContext,
                                       public IScpiParserManagementContext,
                                       public IDeviceClearContext,
                                       public ITriggerContext {
public:
    // The manager must outlive the context; nothing is called before the
    // manager is built.
    explicit CScpiManagerPartsContext(CQVScpiManager& manager) : m_Manager(manager) {}

    uint32_t GetRemotePath() override;
    uint32_t GetSubInstrument() override;
    CQvEvent* GetDeviceClearEvent() override;
    CQvEvent* GetStopEvent() override;
    CInterfacePtr<IQVScpiChannel> GetCurrentChannel() override;
    uint64_t GetCurrentChannelChange() override;

    IQVScpiStatusManagement* GetStatusManagement() override;
    IQVScpiErrorManagement* GetErrorManagement() override;
    IQVScpiOutputBuffer* GetOutputBuffer() override;
    IQVScpiChannelServiceProvider* GetChannelServiceProvider() override;
    SChannelStatus GetChannelStatus() override;

    bool IsScpi() override;
    uint32_t GetErrorQueueStbBit() override;
    bool GetClearStbOnChange() override;
    bool GetClsClearsPendingOps() override;
    bool GetSeparateReplies() override;
    bool IsQueryInterruptedDetectionActive() override;
    bool GetOptionL() override;

    bool IsMultichannelMode() override;
    bool IsLockedOut(uint32_t instrument, IQVScpiChannel* pSource) override;
    std::string GetSortedOptions() override;

    bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text) override;

    bool FilterError(int16_t code, const std::string& text, const std::string& info, bool bFront) override;
    void ErrorAdded(int16_t code, const std::string& text, const std::string& info, bool bFront) override;
    void ErrorsRemoved(bool bOverflow, uint64_t removed, uint64_t left) override;
    void PendingOperationsCleared(const std::vector<uint64_t>& ids) override;
    int32_t SignalCalibrate(uint32_t remotePath, uint32_t instrument) override;
    bool SignalSelftest(uint32_t remotePath, uint32_t instrument) override;
    void SignalReset(uint32_t remotePath, uint32_t instrument) override;
    void SignalPreset(uint32_t remotePath, uint32_t instrument) override;
    void SignalMessageReceived(uint32_t remotePath, uint32_t instrument) override;
    void SignalMessageProcessed(uint32_t remotePath, uint32_t instrument, bool bFallback) override;
    void NotifyLanguageMessageEnd(uint32_t remotePath, uint32_t instrument) override;
    void ConnectionRemoved(IQVScpiChannel* pChannel, bool bWasCurrent) override;
    void DropParkedInput(IQVScpiChannel* pChannel) override;

    void TraceError(int16_t code, const std::string& text, const std::string& info, bool bOverflow) override;
    void TraceStatus(const char* pName, uint32_t value) override;
    void TraceParser(const char* pName) override;
    void TraceInput(bool bEnd, const char* pBytes, uint64_t count) override;
    void TraceOutput(bool bEnd, const char* pBytes, uint64_t count) override;

    uint64_t AddGlobalOperation() override;
    void RemoveGlobalOperation(uint64_t token) override;

    void PropagateStatusByte() override;

    void PostEvent(uint32_t type, uint32_t priority, IQVScpiChannel* pChannel) override;
    void PostError(IQVScpiChannel* pChannel, int16_t code, const char* pText) override;
    bool TakeOwnInput(IQVScpiChannel* pChannel) override;
    uint32_t ProcessPrioEvent(uint32_t maxPriority, uint32_t timeoutMs) override;
    uint32_t WaitForChannelEvent(uint32_t timeoutMs) override;
    bool AcknowledgeDeviceClear() override;
    void ExecuteDeviceClear(IQVScpiChannel* pChannel) override;
    void Trigger(IQVScpiChannel* pChannel) override;
    void InsertParser(const std::shared_ptr<CParser>& pParser) override;
    void RemoveParser(const std::shared_ptr<CParser>& pParser) override;
    void SetTableParsersInstrumentNumber(uint32_t number) override;
    void SetSubInstrumentConditions(uint32_t instrument) override;
    bool InputHoldsNextMessage() override;

    std::shared_ptr<CScpiManager> ShareInputThreadPart() override;
    bool HasDeviceManager() override;
    void ReturnToDeviceManager() override;

    // The parser management's (with InsertParser, RemoveParser and
    // GetOutputBuffer above).
    CParserList& GetParserList() override;
    CQVScpiParser& GetStandardParser() override;
    CQVScpiParserHp& GetHpParser() override;
    bool SetCmdSetActive(const char* pName, bool bActive) override;
    bool SetStandardCmdSetActive(const char* pName, bool bActive) override;
    bool IsStandardCmdSetActive(const char* pName) override;
    void DeactivateAllMeasParsers() override;
    std::vector<std::shared_ptr<CParser>> GetMeasParsers() override;

    // The device-clear and trigger machines'.
    void TraceDeviceClear(const char* pKind, IQVScpiChannel* pChannel) override;
    void SignalDeviceClear() override;
    bool IsLockedOut(IQVScpiChannel* pChannel) override;
    void TraceTrigger(IQVScpiChannel* pChannel) override;
    void SignalTrigger() override;

private:
    // The device manager's parser language at the root, or null.
    static IQVScpiParserLanguage* FindParserLanguage();

    CQVScpiManager& m_Manager;
};

}  // namespace QvOrvane
