#pragma once
// CClearSignal: what breaks off the messages of one client when a device
// clear of that client (or of the instrument) is pending. Each session
// (CScpiSession) carries its client's; the turn (CScpiTurn) carries one of no
// client, for the time between turns and for waits on other threads, which
// only the instrument's clear concerns. The device clear (CDeviceClear) sets
// a signal when it acknowledges a clear that concerns it and resets it when
// the last such clear has been carried out; it keeps the signals it watches
// weakly, so a signal lives as long as its session (or the turn).
//
// IClearSignalSource: where a wait finds the signal that breaks it off; the
// turn answers its running session's on the thread that runs it.
//
// Threading: the event is set and reset by the device clear, waited for on
// any thread.

#include "QvEvent.h"

namespace QvOrvane {

class IQVScpiChannel;

class CClearSignal {
public:
    // The client, as an identity only (null: none).
    explicit CClearSignal(const IQVScpiChannel* pClient) : m_pClient(pClient) {}
    CClearSignal(const CClearSignal&) = delete;
    CClearSignal& operator=(const CClearSignal&) = delete;

    const IQVScpiChannel* Client() const { return m_pClient; }
    CQvEvent& Event() { return m_Event; }

private:
    const IQVScpiChannel* const m_pClient;
    CQvEvent m_Event{true, false};  // manual reset, initially reset
};

class IClearSignalSource {
public:
    // Set while a pending clear concerns the message being executed.
    virtual CQvEvent& ClearEvent() const = 0;

protected:
    ~IClearSignalSource() = default;
};

}  // namespace QvOrvane
