#pragma once
// FakeInputBufferContext: the manager as the input buffer (CScpiInputBuffer)
// sees it, its context and the parts it is connected to: the turn and the
// remote path as set, the input it posts recorded, no urgent event, and
// each channel-event wait answered with the next scripted event, then
// input. Connect wires a buffer to it.
//
// Threading: the settings are written before the buffer reads; the waits
// and the posts are locked.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "FakePriorityEvents.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiChannelManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiDeviceManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputThreadServices.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiManager.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiTurn.h"

namespace QvManagerTest {

using namespace QvOrvane;

class FakeInputBufferContext : public IInputBufferContext,
                               public IScpiRemotePath,
                               public IInputEventPump,
                               public FakePriorityEvents {
public:
    void Connect(CScpiInputBuffer& input) { input.Connect(turn, *this, *this, *this); }

    void TraceInput(bool, const char*, uint64_t) override {}
    uint32_t GetRemotePath() override { return remotePath; }
    uint32_t ProcessPrioEvent(uint32_t, uint32_t) override { return ChannelEvent_None; }
    uint32_t WaitForChannelEvent(uint32_t) override
    {
        std::lock_guard<std::mutex> lock(m_waitLock);
        ++waits;
        if (channelEvents.empty()) {
            return ChannelEvent_Input;
        }
        const uint32_t code = channelEvents.front();
        channelEvents.pop_front();
        return code;
    }

    // The channel's session takes the turn (null: none).
    void SetCurrent(IQVScpiChannel* pChannel)
    {
        turn.End();
        if (pChannel != nullptr) {
            turn.Begin(std::make_shared<CScpiSession>(pChannel));
        }
    }

    CScpiTurn turn;
    uint32_t remotePath = 3;
    std::deque<uint32_t> channelEvents;
    int waits = 0;

private:
    std::mutex m_waitLock;
};

}  // namespace QvManagerTest
