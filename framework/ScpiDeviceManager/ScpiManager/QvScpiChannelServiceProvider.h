#pragma once
// CScpiChannelServiceProvider: what the channels of an SCPI manager call when
// something happens on their connection. Except for the status byte, every
// call only posts a priority event for the input thread and returns.
//
// It asks its context (the manager) to post the events, to acknowledge a
// device clear, for the multichannel mode and lock-out of the device manager
// and, for the status byte, for the status part; the context must outlive it.
//
// Threading: called on the channels' threads. It takes no lock of the manager
// except the priority queue's, the device-clear acknowledgement's and, for
// SetStatusByte, the status part's.

#include <cstdint>

#include "QvObjectData.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

// What the service provider asks of its manager: the identity and the
// multichannel values a device clear is checked against, the status part
// for the status byte, the drop of a locked-out client's parked message,
// the device-clear acknowledgement and the events and errors handed to the
// input thread. Called on the channels' threads, with no lock of the part.
class IChannelServiceContext {
public:
    virtual uint32_t GetRemotePath() = 0;
    virtual uint32_t GetSubInstrument() = 0;
    // Null without status part.
    virtual IQVScpiStatusManagement* GetStatusManagement() = 0;
    virtual bool IsMultichannelMode() = 0;
    // Whether the channel is locked out of the instrument.
    virtual bool IsLockedOut(uint32_t instrument, IQVScpiChannel* pSource) = 0;
    // The client's parked message and lock request go (its device clear).
    virtual void DropParkedInput(IQVScpiChannel* pChannel) = 0;
    // False when a device clear is under way already.
    virtual bool AcknowledgeDeviceClear() = 0;
    virtual void PostEvent(uint32_t type, uint32_t priority, IQVScpiChannel* pChannel) = 0;
    // Input that the input thread reads itself is taken without an event
    // when it may be; false: post it.
    virtual bool TakeOwnInput(IQVScpiChannel* pChannel) = 0;
    virtual void PostError(IQVScpiChannel* pChannel, int16_t code, const char* pText) = 0;

protected:
    ~IChannelServiceContext() = default;
};

class CScpiChannelServiceProvider : public IQVScpiChannelServiceProvider, public CObjectDataReference {
public:
    explicit CScpiChannelServiceProvider(IChannelServiceContext* pContext) : m_pContext(pContext) {}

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
};

}  // namespace QvOrvane
