#pragma once
// FakeDeviceClearContext: the manager as the device-clear machine
// (CDeviceClear) sees it, its context and the parts it is connected to: the
// turn as set, and every call the machine makes recorded by name
// in order; the discarding's end is recorded with whether the turn's
// clear signal was still set then. Connect wires a machine to it.
//
// Threading: one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvCritSection.h"
#include "ScpiDeviceManager/ScpiManager/QvDeviceClear.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiChannelManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiOutputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiTurn.h"

namespace QvManagerTest {

using namespace QvOrvane;

class FakeDeviceClearContext : public IDeviceClearContext,
                               public IDeviceClearNotice,
                               public IDeviceClearStatus,
                               public IInputDeviceClear,
                               public IOutputDeviceClear {
public:
    void Connect(CDeviceClear& machine)
    {
        m_pMachine = &machine;
        machine.Connect(turn, *this, *this, *this, *this);
    }

    void TraceDeviceClear(const char* pKind, IQVScpiChannel*) override { calls.push_back(pKind); }
    void SignalDeviceClear() override { calls.push_back("SignalDeviceClear"); }
    void NotifyDeviceClear() override { calls.push_back("NotifyDeviceClear"); }
    CCritSection& GetLock() override { return m_lock; }
    void ResetOperationCompleteOf(const void* pClient) override
    {
        calls.push_back(pClient == nullptr ? "ResetOperationComplete" : "ResetOperationCompleteOf");
    }
    void ClearPendingOperationsOf(const void* pClient) override
    {
        calls.push_back(pClient == nullptr ? "ClearPendingOperations" : "ClearPendingOperationsOf");
    }
    void Discard(uint64_t, uint8_t) override { calls.push_back("Discard"); }
    void SetHeaderPath(uint64_t, const char*) override { calls.push_back("SetHeaderPath"); }
    void ResetMessage() override { calls.push_back("ResetMessage"); }
    void RemoveAllResponseBuffers() override { calls.push_back("RemoveAllResponseBuffers"); }
    void ClearDiscarding() override
    {
        calls.push_back(turn.ClearEvent().IsSet() ? "ClearDiscarding(set)" : "ClearDiscarding");
    }

    // A session of the channel, its signal watched by the machine, as the
    // input thread makes one.
    std::shared_ptr<CScpiSession> MakeSession(IQVScpiChannel* pChannel)
    {
        auto session = std::make_shared<CScpiSession>(pChannel);
        m_pMachine->Watch(session->ClearSignal());
        return session;
    }
    // The session takes the turn (null: none).
    void GiveTurn(const std::shared_ptr<CScpiSession>& pSession)
    {
        turn.End();
        if (pSession) {
            turn.Begin(pSession);
        }
    }
    // A new session of the channel takes the turn (null: none).
    void SetCurrent(IQVScpiChannel* pChannel) { GiveTurn(pChannel != nullptr ? MakeSession(pChannel) : nullptr); }

    CScpiTurn turn;
    std::vector<std::string> calls;

private:
    CDeviceClear* m_pMachine = nullptr;
    CCritSection m_lock;
};

}  // namespace QvManagerTest
