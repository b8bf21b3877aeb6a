#pragma once
// FakeInputThreadParts: the manager as the input-thread part (CScpiManager)
// sees it, its context and the parts it drives: the turn as set (SetCurrent),
// the queue's event set and its pops answered with the scripted events (then
// none), and every call that changes something recorded by name in order
// (what is only asked is not). The input and output buffers the parsers are
// handed are its own, empty; it answers look-ups with nothing. Parts() gives
// what the part is built with.
//
// Threading: one thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "QvEvent.h"
#include "QvInterfacePtr.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiResultCodes.h"
#include "ScpiDeviceManager/ScpiManager/QvDeviceClear.h"
#include "ScpiDeviceManager/ScpiManager/QvPriorityQueue.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiChannelManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiCommonCommands.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiDeviceManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiErrorManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputThreadContext.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiManager.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiOutputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiTraceManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiTurn.h"

namespace QvManagerTest {

using namespace QvOrvane;

class FakeInputThreadParts : public IScpiInputThreadContext,
                             public IQVScpiInputBuffer,
                             public IInputBufferControl,
                             public IQVScpiOutputBuffer,
                             public IOutputMessageControl,
                             public IChannelControl,
                             public IDeviceSettings,
                             public IErrorQueueControl,
                             public IStatusControl,
                             public IMacroControl,
                             public IInputTraceReapply,
                             public IInputEventQueue,
                             public IDeviceClearExecution,
                             public IScpiTrigger {
public:
    SInputThreadParts Parts()
    {
        return SInputThreadParts{turn,  *this, *this, *this, *this, *this, *this,
                                 *this, *this, *this, *this, *this, *this, *this};
    }

    // The channel's session takes the turn (null: none).
    void SetCurrent(IQVScpiChannel* pChannel)
    {
        turn.End();
        if (pChannel != nullptr) {
            turn.Begin(std::make_shared<CScpiSession>(pChannel));
        }
    }

    // An event the next pop gives.
    void Script(uint32_t type, IQVScpiChannel* pChannel, int32_t code = 0, const char* pText = "")
    {
        CPriorityEvent event;
        event.m_iType = type;
        event.m_pObject = CInterfacePtr<IQVScpiChannel>(pChannel);
        event.m_iCode = code;
        event.m_sText = pText;
        events.push_back(std::move(event));
    }

    // IQVInterfaceBase, of both buffers.
    void* ForwardGetInterface(int32_t) override { return nullptr; }
    void* GetInterface(int32_t) override { return nullptr; }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    // IScpiInputThreadContext
    std::shared_ptr<CScpiManager> ShareInputThreadPart() override { return nullptr; }
    bool HasDeviceManager() override { return true; }
    void ReturnToDeviceManager() override { calls.push_back("ReturnToDeviceManager"); }
    bool IsScpi() override { return true; }
    bool IsMultichannelMode() override { return false; }
    bool GetOptionL() override { return false; }
    void SignalMessageReceived(uint32_t, uint32_t) override { calls.push_back("SignalMessageReceived"); }
    void SignalMessageProcessed(uint32_t, uint32_t, bool) override { calls.push_back("SignalMessageProcessed"); }
    void NotifyLanguageMessageEnd(uint32_t, uint32_t) override { calls.push_back("NotifyLanguageMessageEnd"); }

    // IQVScpiInputBuffer: empty.
    int32_t Read(uint64_t, uint64_t, char*, uint64_t* pRead) override
    {
        *pRead = 0;
        return 0;
    }
    int32_t GetPointer(uint64_t, uint64_t, const char**, uint64_t* pRead, uint8_t* pEnd) override
    {
        *pRead = 0;
        *pEnd = 1;
        return 0;
    }
    void Discard(uint64_t, uint8_t) override { calls.push_back("Discard"); }
    void ClearEnd() override {}
    uint64_t GetMaxSize() override { return 0; }
    uint64_t GetFillLevel() override { return 0; }
    int32_t ReadLine(uint64_t, uint64_t, char*, uint64_t* pRead, uint8_t* pEnd, uint8_t* pReset) override
    {
        *pRead = 0;
        *pEnd = 1;
        *pReset = 0;
        return 0;
    }
    bool Insert(uint64_t, const char*, uint64_t) override { return false; }
    int32_t ReadTimeout(uint64_t offset, uint64_t count, uint32_t, char* pDestination, uint64_t* pRead) override
    {
        return Read(offset, count, pDestination, pRead);
    }
    void SetHeaderPath(uint64_t, const char*) override { calls.push_back("SetHeaderPath"); }
    void GetHeaderPath(uint64_t* pLengthPlusOne, const char** ppText) override
    {
        *pLengthPlusOne = headerPath.size() + 1;
        *ppText = headerPath.c_str();
    }

    // IInputBufferControl
    bool SkipOverlongMessage() override { return false; }
    bool IsOverlong() const override { return false; }
    void EndOfMessage() override { calls.push_back("EndOfMessage"); }
    int32_t FetchTurnInput() override
    {
        calls.push_back("FetchTurnInput");
        return 0;
    }
    const std::string& GetHeaderPathText() const override { return headerPath; }
    void SetHeaderPathOnly(const std::string& path) override { headerPath = path; }
    void RestoreHeaderPathFromUnitStart() override { calls.push_back("RestoreHeaderPathFromUnitStart"); }

    // IQVScpiOutputBuffer: takes nothing.
    int32_t WriteUnit(uint64_t, const char*, uint64_t* pWritten) override
    {
        *pWritten = 0;
        return 0;
    }
    int32_t WriteData(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        return WriteUnit(count, pBytes, pWritten);
    }
    int32_t WriteUnitDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        return WriteUnit(count, pBytes, pWritten);
    }
    int32_t WriteDataDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        return WriteUnit(count, pBytes, pWritten);
    }
    int32_t EndMessage() override
    {
        calls.push_back("EndMessage");
        return 0;
    }
    int32_t FlushPartial() override { return 0; }
    uint64_t GetCapacity() override { return 0; }
    uint64_t GetFreeSpace() override { return 0; }
    bool SetTerminator(const char*) override { return true; }
    void SuppressTerminator() override {}
    char* GetWritePointer(char** ppPointer) override
    {
        *ppPointer = nullptr;
        return nullptr;
    }
    void SetWritePointer(char*) override {}
    bool HasData() override { return false; }

    // IOutputMessageControl
    void ResetMessage() override { calls.push_back("ResetMessage"); }
    void EndTurn() override { calls.push_back("EndTurn"); }
    int32_t EndProcessedMessage(bool& bChannelTold) override
    {
        bChannelTold = false;
        return EndMessage();
    }

    // IChannelControl
    bool IsAttached(IQVScpiChannel* pChannel) override { return pChannel != nullptr; }
    void GetConnections(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) override { channels.clear(); }
    void NotifyMessageProcessed(IQVScpiChannel*) override { calls.push_back("NotifyMessageProcessed"); }
    void ReleaseLater() override { calls.push_back("ReleaseLater"); }
    void ReleaseConnections() override { calls.push_back("ReleaseConnections"); }

    // IDeviceSettings
    uint32_t GetRemotePath() override { return 3; }
    uint32_t GetInstrument() override { return 0; }
    uint32_t GetLockTimeout() override { return lockTimeout; }
    void SetLockTimeout(uint32_t timeoutMs) override
    {
        lockTimeout = timeoutMs;
        calls.push_back("SetLockTimeout(" + std::to_string(timeoutMs) + ")");
    }

    // IErrorQueueControl
    void AddError(int16_t code, const char* pInfo) override
    {
        calls.push_back("AddError(" + std::to_string(code) + "," + pInfo + ")");
    }
    void ClearErrorQueue() override { calls.push_back("ClearErrorQueue"); }
    void GetQueueSizes(uint64_t* pQueueSize, uint64_t* pInfoLength) override
    {
        *pQueueSize = 16;
        *pInfoLength = 128;
    }
    void AddClientError(IQVScpiChannel*, int16_t code, const char* pInfo) override { AddError(code, pInfo); }

    // IStatusControl
    void ApplyScpiMode() override { calls.push_back("ApplyScpiMode"); }
    void ClearPendingOperations() override { calls.push_back("ClearPendingOperations"); }
    void ClearStatus() override { calls.push_back("ClearStatus"); }
    void PresetStatus() override { calls.push_back("PresetStatus"); }

    // IMacroControl
    int32_t ParseMacro(IQVScpiInputBuffer*, IQVScpiOutputBuffer*) override { return QvScpiParser_NotTaken; }
    bool PurgeMacros() override
    {
        calls.push_back("PurgeMacros");
        return true;
    }
    bool SetMacrosEnabled(bool bEnabled) override
    {
        calls.push_back(bEnabled ? "SetMacrosEnabled(on)" : "SetMacrosEnabled(off)");
        return true;
    }

    // IInputTraceReapply
    void ReapplyInputTrace() override { calls.push_back("ReapplyInputTrace"); }

    // IInputEventQueue; Clear empties the output buffer too.
    void Push(uint32_t type, uint32_t, IQVScpiChannel*) override
    {
        calls.push_back("Push(" + std::to_string(type) + ")");
    }
    void PushInputBehind(IQVScpiChannel*, EInputTurn) override { calls.push_back("PushInputBehind"); }
    void PushInputFirst(IQVScpiChannel*, EInputTurn) override { calls.push_back("PushInputFirst"); }
    bool Pop(uint32_t, CPriorityEvent& event) override
    {
        if (events.empty()) {
            return false;
        }
        event = std::move(events.front());
        events.pop_front();
        return true;
    }
    bool HoldsEventUpTo(uint32_t) override { return !events.empty(); }
    uint32_t WaitForEvent(uint32_t, CQvEvent& stop, uint32_t) override
    {
        return stop.IsSet() ? CQvEvent::WaitResult_Signaled : CQvEvent::WaitResult_Signaled + 1;
    }
    void InterruptWait() override {}
    void Clear() override { calls.push_back("Clear"); }
    bool IsEmpty() override { return events.empty(); }
    bool HoldsInputBesides(const std::vector<IQVScpiChannel*>&) override { return false; }
    CQvEvent& GetQueueEvent() override { return queueEvent; }

    // IDeviceClearExecution
    void Execute(IQVScpiChannel* pChannel) override
    {
        calls.push_back(pChannel == nullptr ? "Execute(none)" : "Execute");
    }
    void Watch(const std::shared_ptr<CClearSignal>&) override {}

    // IScpiTrigger
    void Trigger(IQVScpiChannel*) override { calls.push_back("Trigger"); }

    CScpiTurn turn;
    std::string headerPath;
    uint32_t lockTimeout = 5000;
    std::deque<CPriorityEvent> events;
    std::vector<std::string> calls;
    CQvEvent queueEvent{false, false};  // manual reset, set: a pop is always tried
};

}  // namespace QvManagerTest
