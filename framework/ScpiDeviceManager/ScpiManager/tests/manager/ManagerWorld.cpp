/*
 * Builds the world the manager tests run in and drives it. The constructor installs the trace
 * hook, sets up a root and a command tree, and hands the tree with its sink to a fresh manager. A
 * test then starts the input thread and talks through Send, or begins a turn by hand and uses the
 * manager's parts on its own thread. Codes from the hook gather in a locked list at file scope,
 * since the hook is a plain function with no object of its own. Teardown lets go of the manager
 * first, while what it uses still exists.
 */
#include "ManagerWorld.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "Common/Remote/QvCommandExecutionData.h"
#include "QvComponentManagement.h"
#include "QvInterfaceRegistration.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvManagerTest {

namespace {

std::mutex g_hookLock;
std::condition_variable g_hookChanged;
std::vector<uint32_t> g_hookCodes;

void RecordHook(uint32_t, uint32_t code, uint32_t, int64_t)
{
    if (code == IoTrace_WaitForChannelEvent || code == IoTrace_InputPosted) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_hookCodes.push_back(code);
    g_hookChanged.notify_all();
}

// Makes one command record. The value of nodata comes back as the command number in
// AnsweringSink::Execute, so "BIG" with 3 reaches case 3. The keyword is copied without its
// terminating zero; the memset supplies it, as long as the keyword is shorter than its field.
CMD_SET_RECORD Header(const char* keyword, int32_t nodata, int32_t length)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.Hdr.Keyword, keyword, std::strlen(keyword));
    r.Hdr.NoDataMode = nodata;
    r.Hdr.DataMode = -1;
    r.Hdr.Length = length;
    r.Hdr.Follow = CmdTree::QMARK | CmdTree::UNIT | CmdTree::MESS;
    return r;
}

}  // namespace

// Returns true at once if a GATE? has already begun, for the flag stays set until CloseGate. Call
// CloseGate before using the gate a second time, or this reports the earlier run.
bool AnsweringSink::WaitForGate()
{
    std::unique_lock<std::mutex> guard(m_gateLock);
    return m_gateChanged.wait_for(guard, std::chrono::seconds(10), [&] { return m_bGateEntered; });
}

void AnsweringSink::OpenGate()
{
    std::lock_guard<std::mutex> guard(m_gateLock);
    m_bGateOpen = true;
    m_gateChanged.notify_all();
}

void AnsweringSink::CloseGate()
{
    std::lock_guard<std::mutex> guard(m_gateLock);
    m_bGateEntered = false;
    m_bGateOpen = false;
}

int32_t AnsweringSink::Execute(IQVScpiParser* pParser, uint32_t remotePath, uint32_t instrument, uint32_t command,
                               uint8_t query, const uint32_t (&suffixes)[32], uint64_t count,
                               const SScpiParameter* pParameters, const char* pText, IQVScpiOutputBuffer* pReply)
{
    uint64_t written = 0;
    switch (command) {
    case 1: return pReply->WriteUnit(1, "a", &written);
    case 2: return pReply->WriteUnit(1, "b", &written);
    case 3: {
        const std::string big(kBigSize, 'x');
        return pReply->WriteUnit(big.size(), big.data(), &written);
    }
    case 4: {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSlowMs));
        // The increment comes first, so the first SLOW? answers "1".
        const std::string runs = std::to_string(++slowRuns);
        return pReply->WriteUnit(runs.size(), runs.data(), &written);
    }
    case 5: {
        std::unique_lock<std::mutex> guard(m_gateLock);
        m_bGateEntered = true;
        m_gateChanged.notify_all();
        // The wait gives up the lock while it sleeps, which lets OpenGate take it. Its result is
        // not looked at: after ten seconds "g" is answered even with the gate closed.
        m_gateChanged.wait_for(guard, std::chrono::seconds(10), [&] { return m_bGateOpen; });
        return pReply->WriteUnit(1, "g", &written);
    }
    case 6: {
        CCommandExecutionData data(pParser, remotePath, instrument, command, query != 0, suffixes, count, pParameters,
                                   pText, pReply);
        return data.CompleteExecution(data.GetErrorManagement()->WriteErrorResponse(false, false));
    }
    default: return QvScpiParser_NotTaken;
    }
}

ManagerTest::ManagerTest()
{
    // Throws away reports left by an earlier test, so that a test can count its own.
    host.Take();
    SetIoTraceHook(&RecordHook);
    ClearHookCodes();
    root = std::make_unique<QvDeviceManagerTest::TestRootWithParts>(parts);
    tree = {Header("A", 1, 6),    Header("B", 2, 0),    Header("BIG", 3, 0),
            Header("SLOW", 4, 0), Header("GATE", 5, 0), Header("FERR", 6, 0)};
    for (int i = 0; i < 3; ++i) {
        CMD_SET_RECORD undefined;
        std::memset(&undefined, 0, sizeof undefined);
        std::memcpy(undefined.Hdr.Keyword, "undef", 5);
        tree.push_back(undefined);
    }
    manager = std::make_shared<CQVScpiManager>(&owner, 16, 128);
    manager->GetDevicePart().SetRemotePath(0);
    manager->GetDevicePart().SetInstrument(0);
    // The size is given in bytes: six commands and three "undef" records make nine times the
    // record size.
    manager->GetInputThreadPart().AddCmdSet(
        SCmdSet::Build(&sink, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), "Test", 0, true, true, false, ""));
}

ManagerTest::~ManagerTest()
{
    ReleaseManager();
    root.reset();
    SetIoTraceHook(nullptr);
}

// Does nothing once the manager is gone, so a test may call it before the destructor does. The
// weak pointer is taken before the reset and keeps nothing alive; it is polled 2000 times at 5 ms,
// about ten seconds.
void ManagerTest::ReleaseManager()
{
    if (!manager) {
        return;
    }
    manager->GetInputThreadPart().StopInputThread();
    const std::weak_ptr<CQVScpiManager> weak = manager;
    manager.reset();
    for (int i = 0; i < 2000 && !weak.expired(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(weak.expired()) << "the input thread still holds the manager";
}

void ManagerTest::StartManager()
{
    manager->GetChannelPart().AddConnection(&channel);
    manager->GetInputThreadPart().StartInputThread();
}

void ManagerTest::AttachCurrent(QvTest::FakeChannel& attached)
{
    manager->GetChannelPart().AddConnection(&attached);
    BeginTurnByHand(&attached);
}

// A failed assertion leaves only this function, and the caller goes on without a turn. The clear
// signal is watched before the session is moved into the turn, as the local pointer is empty
// afterwards.
void ManagerTest::BeginTurnByHand(IQVScpiChannel* pChannel)
{
    ASSERT_FALSE(manager->GetInputThreadPart().IsInputThreadRunning());
    auto session = std::make_shared<CScpiSession>(pChannel);
    manager->GetDeviceClearMachine().Watch(session->ClearSignal());
    // Only the input thread begins turns in the manager; the manager's
    // own turn object, begun here as that thread would.
    auto& turn = const_cast<CScpiTurn&>(manager->GetTurn());
    turn.End();
    turn.Begin(std::move(session));
}

bool ManagerTest::WaitForNoTurn()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (manager->GetTurn().Channel() != nullptr && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return manager->GetTurn().Channel() == nullptr;
}

// The count runs over the whole test: with 2 processed so far, one more message waits for 3. A
// test that delivers to the channel directly must raise it too, or the next wait ends early.
void ManagerTest::Send(const std::string& bytes, bool end, int messages)
{
    channel.Deliver(bytes, end);
    processed += messages;
    ASSERT_TRUE(channel.WaitForMessagesProcessed(processed)) << "message not processed: " << bytes;
}

std::vector<uint32_t> ManagerTest::HookCodes()
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    return g_hookCodes;
}

// Looks at all codes since the last clear, so one recorded earlier satisfies it at once. The two
// codes RecordHook skips would run into the time-out.
bool ManagerTest::WaitForHookCode(uint32_t code)
{
    std::unique_lock<std::mutex> guard(g_hookLock);
    return g_hookChanged.wait_for(guard, std::chrono::seconds(10), [&] {
        return std::find(g_hookCodes.begin(), g_hookCodes.end(), code) != g_hookCodes.end();
    });
}

void ManagerTest::ClearHookCodes()
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_hookCodes.clear();
}

}  // namespace QvManagerTest
