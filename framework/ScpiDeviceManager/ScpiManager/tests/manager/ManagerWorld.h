#pragma once
// An SCPI manager over fakes: a root with the device manager's instrument
// locking (-914), parser-language settings (-926) and trace sink (-937), a device
// manager fake around a real observer list, a command set whose sink answers
// A? "a", B? "b", BIG? with 5,000,000 bytes, the slow SLOW?, the gated GATE?
// and FERR?, and FakeChannel connections.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FakeChannel.h"
#include "QvCommandTreeRecord.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiMultichannelEventObserver.h"
#include "QvScpiParserInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/QvObserverList.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvBScpiParser.h"
#include "TestDeviceManagerParts.h"
#include "TestHost.h"

#include "NotCountedObject.h"

namespace QvManagerTest {

using namespace QvOrvane;

// The device manager as the manager sees it.
class FakeOwner : public CScpiManagerOwner {
public:
    CObserverList& GetObserverList() override { return observers; }
    bool IsMultichannelMode() override { return multichannel; }
    bool IsLockedOut(uint32_t, IQVScpiChannel* pSource) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++lockOutQueries;
        return lockedOut.count(pSource) != 0;
    }
    bool IsScpi() override { return scpi; }
    bool GetSeparateReplies() override { return false; }
    bool IsQueryInterruptedDetectionActive() override { return queryInterruptedDetection; }
    bool GetOptionL() override { return false; }
    void NotifyLanguageMessageEnd(uint32_t, uint32_t) override {}
    bool FindErrorText(int16_t, int16_t&, std::string&) override { return false; }
    std::string GetSortedOptions() override { return "K1,K2"; }
    uint64_t AddGlobalOperation() override { return 1; }
    void RemoveGlobalOperation(uint64_t) override {}
    void RemoveManager(const std::shared_ptr<CQVScpiManager>&) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++removed;
        changed.notify_all();
    }
    bool WaitForRemoved(int count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return removed.load() >= count; });
    }

    CObserverList observers;
    std::atomic<bool> multichannel{false};
    std::atomic<bool> scpi{true};
    std::atomic<bool> queryInterruptedDetection{true};
    std::atomic<int> removed{0};
    std::mutex lock;
    std::condition_variable changed;
    std::set<IQVScpiChannel*> lockedOut;
    int lockOutQueries = 0;
};

// Records the notifications it gets, by name.
class RecordingObserver : public CBScpiMultichannelEventObserver {
public:
    explicit RecordingObserver(uint32_t mask = 0xFFFFFFFFu) : m_mask(mask) {}
    uint32_t GetEventMask() override { return m_mask; }
    void MessageReceived(uint32_t, uint32_t) override { Add("MessageReceived"); }
    void MessageProcessed(uint32_t, uint32_t, bool fallback) override
    {
        Add(fallback ? "MessageProcessed(fallback)" : "MessageProcessed");
    }
    void DeviceClear(uint32_t, uint32_t) override { Add("DeviceClear"); }
    void Trigger(uint32_t, uint32_t) override { Add("Trigger"); }
    void Reset(uint32_t, uint32_t) override { Add("Reset"); }
    void Preset(uint32_t, uint32_t) override { Add("Preset"); }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

private:
    void Add(const char* name)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.emplace_back(name);
    }
    uint32_t m_mask;
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

// Answers A? "a", B? "b" and BIG? with 5,000,000 bytes "x"; SLOW? takes
// kSlowMs and answers how many SLOW? have run; GATE? tells it has begun and
// answers "g" once the gate is open (bounded); FERR? answers the oldest error.
class AnsweringSink : public IQVScpiExecutionSink {
public:
    QV_NOT_COUNTED_OBJECT
    static constexpr int kSlowMs = 30;
    // Waits, with a bound, until a GATE? runs.
    bool WaitForGate();
    void OpenGate();
    void CloseGate();
    std::atomic<int> slowRuns{0};

    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiExecutionSink*>(this) : nullptr;
    }
    int32_t Execute(IQVScpiParser*, uint32_t, uint32_t, uint32_t command, uint8_t, const uint32_t (&)[32], uint64_t,
                    const SScpiParameter*, const char*, IQVScpiOutputBuffer* pReply) override;
    static constexpr uint64_t kBigSize = 5000000;

private:
    std::mutex m_gateLock;
    std::condition_variable m_gateChanged;
    bool m_bGateEntered = false;
    bool m_bGateOpen = false;
};

// A parser that takes nothing.
class StubParser : public CBScpiParser {
public:
    QV_NOT_COUNTED_OBJECT
    int32_t RunParser(IQVScpiInputBuffer*, IQVScpiOutputBuffer*) override { return QvScpiParser_NotTaken; }
    void* GetInterface(int32_t id) override
    {
        return id == -10 || id == QvIID_IQVScpiParser ? static_cast<IQVScpiParser*>(this) : nullptr;
    }

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }
};

// A root for the parsers; the manager with one channel attached, its thread
// running, and the I/O hook recording.
class ManagerTest : public ::testing::Test {
protected:
    ManagerTest();
    ~ManagerTest() override;

    void StartManager();
    // Attaches the channel and gives it the turn, as the input thread does
    // for its message: for parts used on the test thread.
    void AttachCurrent(QvTest::FakeChannel& attached);
    // The test's seam in place of the input thread: a session of the channel
    // (its clear signal watched) begins the manager's turn on this thread,
    // with the input thread not running.
    void BeginTurnByHand(IQVScpiChannel* pChannel);
    // Waits (bounded) until no turn runs: the input thread's turn ends just
    // after its message's reply and its end are told.
    bool WaitForNoTurn();
    // Stops the manager and waits (bounded) until the input thread has let go
    // of it too, so that it never outlives the owner.
    void ReleaseManager();
    // Sends a message and waits until the manager processed it.
    void Send(const std::string& bytes, bool end = true, int messages = 1);
    // The queued errors, oldest first, without taking them.
    std::vector<SScpiErrorEntry> Errors() { return manager->GetErrorPart().GetQueue().GetEntries(); }
    // The I/O hook codes seen so far, without waits (0) and posts (2).
    static std::vector<uint32_t> HookCodes();
    static void ClearHookCodes();
    // Waits, with a bound, until the hook has seen the code.
    static bool WaitForHookCode(uint32_t code);

    QvTest::TestHost& host = QvTest::TestHost::Installed();
    // The instrument locking (-914) with the parser-language settings and the
    // trace sink, at the root for the parsers.
    QvDeviceManagerTest::TestDeviceManagerParts parts;
    std::unique_ptr<QvDeviceManagerTest::TestRootWithParts> root;
    FakeOwner owner;
    AnsweringSink sink;
    std::vector<CMD_SET_RECORD> tree;
    std::shared_ptr<CQVScpiManager> manager;
    QvTest::FakeChannel channel{"first"};
    QvTest::FakeChannel second{"second"};
    int processed = 0;
};

}  // namespace QvManagerTest
