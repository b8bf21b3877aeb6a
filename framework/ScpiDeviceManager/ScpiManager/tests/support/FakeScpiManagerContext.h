#pragma once
// FakeScpiManagerContext: a scriptable manager for the parts of an SCPI
// manager built alone (the error, status, input-buffer, parser-list and
// service-provider parts, through their contexts): identity, events, current channel and sibling parts as
// set; the language values and error texts the tests choose; the observer
// signals, the global operations and the events handed to the input thread
// recorded; the channel events the input thread would answer scripted. What a
// test does not set keeps the body of a manager without device manager.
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
#include "ScpiDeviceManager/ScpiManager/QvScpiErrorManagementContext.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiManager.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagementContext.h"

namespace QvManagerTest {

using namespace QvOrvane;

struct SAdded {
    int16_t code;
    std::string text;
    std::string info;
    bool front;
};

struct SRemoved {
    bool overflow;
    uint64_t removed;
    uint64_t left;
};

// An event handed to the input thread.
struct SPosted {
    uint32_t type;
    uint32_t priority;
    IQVScpiChannel* channel;
    int16_t code;  // of an error event
};

class FakeScpiManagerContext : public IErrorManagementContext,
                               public IStatusManagementContext,
                               public IInputBufferContext,
                               public IParserListContext,
                               public IChannelServiceContext {
public:
    uint32_t GetRemotePath() override { return remotePath; }
    uint32_t GetSubInstrument() override { return instrument; }
    CQvEvent* GetDeviceClearEvent() override { return &deviceClear; }
    CQvEvent* GetStopEvent() override { return &stop; }
    CInterfacePtr<IQVScpiChannel> GetCurrentChannel() override { return CInterfacePtr<IQVScpiChannel>(current); }
    // Changes with the channel set.
    uint64_t GetCurrentChannelChange() override { return reinterpret_cast<uintptr_t>(current); }
    IQVScpiErrorManagement* GetErrorManagement() override { return pErrors; }
    IQVScpiStatusManagement* GetStatusManagement() override { return pStatus; }

    bool IsScpi() override { return scpi; }
    uint32_t GetErrorQueueStbBit() override { return stbBit; }
    bool GetClearStbOnChange() override { return clearStbOnChange; }
    bool GetClsClearsPendingOps() override { return clsClearsPending; }
    bool GetSuppressRepeatedErrors() override { return suppressRepeated; }
    bool IsMultichannelMode() override { return multichannel; }
    bool IsLockedOut(uint32_t, IQVScpiChannel* pSource) override { return pSource != nullptr && pSource == lockedOut; }

    bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text) override
    {
        for (const auto& r : registered) {
            if (r.code == code) {
                queueCode = r.queueCode;
                text = r.text;
                return true;
            }
        }
        return IErrorManagementContext::FindErrorText(code, queueCode, text);
    }
    bool FilterError(int16_t code, const std::string&, const std::string&, bool) override { return code == filtered; }
    void ErrorAdded(int16_t code, const std::string& text, const std::string& info, bool front) override
    {
        std::lock_guard<std::mutex> lock(signals);
        added.push_back({code, text, info, front});
    }
    void ErrorsRemoved(bool overflow, uint64_t count, uint64_t left) override
    {
        std::lock_guard<std::mutex> lock(signals);
        removed.push_back({overflow, count, left});
    }
    void PendingOperationsCleared(const std::vector<uint64_t>& ids) override { clearedIds = ids; }
    uint64_t AddGlobalOperation() override { return ++globalTokens; }
    void RemoveGlobalOperation(uint64_t token) override { returnedTokens.push_back(token); }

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

    struct SRegistered {
        int16_t code;
        int16_t queueCode;
        std::string text;
    };

    uint32_t remotePath = 3;
    uint32_t instrument = 0;
    CQvEvent deviceClear{true, false};
    CQvEvent stop{true, false};
    IQVScpiChannel* current = nullptr;
    IQVScpiErrorManagement* pErrors = nullptr;
    IQVScpiStatusManagement* pStatus = nullptr;
    bool scpi = true;
    uint32_t stbBit = 2;
    bool clearStbOnChange = true;
    bool clsClearsPending = false;
    bool suppressRepeated = false;
    bool multichannel = false;
    IQVScpiChannel* lockedOut = nullptr;
    int16_t filtered = 0;
    std::vector<SRegistered> registered;
    std::deque<uint32_t> channelEvents;
    std::vector<std::shared_ptr<CParser>> chain;

    std::mutex signals;
    std::vector<SAdded> added;
    std::vector<SRemoved> removed;
    std::vector<SPosted> posted;
    std::vector<uint64_t> clearedIds;
    uint64_t globalTokens = 0;
    std::vector<uint64_t> returnedTokens;
    int waits = 0;
    int acknowledged = 0;
};

}  // namespace QvManagerTest
