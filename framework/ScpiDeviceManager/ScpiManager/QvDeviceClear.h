#pragma once
// CDeviceClear: the device-clear state machine of an SCPI manager. A device
// clear is acknowledged on the reporting thread (the event is set, the
// observers are told) and executed later on the input thread, or at once by
// the device-management part; a second device clear that arrives in between
// is not acknowledged.
//
// Threading: Acknowledge runs under one process-wide re-entrant lock shared by
// all managers, taken before the status part's lock and held while the
// observers are told; Execute runs on the input thread.
//
// CTrigger: the trigger state machine; a trigger that arrives while one is
// carried out is dropped. Touched only on the input thread or in the
// immediate calls of the device-management part.

#include <cstdint>

#include "QvEvent.h"

namespace QvOrvane {

class CQVScpiManager;
class IQVScpiChannel;

class CDeviceClear {
public:
    explicit CDeviceClear(CQVScpiManager& manager);

    // False when a device clear is already being carried out.
    bool Acknowledge();
    // For the current channel (or null: the instrument's own clear) empties
    // the buffers and tells the channels; for another channel leaves the
    // buffers, which hold the current channel's message. Then clears
    // pending operations and resets the event; the channel (or null) is told
    // that the clear is done.
    void Execute(IQVScpiChannel* pChannel);

    // Set from the acknowledgement until the execution has finished.
    CQvEvent& GetEvent() { return m_Event; }

private:
    CQVScpiManager& m_Manager;
    CQvEvent m_Event;  // manual reset, initially reset
};

class CTrigger {
public:
    enum EState : uint32_t { State_Idle = 1, State_Triggering = 2 };

    explicit CTrigger(CQVScpiManager& manager);

    // Carries out a trigger for the channel (or none) unless one is running or
    // the channel is locked out of the instrument.
    void Trigger(IQVScpiChannel* pChannel);
    uint32_t GetState() const { return m_eState; }

private:
    CQVScpiManager& m_Manager;
    uint32_t m_eState = State_Idle;
};

}  // namespace QvOrvane
