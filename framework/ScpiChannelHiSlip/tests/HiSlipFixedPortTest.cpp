// The fixed ports: a main application on 4880, a child on 48800 plus its
// instance that registers at the main application's server on 4880.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "HiSlipTestSupport.h"
#include "Platform/QvPlatformSocket.h"
#include "ScpiChannelHiSlip/QvHiSlipClient.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

constexpr const char kRegisteringFailed[] = "Registering at main HiSlip server failed.";

std::string Host()
{
    std::string host;
    EXPECT_TRUE(QvPlatform::GetLocalHostName(host));
    return host;
}

int CountReports(const std::vector<QvTest::Report>& reports, const std::string& message)
{
    int n = 0;
    for (const auto& r : reports) {
        n += r.message == message ? 1 : 0;
    }
    return n;
}

bool IdnOn(uint16_t port, const char* subaddress)
{
    RawSession s;
    std::string reply;
    uint32_t id = 0;
    return s.Open(port, subaddress) && s.Query("*IDN?\n", reply, id) && reply == FakeScpiManager::kIdn;
}

// The child of instance 10; its failed registering (no main application
// listens) is taken from the reports.
IQVInterfaceBase* StartChildTen(Rig& rig)
{
    rig.admin.role = {false, 10};
    IQVInterfaceBase* p = rig.AddChannel(10, 4880);
    QvTest::TestHost::Installed().Take();
    return p;
}

// The child's process listing of itself alone.
std::string OwnListing(IQVInterfaceBase* p)
{
    return "10, PID=" + std::to_string(::getpid()) + ", port=48810, \"" + Rig::VisaResource(p) + "\"\n";
}

// A silent main application's listening socket on its fixed port.
QvPlatform::CSocket ListenAsMainApplication()
{
    QvPlatform::CSocket listener = QvPlatform::CSocket::CreateTcp(AF_INET, false);
    EXPECT_TRUE(listener.SetReuseAddress());
    EXPECT_TRUE(listener.BindAny(AF_INET, 4880));
    EXPECT_TRUE(listener.Listen());
    return listener;
}

// The whole Initialize of a connection to the main application: its header
// and the sub-address "HISLIPSERVER".
bool ReceiveInitialize(QvPlatform::CSocket& sync)
{
    char initialize[kHiSlipHeaderSize + 12];
    size_t got = 0;
    while (got < sizeof initialize) {
        const ssize_t n = QvPlatform::ReceiveWithin(sync.Get(), initialize + got, sizeof initialize - got, kWaitMs);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

TEST(HiSlipFixedPorts, MainApplicationListensOnTheFirstChannelsPort)
{
    Rig rig;
    rig.AddChannel(0, 4880);
    ASSERT_TRUE(rig.lastOpen);
    EXPECT_EQ(rig.Port(), 4880);
    EXPECT_EQ(rig.Server()->GetServerResource(), "TCPIP::" + Host() + "::HISLIPSERVER::INSTR");
    IQVInterfaceBase* second = rig.AddChannel(1, 4881);
    ASSERT_TRUE(rig.lastOpen);
    EXPECT_EQ(rig.Port(), 4880);
    EXPECT_EQ(Rig::VisaResource(second), "TCPIP::" + Host() + "::hislip1,4881::INSTR");
    EXPECT_TRUE(IdnOn(4880, "hislip1"));
}

TEST(HiSlipFixedPorts, ChildWhoseAttachFailsKeepsServingOnItsOwnPort)
{
    Rig rig;
    rig.admin.role = {false, 10};
    IQVInterfaceBase* p = rig.AddChannel(10, 4880);
    EXPECT_TRUE(rig.lastOpen);
    EXPECT_EQ(CountReports(QvTest::TestHost::Installed().Take(), kRegisteringFailed), 1);
    EXPECT_EQ(rig.Port(), 48810);
    EXPECT_EQ(Rig::VisaResource(p), "TCPIP::" + Host() + "::hislip10,48810::INSTR");
    EXPECT_EQ(rig.Server()->GetServerResource(), "TCPIP::" + Host() + ",48810::HISLIPSERVER::INSTR");
    EXPECT_TRUE(IdnOn(48810, "hislip10"));
}

// With no main application to forward the process listing to, the child
// answers it with what it serves itself.
TEST(HiSlipFixedPorts, ChildWithoutMainApplicationListsItsOwnInstruments)
{
    Rig rig;
    IQVInterfaceBase* p = StartChildTen(rig);
    ASSERT_TRUE(rig.lastOpen);
    CHiSlipClient client;
    ASSERT_TRUE(client.OpenSubaddress("127.0.0.1", 48810, "HISLIPSERVER"));
    std::string response;
    ASSERT_TRUE(client.Query("SYST:COMM:HISL:INFO?", response));
    EXPECT_EQ(response, OwnListing(p));
    client.Close();
}

// A main application that takes the child's connection and never answers.
// While the child waits for it, another client is served on the child's port.
TEST(HiSlipFixedPorts, SilentMainApplicationBlocksNoOtherSession)
{
    QvPlatform::CSocket listener = ListenAsMainApplication();
    std::atomic<bool> served{false};
    std::atomic<bool> childStillWaiting{false};
    std::thread main([&] {
        QvPlatform::CSocket sync = listener.Accept();
        QvPlatform::CSocket async = listener.Accept();
        if (!ReceiveInitialize(sync)) {
            return;
        }
        served = IdnOn(48810, "hislip10");
        // The child's client has not given up: its connection is still open.
        char c = 0;
        childStillWaiting = ::recv(sync.Get(), &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
        while (QvPlatform::ReceiveWithin(sync.Get(), &c, 1, kWaitMs) > 0) {
        }
    });
    Rig rig;
    rig.admin.role = {false, 10};
    rig.AddChannel(10, 4880);
    main.join();
    EXPECT_TRUE(rig.lastOpen);
    EXPECT_TRUE(served);
    EXPECT_TRUE(childStillWaiting);
    EXPECT_EQ(CountReports(QvTest::TestHost::Installed().Take(), kRegisteringFailed), 1);
    EXPECT_TRUE(IdnOn(48810, "hislip10"));
}

// A child forwards the process listing to the main application and waits for
// its answer off its socket loop: while the main application is silent, the
// child serves another session, and the listing's client still waits. When
// the main application goes, the child answers with its own listing.
TEST(HiSlipFixedPorts, ForwardedProcessListingWaitsForASilentMainApplicationWithoutBlockingTheChild)
{
    Rig rig;
    IQVInterfaceBase* p = StartChildTen(rig);
    ASSERT_TRUE(rig.lastOpen);
    QvPlatform::CSocket listener = ListenAsMainApplication();
    std::string listing;
    std::atomic<bool> answered{false};
    std::thread asker([&] {
        CHiSlipClient client;
        client.SetTimeout(static_cast<uint32_t>(kWaitMs));
        if (client.OpenSubaddress("127.0.0.1", 48810, "HISLIPSERVER")) {
            client.Query("SYST:COMM:HISL:INFO?", listing);
        }
        client.Close();
        answered = true;
    });
    // The child's connection to the main application, up to its whole Initialize.
    QvPlatform::CSocket sync = listener.Accept();
    // (No early return: the asker is joined below.)
    EXPECT_TRUE(ReceiveInitialize(sync));
    EXPECT_TRUE(IdnOn(48810, "hislip10"));
    char c = 0;
    EXPECT_TRUE(::recv(sync.Get(), &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN) << "the child still waits";
    EXPECT_FALSE(answered);
    sync = QvPlatform::CSocket();
    listener = QvPlatform::CSocket();
    asker.join();
    EXPECT_EQ(listing, OwnListing(p));
}

namespace {

// A main application on its fixed port that answers every process listing
// with kListing; each connection is served on a thread of the test.
class AnsweringMainApplication {
public:
    static constexpr const char* kListing = "0, PID=1, port=4880, \"main\"\n";

    AnsweringMainApplication() : m_Listener(ListenAsMainApplication())
    {
        m_Accepter = std::thread([this] { Accept(); });
    }
    ~AnsweringMainApplication()
    {
        m_bStop = true;
        // Wakes the accept.
        RawPeer wake;
        wake.Connect(4880);
        m_Accepter.join();
        for (std::thread& t : m_Served) {
            t.join();
        }
    }

private:
    void Accept()
    {
        for (;;) {
            QvPlatform::CSocket s = m_Listener.Accept();
            if (m_bStop || !s.IsValid()) {
                return;
            }
            m_Served.emplace_back([this, socket = std::move(s)]() mutable { Serve(socket); });
        }
    }
    bool Read(QvPlatform::CSocket& s, Message& m)
    {
        std::string wire(kHiSlipHeaderSize, '\0');
        if (!ReadExactly(s, wire.data(), wire.size())) {
            return false;
        }
        DecodeHiSlipHeader(reinterpret_cast<const uint8_t*>(wire.data()), m.header);
        m.payload.assign(static_cast<size_t>(m.header.payloadLength), '\0');
        return ReadExactly(s, m.payload.data(), m.payload.size());
    }
    static bool ReadExactly(QvPlatform::CSocket& s, char* p, size_t size)
    {
        for (size_t done = 0; done < size;) {
            const ssize_t n = QvPlatform::ReceiveWithin(s.Get(), p + done, size - done, kWaitMs);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    static void Send(QvPlatform::CSocket& s, EHiSlipMessageType type, uint32_t parameter, const std::string& text = {})
    {
        const std::string bytes = RawPeer::Encode(type, 0, parameter, text);
        QvPlatform::SendWithin(s.Get(), bytes.data(), bytes.size(), kWaitMs);
    }
    void Serve(QvPlatform::CSocket& s)
    {
        Message m;
        if (!Read(s, m)) {
            return;
        }
        if (m.header.Type() == EHiSlipMessageType::AsyncInitialize) {
            Send(s, EHiSlipMessageType::AsyncInitializeResponse, 0x5156);
        } else {
            Send(s, EHiSlipMessageType::InitializeResponse, 0x01000000u | ++m_iSession);
            if (Read(s, m)) {
                Send(s, EHiSlipMessageType::DataEnd, m.header.messageParameter, kListing);
            }
        }
        // Until the child's client closes.
        char c = 0;
        while (QvPlatform::ReceiveWithin(s.Get(), &c, 1, kWaitMs) > 0) {
        }
    }

    QvPlatform::CSocket m_Listener;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint16_t> m_iSession{0};
    std::thread m_Accepter;
    std::vector<std::thread> m_Served;  // the accept thread only, then the destructor
};

// Threads of the HiSLIP server ("YKT_HS_..." names) in this process.
size_t CountServerThreads()
{
    size_t n = 0;
    DIR* pTasks = ::opendir("/proc/self/task");
    if (pTasks == nullptr) {
        return 0;
    }
    while (dirent* pEntry = ::readdir(pTasks)) {
        if (pEntry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + pEntry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        n += name.rfind("YKT_HS", 0) == 0 ? 1 : 0;
    }
    ::closedir(pTasks);
    return n;
}

}  // namespace

// Sessions to "HISLIPSERVER" of a child flood it with pipelined process
// listings (forwarded to the main application) between queries it answers
// itself: each session's answers come in the order asked, the server starts
// no thread for them, and an instrument session is served meanwhile.
TEST(HiSlipFixedPorts, ForwardedListingFloodKeepsEachSessionsOrderAndStartsNoThread)
{
    Rig rig;
    StartChildTen(rig);
    ASSERT_TRUE(rig.lastOpen);
    AnsweringMainApplication main;
    constexpr int kSessions = 4;
    constexpr int kPairs = 60;
    const std::string resource = rig.Server()->GetServerResource();
    std::vector<RawSession> sessions(kSessions);
    for (RawSession& s : sessions) {
        ASSERT_TRUE(s.Open(48810, "HISLIPSERVER"));
    }
    // The server's threads name themselves as they start: the accept thread,
    // the watchdog, the hand-over listener and the workers.
    ASSERT_TRUE(Eventually([] { return CountServerThreads() >= 3 + CHiSlipWorkers::kThreads; }));
    const size_t threadsBefore = CountServerThreads();
    for (RawSession& s : sessions) {
        std::string burst;
        for (int i = 0; i < kPairs; ++i) {
            burst += RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, s.messageId, "SYST:COMM:HISL:INFO?");
            burst += RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, s.messageId + 2, "WHOAMI");
            s.messageId += 4;
        }
        ASSERT_TRUE(s.sync.SendBytes(burst));
    }
    std::atomic<bool> flooding{true};
    std::atomic<size_t> mostThreads{threadsBefore};
    std::thread sampler([&] {
        while (flooding) {
            mostThreads = std::max<size_t>(mostThreads, CountServerThreads());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_TRUE(IdnOn(48810, "hislip10")) << "an instrument session beside the flood";
    for (RawSession& s : sessions) {
        uint32_t id = kHiSlipFirstClientMessageId;
        for (int i = 0; i < 2 * kPairs; ++i, id += 2) {
            Message m;
            ASSERT_TRUE(s.sync.Receive(m)) << i;
            EXPECT_EQ(m.header.Type(), EHiSlipMessageType::DataEnd);
            ASSERT_EQ(m.header.messageParameter, id) << "answer " << i << " out of order";
            EXPECT_EQ(m.payload, i % 2 == 0 ? std::string(AnsweringMainApplication::kListing) : resource) << i;
        }
    }
    flooding = false;
    sampler.join();
    EXPECT_LE(mostThreads.load(), threadsBefore);
    EXPECT_TRUE(IdnOn(48810, "hislip10"));
}
