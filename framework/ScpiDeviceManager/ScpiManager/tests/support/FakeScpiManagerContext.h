#pragma once
// FakeScpiManagerContext: a scriptable manager for the parts of an SCPI
// manager built alone (the input-buffer, parser-list and service-provider
// parts, through their contexts): identity, current channel and sibling
// parts as set; the events handed to the input thread recorded; the channel
// events the input thread would answer scripted.
//
// Threading: the recording is locked (parts call it from their own threads);
// the settings are written before the part under test runs.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvEvent.h"
#include "QvScpiManagerInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/QvParserList.h"
#include "ScpiDeviceManager/ScpiManager/QvPriorityQueue.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiChannelServiceProvider.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiManager.h"

namespace QvManagerTest {

using namespace QvOrvane;

// An event handed to the input thread.
struct SPosted {
    uint32_t type;
    uint32_t priority;
    IQVScpiChannel* channel;
    int16_t code;  // of an error event
};

class FakeScpiManagerContext : public IInputBufferContext, public IParserListContext, public IChannelServiceContext {
public:
    uint32_t GetRemotePath() override { return remotePath; }
    uint32_t GetSubInstrument() override { return instrument; }
    CInterfacePtr<IQVScpiChannel> GetCurrentChannel() override { return CInterfacePtr<IQVScpiChannel>(current); }
    // Changes with the channel set.
    uint64_t GetCurrentChannelChange() override { return reinterpret_cast<uintptr_t>(current); }
    IQVScpiStatusManagement* GetStatusManagement() override { return pStatus; }

    bool IsMultichannelMode() override { return multichannel; }
    bool IsLockedOut(uint32_t, IQVScpiChannel* pSource) override { return pSource != nullptr && pSource == lockedOut; }

    void PostEvent(uint32_t type, uint32_t priority, IQVScpiChannel* pChannel) override
    {
        std::lock_guard<std::mutex> lock(signals);
        posted.push_back({type, priority, pChannel, 0});
    }
    void PostError(IQVScpiChannel* pChannel, int16_t code, const char*) override
    {
        std::lock_guard<std::mutex> lock(signals);
        posted.push_back({PrioEvent_Error, 0, pChannel, code});
    }
    // The urgent events answer none; each wait answers the next scripted
    // channel event, then input.
    uint32_t ProcessPrioEvent(uint32_t, uint32_t) override { return ChannelEvent_None; }
    uint32_t WaitForChannelEvent(uint32_t) override
    {
        std::lock_guard<std::mutex> lock(signals);
        ++waits;
        if (channelEvents.empty()) {
            return ChannelEvent_Input;
        }
        const uint32_t code = channelEvents.front();
        channelEvents.pop_front();
        return code;
    }
    bool AcknowledgeDeviceClear() override
    {
        std::lock_guard<std::mutex> lock(signals);
        ++acknowledged;
        return true;
    }
    void InsertParser(const std::shared_ptr<CParser>& pParser) override { chain.push_back(pParser); }
    void RemoveParser(const std::shared_ptr<CParser>& pParser) override
    {
        for (auto it = chain.begin(); it != chain.end(); ++it) {
            if (*it == pParser) {
                chain.erase(it);
                return;
            }
        }
    }
    void TraceInput(bool, const char*, uint64_t) override {}
    void DropParkedInput(IQVScpiChannel*) override {}
    bool TakeOwnInput(IQVScpiChannel*) override { return false; }

    std::vector<SPosted> Posted()
    {
        std::lock_guard<std::mutex> lock(signals);
        return posted;
    }

    uint32_t remotePath = 3;
    uint32_t instrument = 0;
    IQVScpiChannel* current = nullptr;
    IQVScpiStatusManagement* pStatus = nullptr;
    bool multichannel = false;
    IQVScpiChannel* lockedOut = nullptr;
    std::deque<uint32_t> channelEvents;
    std::vector<std::shared_ptr<CParser>> chain;

    std::mutex signals;
    std::vector<SPosted> posted;
    int waits = 0;
    int acknowledged = 0;
};

}  // namespace QvManagerTest
