#pragma once
// CScpiChannelServiceProvider: what the channels of an SCPI manager call when
// something happens on their connection. Except for the status byte, every
// call only posts a priority event for the input thread and returns.
//
// It posts the events and errors and acknowledges a device clear through the
// parts it is connected to (the priority queue, the device-clear machine),
// sets the status byte in the status part and hands input to the input
// thread; its context (the manager) checks a channel's lock-out. All belong
// to the manager and outlive this part.
//
// Threading: called on the channels' threads. It takes no lock of the manager
// except the priority queue's, the device-clear acknowledgement's and, for
// SetStatusByte, the status part's.

#include <cstdint>

#include "QvObjectData.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class IChannelInputIntake;
class IDeviceClearAcknowledgement;
class IPriorityErrorSink;
class IPriorityEventSink;
class IScpiRemotePath;
class IStatusConditionMask;

// What the service provider asks of its manager: whether a channel's device
// clear is one of a client locked out of the instrument. Called on the
// channels' threads, with no lock of the part.
class IChannelServiceContext {
public:
    // In single mode, whether the channel is locked out of the manager's
    // instrument; false with one manager per connection.
    virtual bool IsLockedOut(IQVScpiChannel* pChannel) = 0;

protected:
    ~IChannelServiceContext() = default;
};

class CScpiChannelServiceProvider : public IQVScpiChannelServiceProvider, public CObjectDataReference {
public:
    explicit CScpiChannelServiceProvider(IChannelServiceContext* pContext) : m_pContext(pContext) {}

    // The remote path of the I/O trace hook, the status part the status byte
    // goes to, the input thread that takes input at once when it may and
    // forgets a cleared client's parked message, the device-clear
    // acknowledgement and the queue of events and errors. Connected once by
    // the manager, before the first channel joins.
    void Connect(IScpiRemotePath& identity, IStatusConditionMask& status, IChannelInputIntake& inputThread,
                 IDeviceClearAcknowledgement& deviceClear, IPriorityEventSink& events, IPriorityErrorSink& errors);

    void PostInput(IQVScpiChannel* pChannel) override;
    void PostGoToLocal(IQVScpiChannel* pChannel) override;
    void PostGoToRemote(IQVScpiChannel* pChannel) override;
    // A locked-out channel (single mode) is told at once that its clear is done.
    void PostDeviceClear(IQVScpiChannel* pChannel) override;
    void PostTrigger(IQVScpiChannel* pChannel) override;
    void SetStatusByte(IQVScpiChannel* pChannel, uint8_t value) override;
    void PostCallback(IQVScpiChannel* pChannel) override;
    void PostError(IQVScpiChannel* pChannel, int32_t code, const char* pText) override;

protected:
    ~CScpiChannelServiceProvider() override = default;

private:
    IChannelServiceContext* m_pContext;  // the manager
    IScpiRemotePath* m_pIdentity = nullptr;
    IStatusConditionMask* m_pStatus = nullptr;
    IChannelInputIntake* m_pInputThread = nullptr;
    IDeviceClearAcknowledgement* m_pDeviceClear = nullptr;
    IPriorityEventSink* m_pEvents = nullptr;
    IPriorityErrorSink* m_pErrors = nullptr;
};

}  // namespace QvOrvane
