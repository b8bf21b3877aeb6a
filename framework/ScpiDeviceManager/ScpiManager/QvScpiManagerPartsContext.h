#pragma once
// CScpiManagerPartsContext: what the parts of a CQVScpiManager ask of their
// manager, where it takes more than one sibling part: it implements the
// context of every part that has one (each part's header declares its own,
// the size of what the part calls). The parts call each other directly
// through the narrow interfaces the manager connects them with; what is left
// here needs the manager itself or combines parts:
// - the owning device manager (CScpiManagerOwner): the observers, told with
//   the manager's remote path and instrument, the language mode and reply
//   values, the multichannel values and lock-out, the error texts, the
//   device-wide pending operations and the hand-back of the manager; without
//   an owner the defaults of a manager without device manager hold, and an
//   error text the owner does not know is looked up in the built-in table;
// - the device manager's interfaces at the root: the remaining
//   parser-language values and the trace notification sink, whose notices
//   carry the manager's instrument and a channel's address; without them the
//   defaults hold and no notice is sent;
// - the status byte handed from the status part to the channels;
// - the shared hold on the whole manager for its input thread.
//
// Threading: called from any thread, often with the error-queue lock or a
// register lock held; takes no lock of the manager itself except those of the
// parts it reads or hands on to (device management for the identity, the turn
// for the channel of the I/O trace, channel management for the status
// broadcast, the status registers), in the order each part's header gives.
// The error notices are handed their client by the error part.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvDeviceClear.h"
#include "QvScpiChannelServiceProvider.h"
#include "QvScpiCommonCommands.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiErrorManagementContext.h"
#include "QvScpiInputBuffer.h"
#include "QvScpiInputThreadContext.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiStatusManagementContext.h"

namespace QvOrvane {

class CQVScpiManager;
class IQVScpiChannel;
class IQVScpiParserLanguage;

class CScpiManagerPartsContext final : public IErrorManagementContext,
                                       public IStatusManagementContext,
                                       public ICommonCommandsContext,
                                       public IChannelServiceContext,
                                       public IDeviceManagementContext,
                                       public IInputBufferContext,
                                       public IOutputBufferContext,
                                       public IScpiInputThreadContext,
                                       public IDeviceClearContext,
                                       public ITriggerContext {
public:
    // The manager must outlive the context; nothing is called before the
    // manager is built.
    explicit CScpiManagerPartsContext(CQVScpiManager& manager) : m_Manager(manager) {}

    // The language and reply values.
    bool IsScpi() override;
    uint32_t GetErrorQueueStbBit() override;
    bool GetClearStbOnChange() override;
    bool GetClsClearsPendingOps() override;
    bool GetSeparateReplies() override;
    bool IsQueryInterruptedDetectionActive() override;
    bool GetOptionL() override;

    // The multichannel values.
    bool IsMultichannelMode() override;
    bool IsLockedOut(IQVScpiChannel* pChannel) override;
    std::string GetSortedOptions() override;
    uint64_t AddGlobalOperation() override;
    void RemoveGlobalOperation(uint64_t token) override;

    bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text) override;

    // The observers.
    bool FilterError(int16_t code, const std::string& text, const std::string& info, bool bFront,
                     IQVScpiChannel* pClient) override;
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
    void SignalDeviceClear() override;
    void SignalTrigger() override;

    // The trace notices; the callers ask the trace switches first. The
    // address of the input, output and error notices is the current
    // channel's.
    void TraceError(int16_t code, const std::string& text, const std::string& info, bool bOverflow,
                    IQVScpiChannel* pClient) override;
    void TraceStatus(const char* pName, uint32_t value) override;
    void TraceParser(const char* pName) override;
    void TraceInput(bool bEnd, const char* pBytes, uint64_t count) override;
    void TraceOutput(bool bEnd, const char* pBytes, uint64_t count) override;
    void TraceDeviceClear(const char* pKind, IQVScpiChannel* pChannel) override;
    void TraceTrigger(IQVScpiChannel* pChannel) override;

    // The status part's status byte, enables and parallel-poll condition to
    // every channel (each traced while the device-status trace switch is
    // on); the status part's service-request event follows bit 6.
    void PropagateStatusByte() override;

    // The manager and its device manager.
    std::shared_ptr<CScpiManager> ShareInputThreadPart() override;
    bool HasDeviceManager() override;
    void ReturnToDeviceManager() override;

private:
    // The device manager's parser language at the root, or null.
    static IQVScpiParserLanguage* FindParserLanguage();
    uint32_t GetRemotePath();
    uint32_t GetSubInstrument();

    CQVScpiManager& m_Manager;
};

}  // namespace QvOrvane
