// The management sub-address "HISLIPSERVER" of a main application on a free
// port: listings, attach and detach, diagnostics, the payload limit, and
// both sides of a session hand-over within this process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "HiSlipManagementSupport.h"
#include "Platform/QvDebugOutput.h"
#include "QvDebugTrace.h"
#include "ScpiChannelHiSlip/QvHiSlipClient.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipManagementCommands.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

const std::string kAttach = "SYST:COMM:HISL:PROC:ATT? ";

class HiSlipManagement : public ::testing::Test {
protected:
    void SetUp() override
    {
        first = rig.AddChannel(0);
        ASSERT_TRUE(rig.lastOpen);
        port = rig.Port();
        server = rig.Server();
    }
    void TearDown() override
    {
        // Leave no child entry and no switch behind for the next test.
        Ask(server, "SYST:COMM:HISL:PROC:DET? " + std::to_string(::getpid()));
        GetRunControl()->SetFlags(false, false, false, false);
    }
    std::string AttachText(uint32_t instance, uint32_t childPort, uint32_t pid = static_cast<uint32_t>(::getpid()))
    {
        return kAttach + std::to_string(pid) + "," + std::to_string(instance) + "," + std::to_string(childPort) +
               ",TCPIP::host::hislip" + std::to_string(instance) + "::INSTR\n";
    }

    Rig rig;
    IQVInterfaceBase* first = nullptr;
    uint16_t port = 0;
    CHiSlipServer* server = nullptr;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The next message on the peer is FatalError with the code and text.
void ExpectFatal(RawPeer& peer, EHiSlipFatalError code, const std::string& text)
{
    Message m;
    ASSERT_TRUE(peer.Receive(m)) << text;
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::FatalError) << text;
    EXPECT_EQ(m.header.controlCode, static_cast<uint8_t>(code)) << text;
    EXPECT_EQ(m.payload, text);
}

// A TCP port that this test holds, so that no other test names a hand-over
// channel after it meanwhile.
struct HeldPort {
    QvPlatform::CSocket socket = QvPlatform::CSocket::CreateTcp(AF_INET, false);
    uint16_t port = 0;
    HeldPort()
    {
        EXPECT_TRUE(socket.BindAny(AF_INET, 0));
        port = socket.GetLocalPort();
    }
};

}  // namespace

TEST_F(HiSlipManagement, HelpInAnyCaseListsTheTenCommandsInOrder)
{
    CHiSlipClient client;
    ASSERT_TRUE(client.OpenSubaddress("127.0.0.1", port, "HISLIPSERVER"));
    std::string reply;
    ASSERT_TRUE(client.Query("help", reply));
    EXPECT_EQ(Lines(reply),
              (std::vector<std::string>{"DIAG:KREM:TMON:ENAB:RPC", "DIAG:KREM:TMON:ENAB:TRAC",
                                        "DIAG:KREM:TMON:ENAB:STAT", "DIAG:KREM:TMON:ENAB:TIM", "HELP", "INSTR",
                                        "SYST:COMM:HISL:INFO?", "SYST:HELP:HEAD?", "WHO", "WHOAMI"}));
    EXPECT_EQ(reply.back(), '\n');
    ASSERT_TRUE(client.Query("Syst:Help:Head?", reply));
    EXPECT_EQ(reply, kHiSlipManagementHelp);
}

TEST_F(HiSlipManagement, WhoamiIsTheServerResourceWithoutLineFeed)
{
    CHiSlipClient client;
    ASSERT_TRUE(client.OpenSubaddress("127.0.0.1", port, "HISLIPSERVER"));
    std::string reply;
    ASSERT_TRUE(client.Query("whoami", reply));
    EXPECT_EQ(reply, server->GetServerResource());
    EXPECT_NE(reply.back(), '\n');
}

TEST_F(HiSlipManagement, WhoListsEverySessionInIdOrder)
{
    RawSession instrument;
    ASSERT_TRUE(instrument.Open(port, "hislip0"));
    CHiSlipClient client;
    ASSERT_TRUE(client.OpenSubaddress("127.0.0.1", port, "HISLIPSERVER"));
    std::string reply;
    ASSERT_TRUE(client.Query("WHO", reply));
    const size_t data = reply.find("DATA(hislip0) 127.0.0.1:");
    const size_t management = reply.find("DATA(hislipserver) 127.0.0.1:");
    ASSERT_NE(data, std::string::npos) << reply;
    ASSERT_NE(management, std::string::npos) << reply;
    // Session IDs are random: the listing follows them, not the order of connects.
    EXPECT_EQ(data < management, instrument.Id() < client.GetSessionId()) << reply;
    EXPECT_NE(reply.find("CTRL(hislip0) 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(reply.back(), '\n');
}

TEST_F(HiSlipManagement, InstrumentsListTheVisaResources)
{
    IQVInterfaceBase* second = rig.AddChannel(3);
    ASSERT_TRUE(rig.lastOpen);
    EXPECT_EQ(Ask(server, "instr"), Rig::VisaResource(first) + "\n" + Rig::VisaResource(second) + "\n");
}

TEST_F(HiSlipManagement, PayloadOf10000BytesIsReadAndOneMoreIsFatal)
{
    FakeHiSlipSession exact("WHOAMI" + std::string(10000 - 6, ' '));
    ASSERT_EQ(server->GetPayloadLimit(), 10000u);
    EXPECT_TRUE(server->HandleMessage(&exact, exact.Header(0x00000042u), exact.payload));
    ASSERT_EQ(exact.sent.size(), 1u);
    EXPECT_EQ(exact.sent[0].payload, server->GetServerResource());
    EXPECT_EQ(exact.sent[0].header.Type(), EHiSlipMessageType::DataEnd);
    EXPECT_EQ(exact.sent[0].header.controlCode, 0);
    EXPECT_EQ(exact.sent[0].header.messageParameter, 0x00000042u);

    // Beyond the limit the session hands the header with no payload.
    FakeHiSlipSession over("WHOAMI" + std::string(10001 - 6, ' '));
    EXPECT_FALSE(server->HandleMessage(&over, over.Header(), std::string()));
    EXPECT_EQ(over.fatalCode, 0);
    EXPECT_EQ(over.fatalText, "HiSLIP protocol error: payload exceeds diagnostic limits");
    EXPECT_TRUE(over.sent.empty());
}

TEST_F(HiSlipManagement, EveryReplyCarriesTheRequestsMessageId)
{
    CHiSlipClient client;
    ASSERT_TRUE(client.OpenSubaddress("127.0.0.1", port, "HISLIPSERVER"));
    for (uint32_t id : {0xFFFFFF00u, 0x12345678u, 0u}) {
        FakeHiSlipSession session("help");
        ASSERT_TRUE(server->HandleMessage(&session, session.Header(id), session.payload));
        ASSERT_EQ(session.sent.size(), 1u);
        EXPECT_EQ(session.sent[0].header.messageParameter, id);
    }
}

TEST_F(HiSlipManagement, AttachShowsTheChildInTheProcessListingAndDetachRemovesIt)
{
    EXPECT_EQ(Ask(server, AttachText(12, 48812)), "1");
    std::string info = Ask(server, "SYST:COMM:HISL:INFO?");
    EXPECT_NE(info.find("12, PID=" + std::to_string(::getpid()) + ", port=48812, \"TCPIP::host::hislip12::INSTR\"\n"),
              std::string::npos)
        << info;
    EXPECT_EQ(info.rfind("0, PID=" + std::to_string(::getpid()) + ", port=" + std::to_string(port) + ", \"" +
                             Rig::VisaResource(first) + "\"\n",
                         0),
              0u)
        << info;
    // A second attach of the instance replaces the first.
    EXPECT_EQ(Ask(server, AttachText(12, 48899)), "1");
    info = Ask(server, "SYST:COMM:HISL:INFO?");
    EXPECT_EQ(info.find("port=48812"), std::string::npos);
    EXPECT_NE(info.find("12, PID=" + std::to_string(::getpid()) + ", port=48899"), std::string::npos);
    // Detach names the process id: all its instances go.
    EXPECT_EQ(Ask(server, AttachText(13, 48813)), "1");
    EXPECT_EQ(Ask(server, "SYST:COMM:HISL:PROC:DET? 12"), "1");
    EXPECT_NE(Ask(server, "SYST:COMM:HISL:INFO?").find("12, PID="), std::string::npos);
    EXPECT_EQ(Ask(server, "SYST:COMM:HISL:PROC:DET? " + std::to_string(::getpid()) + "\n"), "1");
    info = Ask(server, "SYST:COMM:HISL:INFO?");
    EXPECT_EQ(info.find("12, PID="), std::string::npos);
    EXPECT_EQ(info.find("13, PID="), std::string::npos);
    EXPECT_EQ(server->GetChildPort(12), 0u);
}

TEST_F(HiSlipManagement, AttachAndDetachOnlyFromLoopbackPeers)
{
    EXPECT_EQ(Ask(server, AttachText(14, 48814), "10.0.0.7:49152"), "0");
    EXPECT_EQ(server->GetChildPort(14), 0u);
    EXPECT_EQ(Ask(server, AttachText(14, 48814), "::1:49152"), "1");
    EXPECT_EQ(server->GetChildPort(14), 48814u);
    EXPECT_EQ(Ask(server, "SYST:COMM:HISL:PROC:DET? " + std::to_string(::getpid()), "192.168.1.2:5"), "0");
    EXPECT_EQ(server->GetChildPort(14), 48814u);
    EXPECT_EQ(Ask(server, AttachText(15, 48815), "::ffff:127.0.0.1:3"), "1");
    EXPECT_EQ(Ask(server, AttachText(16, 48816), "unknown"), "0");
}

TEST_F(HiSlipManagement, TakeSessionOverTcpIsAlwaysRefused)
{
    ClientPair pair;
    ASSERT_TRUE(pair.Open());
    const std::string command = BuildHiSlipTakeSessionCommand(WriteHiSlipSessionRecord(RecordFor(0, 0x4000)));
    EXPECT_EQ(Ask(server, command), "0");
    EXPECT_FALSE(server->FindSession(0x4000));
}

TEST_F(HiSlipManagement, UnknownTextGetsErrorAndLeavesTheSwitches)
{
    rig.functionality.diagnoseMode = true;
    const bool traceBefore = IsDebugTraceEnabled();
    EXPECT_EQ(Ask(server, "DIAG:KREM:TMON:ENAB:RPC"), "");
    CPerformanceDiagnose::CRunControl& switches = *GetRunControl();
    ASSERT_TRUE(switches.m_bRpc);
    for (const char* text : {"", "*IDN?", "SYST:COMM:HISL:PROC:ATT?", "SYST:COMM:HISL:PROC:ATT? "}) {
        EXPECT_EQ(Ask(server, text).rfind("ERROR", 0), 0u) << text;
        EXPECT_TRUE(switches.m_bRpc) << text;
        EXPECT_TRUE(IsDebugTraceEnabled()) << text;
    }
    EXPECT_EQ(server->GetChildPort(0), 0u);
    switches.SetFlags(false, false, false, false);
    SetDebugTraceEnabled(traceBefore);
}

TEST_F(HiSlipManagement, DiagnosticSwitchesNeedRemoteDiagnoseMode)
{
    CPerformanceDiagnose::CRunControl& switches = *GetRunControl();
    switches.SetFlags(false, false, false, false);
    const bool traceBefore = IsDebugTraceEnabled();
    EXPECT_EQ(Ask(server, "DIAG:KREM:TMON:ENAB:RPC;DIAG:KREM:TMON:ENAB:TIM"), "");
    EXPECT_FALSE(switches.m_bRpc);
    EXPECT_FALSE(switches.m_bTim);

    rig.functionality.diagnoseMode = true;
    EXPECT_EQ(Ask(server, "diag:krem:tmon:enab:rpc;DIAG:KREM:TMON:ENAB:TIM"), "");
    EXPECT_TRUE(switches.m_bRpc);
    EXPECT_TRUE(switches.m_bTim);
    EXPECT_FALSE(switches.m_bTrac);
    EXPECT_FALSE(switches.m_bStat);
    EXPECT_TRUE(IsDebugTraceEnabled());
    EXPECT_EQ(Ask(server, "DIAG:KREM:TMON:ENAB:NONE"), "");
    EXPECT_FALSE(switches.m_bRpc);
    EXPECT_FALSE(switches.m_bTim);
    EXPECT_FALSE(IsDebugTraceEnabled());
    SetDebugTraceEnabled(traceBefore);
}

// ---- the child's side: taking a session over ----------------------------------

class HiSlipTakeOver : public HiSlipManagement {
protected:
    void SetUp() override
    {
        HiSlipManagement::SetUp();
        rig.AddChannel(10);
        ASSERT_TRUE(rig.lastOpen);
    }
    std::string Take(ClientPair& pair, const std::string& record, pid_t sender = ::getpid())
    {
        CHiSlipPassedSockets passed(pair.Passed(), sender);
        return server->TakeSessionCommand(BuildHiSlipTakeSessionCommand(record), passed);
    }
};

TEST_F(HiSlipTakeOver, TakenSessionAnswersTheClient)
{
    ClientPair pair;
    ASSERT_TRUE(pair.Open());
    ASSERT_EQ(Take(pair, WriteHiSlipSessionRecord(RecordFor(10, 0x4321))), "1");
    pair.CloseServerEnds();
    Message m;
    ASSERT_TRUE(pair.async.Receive(m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::AsyncInitializeResponse);
    EXPECT_EQ(m.header.messageParameter, kHiSlipVendorId);
    RawSession client;
    client.sync = std::move(pair.sync);
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(client.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
    EXPECT_NE(Ask(server, "WHO").find("DATA(hislip10) 127.0.0.1:"), std::string::npos);
    EXPECT_TRUE(server->FindSession(0x4321));
}

TEST_F(HiSlipTakeOver, AClientGoneBeforeItsAnswerEndsTheTakeOverWithoutDeadlock)
{
    // The workers see the reset while the answer fails to go out: the one
    // closes the session, the other abandons the take-over.
    for (uint16_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ClientPair pair;
        ASSERT_TRUE(pair.Open());
        pair.sync.Reset();
        pair.async.Reset();
        const uint16_t id = static_cast<uint16_t>(0x4500 + i);
        EndsWithin(2 * kWaitMs, "the take-over", [&] { Take(pair, WriteHiSlipSessionRecord(RecordFor(10, id))); });
        EXPECT_TRUE(Eventually([&] { return !server->FindSession(id); }));
        EXPECT_TRUE(rig.admin.WaitForConnections(0));
    }
    // The server is free for the next take-over and for its sessions.
    ClientPair pair;
    ASSERT_TRUE(pair.Open());
    ASSERT_EQ(Take(pair, WriteHiSlipSessionRecord(RecordFor(10, 0x4600))), "1");
    Message m;
    ASSERT_TRUE(pair.async.Receive(m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::AsyncInitializeResponse);
}

TEST_F(HiSlipTakeOver, BadRecordsAreRefusedAndTheConnectionsStayOpen)
{
    RawSession existing;
    ASSERT_TRUE(existing.Open(port, "hislip10"));
    SHiSlipSessionRecord overlapped = RecordFor(10, 0x4400);
    overlapped.overlappedMode = 1;
    const std::string good = WriteHiSlipSessionRecord(RecordFor(10, 0x4401));
    std::string otherCase = good;
    otherCase.replace(29, 3, "pid");
    struct Case {
        const char* name;
        std::string record;
        pid_t sender;
    };
    const Case cases[] = {
        {"OverlappedMode 1", WriteHiSlipSessionRecord(overlapped), ::getpid()},
        {"no end marker", good.substr(0, 217), ::getpid()},
        {"name in other case", otherCase, ::getpid()},
        {"instrument the child lacks", WriteHiSlipSessionRecord(RecordFor(11, 0x4402)), ::getpid()},
        {"pid other than the sender's", good, ::getpid() + 1},
        {"session ID in use", WriteHiSlipSessionRecord(RecordFor(10, existing.Id())), ::getpid()},
    };
    for (const Case& c : cases) {
        ClientPair pair;
        ASSERT_TRUE(pair.Open()) << c.name;
        EXPECT_EQ(Take(pair, c.record, c.sender), "0") << c.name;
        // Nothing was shut down: the "main application" still reaches the client.
        const std::string data = RawPeer::Encode(EHiSlipMessageType::Data, 0, 0);
        ASSERT_EQ(QvPlatform::SendGatherOn(pair.syncFd, data.data(), data.size(), nullptr, 0), 16) << c.name;
        Message m;
        ASSERT_TRUE(pair.sync.Receive(m)) << c.name;
        EXPECT_EQ(m.header.Type(), EHiSlipMessageType::Data) << c.name;
    }
    EXPECT_FALSE(server->FindSession(0x4401));
    // The existing session keeps its entry and still works.
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(existing.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
}

TEST_F(HiSlipTakeOver, MalformedCommandsAreRefused)
{
    ClientPair pair;
    ASSERT_TRUE(pair.Open());
    for (const std::string& command :
         {std::string("SYST:COMM:HISL:TAKE:SESS? #0 "), std::string("SYST:COMM:HISL:TAKE:SESS? #15abc"),
          std::string("WHO"), std::string("SYST:COMM:HISL:TAKE:SESS? #3999") + std::string(240, 'x')}) {
        CHiSlipPassedSockets passed(pair.Passed(), ::getpid());
        EXPECT_EQ(server->TakeSessionCommand(command, passed), "0") << command;
    }
}

// ---- the main application's side: handing a session over ----------------------

TEST_F(HiSlipManagement, RefusingChildMeansTooManyConnections)
{
    HeldPort child;
    std::mutex lock;
    std::string seen;
    size_t passed = 0;
    CHiSlipHandOverListener listener;
    ASSERT_TRUE(listener.Start(child.port, [&](const std::string& command, CHiSlipPassedSockets& sockets) {
        std::lock_guard<std::mutex> guard(lock);
        seen = command;
        passed = sockets.Count();
        return std::string("0");
    }));
    ASSERT_EQ(Ask(server, AttachText(12, child.port)), "1");
    RawSession s;
    ASSERT_TRUE(s.OpenSync(port, "hislip12"));
    ASSERT_TRUE(s.async.Connect(port));
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncInitialize, 0, s.Id()));
    ExpectFatal(s.async, EHiSlipFatalError::TooManyConnections, HiSlipText::kTooManyConnections);
    listener.Stop();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(seen.size(), 271u);
    EXPECT_EQ(seen.substr(0, 31), "SYST:COMM:HISL:TAKE:SESS? #3240");
    EXPECT_EQ(passed, 2u);
    SHiSlipSessionRecord record;
    ASSERT_EQ(ReadHiSlipSessionRecord(seen.substr(31), record), EHiSlipRecordResult::Ok);
    EXPECT_EQ(record.processId, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(record.instrument, 12u);
    EXPECT_EQ(record.sessionId, s.Id());
    EXPECT_EQ(record.clientVendorId, 0x5445);
    EXPECT_EQ(record.versionMajor, 1);
    EXPECT_FALSE(server->FindSession(s.Id()));
}

TEST_F(HiSlipManagement, UnreachableOrForeignChildIsNotAccessible)
{
    HeldPort nobody;
    HeldPort impostor;
    std::atomic<int> calls{0};
    CHiSlipHandOverListener listener;
    ASSERT_TRUE(listener.Start(impostor.port, [&](const std::string&, CHiSlipPassedSockets&) {
        ++calls;
        return std::string("1");
    }));
    ASSERT_EQ(Ask(server, AttachText(12, nobody.port)), "1");
    // The listener of this port is not the process that attached.
    ASSERT_EQ(Ask(server, AttachText(13, impostor.port, static_cast<uint32_t>(::getpid()) + 1)), "1");
    for (const char* subaddress : {"hislip12", "hislip13"}) {
        RawSession s;
        ASSERT_TRUE(s.OpenSync(port, subaddress));
        ASSERT_TRUE(s.async.Connect(port));
        ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncInitialize, 0, s.Id()));
        ExpectFatal(s.async, EHiSlipFatalError::Unidentified, HiSlipText::kChildNotAccessible);
    }
    listener.Stop();
    EXPECT_EQ(calls.load(), 0);
    Ask(server, "SYST:COMM:HISL:PROC:DET? " + std::to_string(::getpid() + 1));
}

TEST_F(HiSlipManagement, OtherClientsAreServedWhileTheChildIsSlowToAnswer)
{
    // The child holds its answer until the other clients were served (2 s at
    // most, then it answers anyway): while the hand-over waits for it, a
    // session that is open and one that opens now are answered.
    HeldPort child;
    std::mutex lock;
    std::condition_variable changed;
    bool bChildAsked = false;
    bool bOthersServed = false;
    std::vector<std::string> order;
    CHiSlipHandOverListener listener;
    ASSERT_TRUE(listener.Start(child.port, [&](const std::string&, CHiSlipPassedSockets&) {
        std::unique_lock<std::mutex> guard(lock);
        bChildAsked = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(2), [&] { return bOthersServed; });
        order.emplace_back("child answers");
        return std::string("0");
    }));
    ASSERT_EQ(Ask(server, AttachText(12, child.port)), "1");
    RawSession open;
    ASSERT_TRUE(open.Open(port, "hislip0"));
    RawSession handed;
    ASSERT_TRUE(handed.OpenSync(port, "hislip12"));
    ASSERT_TRUE(handed.async.Connect(port));
    ASSERT_TRUE(handed.async.Send(EHiSlipMessageType::AsyncInitialize, 0, handed.Id()));
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return bChildAsked; }));
    }
    std::string reply;
    uint32_t id = 0;
    EXPECT_TRUE(open.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
    RawSession opened;
    reply.clear();
    EXPECT_TRUE(opened.Open(port, "hislip0") && opened.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
    {
        std::lock_guard<std::mutex> guard(lock);
        order.emplace_back("others served");
        bOthersServed = true;
        changed.notify_all();
    }
    // The refusal as before: FatalError on both channels, then both close.
    ExpectFatal(handed.async, EHiSlipFatalError::TooManyConnections, HiSlipText::kTooManyConnections);
    ExpectFatal(handed.sync, EHiSlipFatalError::TooManyConnections, HiSlipText::kTooManyConnections);
    EXPECT_TRUE(handed.async.WaitClosed());
    EXPECT_TRUE(handed.sync.WaitClosed());
    listener.Stop();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(order, (std::vector<std::string>{"others served", "child answers"}));
    EXPECT_FALSE(server->FindSession(handed.Id()));
}

// ---- the message trace of the sessions ----------------------------------------

TEST_F(HiSlipManagement, SessionsTraceTheirMessagesOnlyWhileRpcIsOn)
{
    std::mutex lock;
    std::vector<std::string> lines;
    auto previous = QvPlatform::SetDebugOutputSink([&](std::string_view line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.emplace_back(line);
    });
    const bool traceBefore = IsDebugTraceEnabled();
    auto idn = [&] {
        RawSession s;
        std::string reply;
        uint32_t id = 0;
        return s.Open(port, "hislip0") && s.Query("*IDN?\n", reply, id) && reply == FakeScpiManager::kIdn;
    };
    ASSERT_TRUE(idn());
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("[HISLIP]"), std::string::npos) << line;
        }
        lines.clear();
    }
    rig.functionality.diagnoseMode = true;
    Ask(server, "DIAG:KREM:TMON:ENAB:RPC");
    ASSERT_TRUE(idn());
    Ask(server, "DIAG:KREM:TMON:ENAB:NONE");
    QvPlatform::SetDebugOutputSink(previous);
    SetDebugTraceEnabled(traceBefore);
    std::lock_guard<std::mutex> guard(lock);
    auto has = [&](const std::string& piece) {
        for (const std::string& line : lines) {
            if (line.find(piece) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(
        has(" INIT HDR < 48 53 00 00 45 54 00 01 07 00 00 00 00 00 00 00 : HS.Initialize, "
            "ClientProtocolVersion=1.0, ClientVendorID=Teradyne, 7 bytes payload (subaddr)"));
    EXPECT_TRUE(has(" INIT DAT < 68 69 73 6C 69 70 30 : hislip0"));
    EXPECT_TRUE(has(" DATA HDR > ") && has("HS.InitializeResponse, ControlCode=PreferSynchronized"));
    EXPECT_TRUE(has(" CTRL HDR > ") && has("HS.AsyncInitializeResponse, ServerVendorID=Ostrand"));
    EXPECT_TRUE(has("HS.DataEnd, MessageID=0xFFFFFF00, 20 bytes payload (counted data)"));
    EXPECT_TRUE(has(" DATA DAT < 2A 49 44 4E 3F 0A : *IDN?."));
}
