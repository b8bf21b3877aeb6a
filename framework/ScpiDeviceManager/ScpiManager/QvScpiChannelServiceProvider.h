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

class IScpiManagerPartsContext;

class CScpiChannelServiceProvider : public IQVScpiChannelServiceProvider, public CObjectDataReference {
public:
    explicit CScpiChannelServiceProvider(IScpiManagerPartsContext* pContext) : m_pContext(pContext) {}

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
    IScpiManagerPartsContext* m_pContext;  // the manager
};

}  // namespace QvOrvane
