#pragma once
// CDeviceClear: the device-clear state machine of an SCPI manager. A device
// clear is a request of one client (a channel) or of the instrument itself
// (null). It is acknowledged on the reporting thread (queued, the observers
// told) and executed later on the input thread, or at once by the
// device-management part. Every channel's clear is acknowledged and carried
// out, whatever other clients' clears are pending; a clear of a client (or
// of the instrument) that arrives while one of the same is pending joins it,
// and its execution answers both.
//
// A clear reaches only its own client: the acknowledgement disarms the *OPC
// that client armed; the execution clears that client's pending operations, and
// empties the input and output parts and tells the channel only while that
// client's message holds them (the turn is that client's), or for the
// instrument's clear (then every channel is told and every pending operation
// goes). What breaks off a message and its waits is its session's clear
// signal (CClearSignal): the machine watches the signal of every session from
// its making (Watch) and the turn's own of no client; the acknowledgement sets
// each signal the clear concerns (its client's; the instrument's clear: every
// one), the execution resets each that no pending clear concerns any more. A
// clear that arrives between turns, or before its client's session is made,
// so stands for that client's next message; nothing is re-aimed when a turn
// begins or ends. Its context (the manager) sends the trace notices and tells
// the observers.
//
// Threading: Acknowledge runs under one process-wide re-entrant lock shared
// by all managers, taken before the status part's lock and held while the
// observers are told; Execute runs on the input thread (it takes that lock
// as it takes a request off). The pending list and the watched signals are
// guarded by m_SignalLock, a leaf lock (only the signals' events are set
// under it), so that a session made under the input thread's own locks may
// be watched. The channels are kept as identities only (the queued event
// holds the reference).
//
// CTrigger: the trigger state machine; a trigger that arrives while one is
// carried out is dropped. Its context (the manager) checks the channel's
// lock-out, sends the trace notice and tells the observers. Touched only on
// the input thread or in the immediate calls of the device-management part.
//
// Both machines belong to the manager, as do their contexts and the parts
// they are connected to, which outlive them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "QvClearSignal.h"
#include "QvMutex.h"

namespace QvOrvane {

class CScpiTurn;
class IDeviceClearNotice;
class IDeviceClearStatus;
class IInputDeviceClear;
class IOutputDeviceClear;
class IQVScpiChannel;

// What the device clear asks of its manager: the trace notice of its
// acknowledgement ("DCAS") and execution ("DCIS"), sent only while the
// device-clear trace switch is on, and the observers' notice of an
// acknowledgement. Called under the acknowledgement lock or on the input
// thread, with no lock of a part held.
class IDeviceClearContext {
public:
    // The address is that of the given channel ("unknown" without).
    virtual void TraceDeviceClear(const char* pKind, IQVScpiChannel* pChannel) = 0;
    virtual void SignalDeviceClear() = 0;

protected:
    ~IDeviceClearContext() = default;
};

// What the trigger asks of its manager: whether the channel is locked out,
// the trace notice (sent only while its trace switch is on) and the
// observers' notice. Called on the input thread or in the device part's
// immediate trigger, with no lock of a part held.
class ITriggerContext {
public:
    // In single mode, whether the channel is locked out of the manager's
    // instrument; false with one manager per connection.
    virtual bool IsLockedOut(IQVScpiChannel* pChannel) = 0;
    // The address is that of the given channel ("unknown" without).
    virtual void TraceTrigger(IQVScpiChannel* pChannel) = 0;
    virtual void SignalTrigger() = 0;

protected:
    ~ITriggerContext() = default;
};

// The acknowledgement of a device clear of a channel (null: the instrument's
// own), for the channels' service provider and the device part: false when
// a clear of the same is pending, which then stands for both.
class IDeviceClearAcknowledgement {
public:
    virtual bool Acknowledge(IQVScpiChannel* pChannel) = 0;

protected:
    ~IDeviceClearAcknowledgement() = default;
};

// The execution of an acknowledged device clear, for the input thread, and
// the clear signal of each session it makes, to be watched from then on.
class IDeviceClearExecution {
public:
    virtual void Execute(IQVScpiChannel* pChannel) = 0;
    virtual void Watch(const std::shared_ptr<CClearSignal>& pSignal) = 0;

protected:
    ~IDeviceClearExecution() = default;
};

// A trigger for the channel or none, for the input thread and the device
// part.
class IScpiTrigger {
public:
    virtual void Trigger(IQVScpiChannel* pChannel) = 0;

protected:
    ~IScpiTrigger() = default;
};

class CDeviceClear final : public IDeviceClearAcknowledgement, public IDeviceClearExecution {
public:
    explicit CDeviceClear(IDeviceClearContext& context);
    CDeviceClear(const CDeviceClear&) = delete;
    CDeviceClear& operator=(const CDeviceClear&) = delete;

    // The turn whose client a clear concerns (its signal of no client is
    // watched from now on) and the parts a clear reaches; connected once by
    // the manager after every part is built, before the first clear.
    void Connect(const CScpiTurn& turn, IDeviceClearNotice& channels, IDeviceClearStatus& status,
                 IInputDeviceClear& input, IOutputDeviceClear& output);

    // Queues the request; false when one of the same channel is pending.
    bool Acknowledge(IQVScpiChannel* pChannel) override;
    // For the turn's client (or null: the instrument's own clear) empties
    // the buffers and tells the channel (null: every channel); for another
    // channel leaves the buffers, which hold the turn's message.
    // Then clears the client's pending operations (null: all), takes the
    // request off and resets the signals no pending clear concerns any more;
    // the channel is told that its clear is done.
    void Execute(IQVScpiChannel* pChannel) override;
    // The signal is set at once when a pending clear concerns it; kept
    // weakly, until its owner lets it go.
    void Watch(const std::shared_ptr<CClearSignal>& pSignal) override;

    // Pending requests (any thread).
    size_t GetPendingCount();

private:
    IDeviceClearContext& m_Context;
    const CScpiTurn* m_pTurn = nullptr;
    IDeviceClearNotice* m_pChannels = nullptr;
    IDeviceClearStatus* m_pStatus = nullptr;
    IInputDeviceClear* m_pInput = nullptr;
    IOutputDeviceClear* m_pOutput = nullptr;
    CMutex m_SignalLock;
    // Acknowledged, not yet executed, in arrival order; null: the instrument.
    std::vector<const IQVScpiChannel*> m_aPending QV_GUARDED_BY(m_SignalLock);
    std::vector<std::weak_ptr<CClearSignal>> m_aSignals QV_GUARDED_BY(m_SignalLock);
    bool ConcernsLocked(const CClearSignal& signal) const QV_REQUIRES(m_SignalLock);
    // Each watched signal set or reset as the pending list now has it.
    void UpdateSignalsLocked() QV_REQUIRES(m_SignalLock);
};

class CTrigger final : public IScpiTrigger {
public:
    enum EState : uint32_t { State_Idle = 1, State_Triggering = 2 };

    explicit CTrigger(ITriggerContext& context) : m_Context(context) {}
    CTrigger(const CTrigger&) = delete;
    CTrigger& operator=(const CTrigger&) = delete;

    // Carries out a trigger for the channel (or none) unless one is running or
    // the channel is locked out of the instrument.
    void Trigger(IQVScpiChannel* pChannel) override;
    uint32_t GetState() const { return m_eState; }

private:
    ITriggerContext& m_Context;
    uint32_t m_eState = State_Idle;
};

}  // namespace QvOrvane
