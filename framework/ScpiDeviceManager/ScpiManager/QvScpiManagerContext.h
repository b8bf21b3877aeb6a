#pragma once
// IScpiManagerContext: what the parts of one SCPI manager ask of the manager
// they belong to and of its device manager: the remote path and
// sub-instrument, the manager's events, its current channel, its sibling
// parts, the parser-language and multichannel values, the error-text lookup,
// the observers, the trace notices, the device-wide pending operations and
// the status-byte propagation.
//
// The manager implements it; tests fake it. Every operation has the body of
// a manager without device manager: SCPI language with the defaults, the
// built-in error texts, no observers, no channel, no lock-out.
//
// IScpiManagerPartsContext adds what only the manager itself can do, so it
// has no default (every operation pure virtual): post priority events to the
// input thread and handle them there, carry out device clears and triggers,
// change the parser chain, and tell the table parsers and the status part of
// a new identity. The error, status and FORMat parts take the first; the
// channel, device, input, output and parser-list parts the second; the
// input-thread part IScpiInputThreadContext, which adds to the second.
//
// Threading: called from any thread: by the error and status parts with the
// error-queue lock or a register lock held, by the channel management with
// its own lock held (PostEvent), by the parser list with its lock held (the
// chain operations), by the input buffer and the input-thread part on the
// input thread (see each part's header). An implementation must not call back
// into the calling part's locked state other than through the documented
// operations.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvInterfacePtr.h"
#include "QvScpiChannelInterfaces.h"

namespace QvOrvane {

class CParser;
class CQvEvent;
class IQVScpiChannelServiceProvider;
class IQVScpiErrorManagement;
class IQVScpiOutputBuffer;
class IQVScpiStatusManagement;

// What every channel of a manager is told of its status byte.
struct SChannelStatus {
    uint8_t m_iSTB = 0;
    uint8_t m_iSRE = 0;
    uint16_t m_iPPECond = 0;
    uint16_t m_iPPE = 0;
};

class IScpiManagerContext {
public:
    virtual ~IScpiManagerContext() = default;

    virtual uint32_t GetRemotePath() { return 0xFFFFFFFFu; }
    virtual uint32_t GetSubInstrument() { return 0xFFFFFFFFu; }
    // Set while a device clear is carried out; null when there is none.
    virtual CQvEvent* GetDeviceClearEvent() { return nullptr; }
    // Set when the input thread is to stop; null when there is none.
    virtual CQvEvent* GetStopEvent() { return nullptr; }
    // The channel whose input is parsed now; empty when there is none.
    virtual CInterfacePtr<IQVScpiChannel> GetCurrentChannel() { return {}; }

    // Sibling parts of the manager; null when missing.
    virtual IQVScpiStatusManagement* GetStatusManagement() { return nullptr; }
    virtual IQVScpiErrorManagement* GetErrorManagement() { return nullptr; }
    virtual IQVScpiOutputBuffer* GetOutputBuffer() { return nullptr; }
    // What the channels call; null when missing.
    virtual IQVScpiChannelServiceProvider* GetChannelServiceProvider() { return nullptr; }
    // The status byte, enables and parallel-poll condition the channels are
    // told (reading them clears no bit); all zero without status part.
    virtual SChannelStatus GetChannelStatus() { return {}; }

    // Parser-language values of the device manager.
    virtual bool IsScpi() { return true; }
    virtual uint32_t GetErrorQueueStbBit() { return 2; }
    virtual bool GetClearStbOnChange() { return true; }
    virtual bool GetClsClearsPendingOps() { return false; }
    virtual bool GetSuppressRepeatedErrors() { return false; }
    virtual bool GetSeparateReplies() { return false; }
    // The derived query-interrupted detection flag.
    virtual bool IsQueryInterruptedDetectionActive() { return false; }
    // Option l: an undefined header is tried again with a shorter header path.
    virtual bool GetOptionL() { return false; }

    // Multichannel values of the device manager: one manager per connection,
    // the instrument locking's lock-out of a channel, the sorted options.
    virtual bool IsMultichannelMode() { return false; }
    virtual bool IsLockedOut(uint32_t /*instrument*/, IQVScpiChannel* /*pSource*/) { return false; }
    virtual std::string GetSortedOptions() { return {}; }

    // The device manager's error texts: registered texts first, then the
    // built-in table. False when neither knows the code.
    virtual bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text);

    // Multichannel event observers. FilterError answers true when an
    // observer drops the error.
    virtual bool FilterError(int16_t /*code*/, const std::string& /*text*/, const std::string& /*info*/,
                             bool /*bFront*/)
    {
        return false;
    }
    virtual void ErrorAdded(int16_t /*code*/, const std::string& /*text*/, const std::string& /*info*/, bool /*bFront*/)
    {
    }
    virtual void ErrorsRemoved(bool /*bOverflow*/, uint64_t /*removed*/, uint64_t /*left*/) {}
    virtual void PendingOperationsCleared(const std::vector<uint64_t>& /*ids*/) {}
    // The device-level notices of the identity given. Calibration answers
    // the observers' result (0 without), the self-test whether it passed.
    virtual int32_t SignalCalibrate(uint32_t /*remotePath*/, uint32_t /*instrument*/) { return 0; }
    virtual bool SignalSelftest(uint32_t /*remotePath*/, uint32_t /*instrument*/) { return true; }
    virtual void SignalReset(uint32_t /*remotePath*/, uint32_t /*instrument*/) {}
    virtual void SignalPreset(uint32_t /*remotePath*/, uint32_t /*instrument*/) {}
    // A program message has begun, has been processed (bFallback: by the
    // fallback parser); the language handler hears of its end.
    virtual void SignalMessageReceived(uint32_t /*remotePath*/, uint32_t /*instrument*/) {}
    virtual void SignalMessageProcessed(uint32_t /*remotePath*/, uint32_t /*instrument*/, bool /*bFallback*/) {}
    virtual void NotifyLanguageMessageEnd(uint32_t /*remotePath*/, uint32_t /*instrument*/) {}
    // A channel has left the manager (any thread, no lock of the channel
    // management held); bWasCurrent when it was the current channel.
    virtual void ConnectionRemoved(IQVScpiChannel* /*pChannel*/, bool /*bWasCurrent*/) {}
    // A device clear of a channel that the manager does not carry out (the
    // channel is locked out): its parked message goes all the same.
    virtual void DropParkedInput(IQVScpiChannel* /*pChannel*/) {}

    // Trace notices to the device manager's trace sink, sent only while the
    // error and device-status trace switches are on.
    virtual void TraceError(int16_t /*code*/, const std::string& /*text*/, const std::string& /*info*/,
                            bool /*bOverflow*/)
    {
    }
    virtual void TraceStatus(const char* /*name*/, uint32_t /*value*/) {}
    // The parser that runs now, sent only while the parser trace switch is on.
    virtual void TraceParser(const char* /*name*/) {}
    // Bytes read from and written to the current channel, sent only while the
    // input and output trace switches are on.
    virtual void TraceInput(bool /*bEnd*/, const char* /*pBytes*/, uint64_t /*count*/) {}
    virtual void TraceOutput(bool /*bEnd*/, const char* /*pBytes*/, uint64_t /*count*/) {}

    // Device-wide pending operations of the multichannel functionality.
    virtual uint64_t AddGlobalOperation() { return 0; }
    virtual void RemoveGlobalOperation(uint64_t /*token*/) {}

    // Hands STB, SRE, the parallel-poll condition and PRE to the channels and
    // sets the status part's service-request event while STB bit 6 is set.
    // The status byte and the parallel-poll register call it after releasing
    // their own locks; the calling thread may still hold the event status
    // register's or the error queue's (all locks are re-entrant).
    virtual void PropagateStatusByte() {}
};

class IScpiManagerPartsContext : public IScpiManagerContext {
public:
    // Hands an event (EPriorityEventType, priority 0 urgent or 1) about the
    // channel, or none, to the input thread; any thread.
    virtual void PostEvent(uint32_t type, uint32_t priority, IQVScpiChannel* pChannel) = 0;
    // An error event of the channel, queued on the input thread.
    virtual void PostError(IQVScpiChannel* pChannel, int16_t code, const char* pText) = 0;
    // On the input thread: handles the events up to the priority, waiting at
    // most the time, and answers the channel event code (EChannelEvent).
    virtual uint32_t ProcessPrioEvent(uint32_t maxPriority, uint32_t timeoutMs) = 0;
    // On the input thread: waits at most the time for input or an event.
    virtual uint32_t WaitForChannelEvent(uint32_t timeoutMs) = 0;

    // The device-clear machine: false when a clear is under way already;
    // Execute carries it out and tells the channel, or none, it is done.
    virtual bool AcknowledgeDeviceClear() = 0;
    virtual void ExecuteDeviceClear(IQVScpiChannel* pChannel) = 0;
    // The trigger machine, for the channel or none.
    virtual void Trigger(IQVScpiChannel* pChannel) = 0;

    // The parser chain: an external parser joins or leaves it (under the
    // input lock, which comes after the parser list's).
    virtual void InsertParser(const std::shared_ptr<CParser>& pParser) = 0;
    virtual void RemoveParser(const std::shared_ptr<CParser>& pParser) = 0;
    // A new remote path for the table parsers, a new sub-instrument for the
    // status registers.
    virtual void SetTableParsersInstrumentNumber(uint32_t number) = 0;
    virtual void SetSubInstrumentConditions(uint32_t instrument) = 0;
    // Whether the client has begun the next program message: a byte above
    // 0x20 waits in the input and no macro expanded into this message.
    virtual bool InputHoldsNextMessage() = 0;
};

}  // namespace QvOrvane
