// The TCP/IP listening server on real loopback sockets: ports, IPv6, port
// changes, refused connections, start/stop cycles and high descriptors.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "MockDeviceManager.h"
#include "Platform/QvDebugOutput.h"
#include "QvPerformanceDiagnose.h"
#include "QvThread.h"
#include "RemoteCommon/QvTcpIpServer.h"
#include "TestHost.h"

using namespace QvOrvane;
using QvTest::TestHost;
using ::testing::NiceMock;

namespace {

constexpr const char* kDescription = "TCPIP::localhost::5045::SOCKET";
constexpr const char* kThread = "YKT_ETH_SVR_DATA";

class Acceptor : public ITcpIpServerCallbacks {
public:
    bool TakeConnection(CTcpIpServer*, QvPlatform::CSocket& socket) override
    {
        if (!take) {
            ++offered;
            return false;
        }
        std::lock_guard<std::mutex> guard(lock);
        if (CThread* pThread = CThread::GetCurrentPoolThread()) {
            thread = pThread->GetName() + "/" + std::to_string(pThread->GetPriority());
        }
        highest = std::max(highest, socket.Get());
        taken.push_back(std::move(socket));
        ++offered;
        return true;
    }
    size_t TakenCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return taken.size();
    }
    std::string Thread()
    {
        std::lock_guard<std::mutex> guard(lock);
        return thread;
    }
    int Highest()
    {
        std::lock_guard<std::mutex> guard(lock);
        return highest;
    }
    void Drop()
    {
        std::lock_guard<std::mutex> guard(lock);
        taken.clear();
    }

    std::atomic<int> offered{0};
    std::atomic<bool> take{true};

private:
    std::mutex lock;
    std::vector<QvPlatform::CSocket> taken;
    int highest = -1;
    std::string thread;  // name/priority of the thread that took the last connection
};

uint16_t FreePort()
{
    QvPlatform::CSocket s = QvPlatform::CSocket::CreateTcp(AF_INET, false);
    s.BindAny(AF_INET, 0);
    return s.GetLocalPort();
}

bool Refuses(int family, uint16_t port)
{
    const int fd = QvTest::ConnectLoopback(family, port);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return true;
}

class TcpIpServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHost::Installed().Take();
        root.Register(QvIID_IQVScpiMultichannelFunctionality, &functionality);
        ON_CALL(functionality, IsIPv6Enabled()).WillByDefault([this] { return ipv6.load(); });
        descriptorsBefore = QvTest::CountOpenDescriptors();
    }
    void TearDown() override { acceptor.Drop(); }

    // Connects and waits until the server handed the connection over.
    bool Accepts(int family, uint16_t port)
    {
        const int before = acceptor.offered.load();
        const int fd = QvTest::ConnectLoopback(family, port);
        if (fd < 0) {
            return false;
        }
        const bool ok = QvTest::WaitUntil([&] { return acceptor.offered.load() > before; });
        ::close(fd);
        return ok;
    }
    std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const auto& r : TestHost::Installed().Take()) {
            out.push_back(r.message);
        }
        return out;
    }

    QvTest::RunningRoot root;
    NiceMock<QvTest::MockMultichannelFunctionality> functionality;
    std::atomic<bool> ipv6{false};
    Acceptor acceptor;
    size_t descriptorsBefore = 0;
};

}  // namespace

TEST_F(TcpIpServer, StartOnPortZeroListensOnAFreePort)
{
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(server.GetPort(), 0u);
    ASSERT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
    EXPECT_TRUE(server.IsRunning());
    EXPECT_FALSE(server.IsIPv6Active());
    const uint16_t port = server.GetPort();
    ASSERT_NE(port, 0u);
    EXPECT_TRUE(Accepts(AF_INET, port));
    EXPECT_TRUE(Accepts(AF_INET, port));
    EXPECT_EQ(acceptor.TakenCount(), 2u);
    EXPECT_EQ(acceptor.Thread(), "YKT_ETH_SVR_DATA/2");
    server.StopTcpIpServer();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(server.GetPort(), 0u);
    EXPECT_TRUE(Refuses(AF_INET, port));
    server.StopTcpIpServer();
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TcpIpServer, WithIPv6OnBothFamiliesListenOnTheSamePort)
{
    if (!QvTest::HasIPv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    ipv6 = true;
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    ASSERT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
    EXPECT_TRUE(server.IsIPv6Active());
    const uint16_t port = server.GetPort();
    EXPECT_TRUE(Accepts(AF_INET, port));
    EXPECT_TRUE(Accepts(AF_INET6, port));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TcpIpServer, ChangePortMovesTheListenerAndTheOldPortRefuses)
{
    ipv6 = QvTest::HasIPv6Loopback();
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    ASSERT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
    const uint16_t oldPort = server.GetPort();
    const uint16_t newPort = FreePort();
    ASSERT_TRUE(server.ChangePort(newPort, "TCPIP::localhost::5046::SOCKET"));
    EXPECT_EQ(server.GetPort(), newPort);
    EXPECT_TRUE(Refuses(AF_INET, oldPort));
    EXPECT_TRUE(Accepts(AF_INET, newPort));
    if (ipv6) {
        EXPECT_TRUE(server.IsIPv6Active());
        EXPECT_TRUE(Refuses(AF_INET6, oldPort));
        EXPECT_TRUE(Accepts(AF_INET6, newPort));
    }
    EXPECT_TRUE(server.ChangePort(newPort, "same"));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TcpIpServer, RepeatedPortChangesKeepAcceptingWithoutReports)
{
    ipv6 = QvTest::HasIPv6Loopback();
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    ASSERT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(server.ChangePort(0, kDescription));
        const uint16_t port = server.GetPort();
        ASSERT_TRUE(Accepts(AF_INET, port)) << i;
        if (ipv6) {
            ASSERT_TRUE(Accepts(AF_INET6, port)) << i;
        }
        server.DisableIPv6();
        ASSERT_TRUE(server.EnableIPv6());
    }
    server.StopTcpIpServer();
    acceptor.Drop();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(QvTest::CountOpenDescriptors(), descriptorsBefore);
}

TEST_F(TcpIpServer, SecondStartOnAnotherPortReportsAndMoves)
{
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    ASSERT_TRUE(server.StartTcpIpServer(0, "first", kThread));
    const uint16_t oldPort = server.GetPort();
    const uint16_t newPort = FreePort();
    EXPECT_TRUE(server.StartTcpIpServer(newPort, "second", kThread));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Starting TCP/IP server for first / second twice. Use ChangePort() "
                                                   "instead."});
    EXPECT_EQ(server.GetPort(), newPort);
    EXPECT_TRUE(Refuses(AF_INET, oldPort));
    EXPECT_TRUE(Accepts(AF_INET, newPort));
}

TEST_F(TcpIpServer, SecondStartOnTheSamePortChangesNothing)
{
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    ASSERT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
    EXPECT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
    const uint16_t port = server.GetPort();
    EXPECT_TRUE(server.StartTcpIpServer(port, kDescription, kThread));
    EXPECT_EQ(server.GetPort(), port);
    EXPECT_TRUE(Accepts(AF_INET, port));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TcpIpServer, ChangePortOfAStoppedServerFails)
{
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    EXPECT_FALSE(server.ChangePort(FreePort(), kDescription));
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Can't change port if TCP/IP server isn't running. Use StartTcpIpServer() instead!"});
}

TEST_F(TcpIpServer, PortInUseFailsTheStartAndLeavesNothingOpen)
{
    QvPlatform::CSocket occupier = QvPlatform::CSocket::CreateTcp(AF_INET, false);
    ASSERT_TRUE(occupier.BindAny(AF_INET, 0));
    ASSERT_TRUE(occupier.Listen());
    const size_t before = QvTest::CountOpenDescriptors();
    std::vector<std::string> lines;
    std::vector<SListenFailure> failures;
    // Debugger output stays off: the socket error line is written all the same.
    auto previous = QvPlatform::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
    auto previousHandler = SetListenFailureHandler([&](const SListenFailure& f) { failures.push_back(f); });
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    EXPECT_FALSE(server.StartTcpIpServer(occupier.GetLocalPort(), "busy", kThread));
    SetListenFailureHandler(previousHandler);
    QvPlatform::SetDebugOutputSink(previous);
    EXPECT_FALSE(server.IsRunning());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].port, occupier.GetLocalPort());
    EXPECT_EQ(failures[0].error, EADDRINUSE);
    EXPECT_EQ(failures[0].description, "busy");
    EXPECT_EQ(QvTest::CountOpenDescriptors(), before);
    const auto reports = TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Binding port to IPv4 server socket for busy failed.");
    EXPECT_EQ(reports[0].condition, "iResult != (-1)");
    EXPECT_EQ(reports[0].function, "QvOrvane::CTcpIpServer::CreateIPv4Socket");
    ASSERT_EQ(lines.size(), 1u) << "the socket error line is gated by no switch";
    EXPECT_THAT(lines[0], ::testing::StartsWith("WSAGetLastError() returned " + std::to_string(EADDRINUSE) + " : "));
}

TEST_F(TcpIpServer, FailingIPv6BindStillLeavesIPv4Running)
{
    if (!QvTest::HasIPv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    ipv6 = true;
    // The port is held on IPv4 by a socket that only binds (with address
    // reuse, as the server's own): no other socket gets it there, while the
    // server's IPv4 listener may still bind it. IPv6 is taken by a listener.
    QvPlatform::CSocket reserve;
    QvPlatform::CSocket occupier;
    uint16_t port = 0;
    for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
        reserve = QvPlatform::CSocket::CreateTcp(AF_INET, false);
        ASSERT_TRUE(reserve.SetReuseAddress());
        ASSERT_TRUE(reserve.BindAny(AF_INET, 0));
        occupier = QvPlatform::CSocket::CreateTcp(AF_INET6, false);
        ASSERT_TRUE(occupier.SetV6Only());
        if (occupier.BindAny(AF_INET6, reserve.GetLocalPort()) && occupier.Listen()) {
            port = reserve.GetLocalPort();
        }
    }
    ASSERT_NE(port, 0) << "no port free on both families";
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    ASSERT_TRUE(server.StartTcpIpServer(port, "v6 busy", kThread));
    EXPECT_FALSE(server.IsIPv6Active());
    EXPECT_TRUE(Accepts(AF_INET, port));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Binding port to IPv6 server socket for v6 busy failed."});
}

TEST_F(TcpIpServer, IPv6CanBeSwitchedWhileRunning)
{
    if (!QvTest::HasIPv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    ASSERT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
    const uint16_t port = server.GetPort();
    EXPECT_TRUE(Refuses(AF_INET6, port));
    ASSERT_TRUE(server.EnableIPv6());
    EXPECT_TRUE(server.IsIPv6Active());
    EXPECT_TRUE(server.EnableIPv6());
    EXPECT_TRUE(Accepts(AF_INET6, port));
    server.DisableIPv6();
    EXPECT_FALSE(server.IsIPv6Active());
    EXPECT_TRUE(Refuses(AF_INET6, port));
    EXPECT_TRUE(Accepts(AF_INET, port));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TcpIpServer, RefusedConnectionIsClosedByTheServer)
{
    acceptor.take = false;
    CTcpIpServer server(nullptr, "TcpIp", &acceptor);
    ASSERT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
    const int fd = QvTest::ConnectLoopback(AF_INET, server.GetPort());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(QvTest::ReceiveCount(fd, 1), "") << "the peer sees the end";
    ::close(fd);
    EXPECT_EQ(acceptor.offered.load(), 1);
}

TEST_F(TcpIpServer, DestructionStopsARunningServer)
{
    uint16_t port = 0;
    {
        CTcpIpServer server(nullptr, "TcpIp", &acceptor);
        ASSERT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
        port = server.GetPort();
    }
    EXPECT_TRUE(Refuses(AF_INET, port));
    EXPECT_EQ(QvTest::CountOpenDescriptors(), descriptorsBefore);
}

TEST_F(TcpIpServer, TraceLinesOnlyWithTheRpcSwitch)
{
    std::vector<std::string> lines;
    QvPlatform::SetDebugOutputEnabled(true);
    auto previous = QvPlatform::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
    {
        CTcpIpServer quiet(nullptr, "TcpIp", &acceptor);
        ASSERT_TRUE(quiet.StartTcpIpServer(0, "quiet", kThread));
    }
    EXPECT_TRUE(lines.empty());
    SetDebugTraceEnabled(true);
    GetDebugTraceSwitches().m_bRpc = true;
    uint16_t first = 0;
    const uint16_t second = FreePort();
    {
        CTcpIpServer server(nullptr, "TcpIp", &acceptor);
        ASSERT_TRUE(server.StartTcpIpServer(0, "A", kThread));
        first = server.GetPort();
        ASSERT_TRUE(server.ChangePort(second, "B"));
    }
    GetDebugTraceSwitches().m_bRpc = false;
    SetDebugTraceEnabled(false);
    QvPlatform::SetDebugOutputSink(previous);
    QvPlatform::SetDebugOutputEnabled(false);
    const std::vector<std::string> expected = {
        "[TcpIp] IPv4 server running on port " + std::to_string(first) + " (A)\n",
        "[TcpIp] port number changed for A / B to " + std::to_string(second) + "\n",
        "[TcpIp] IPv4 server stopped for B\n",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(TcpIpServer, TwoHundredStartStopCyclesWithClientsLeaveNoDescriptor)
{
    std::atomic<uint16_t> port{0};
    std::atomic<bool> done{false};
    std::atomic<int> connects{0};
    std::thread client([&] {
        while (!done.load()) {
            const uint16_t p = port.load();
            if (p != 0) {
                const int fd = QvTest::ConnectLoopback(AF_INET, p);
                if (fd >= 0) {
                    ++connects;
                    ::close(fd);
                }
            }
            std::this_thread::yield();
        }
    });
    bool allStarted = true;
    {
        CTcpIpServer server(nullptr, "TcpIp", &acceptor);
        for (int cycle = 0; cycle < 200; ++cycle) {
            ipv6 = cycle % 2 == 1 && QvTest::HasIPv6Loopback();
            if (!server.StartTcpIpServer(0, kDescription, kThread)) {
                allStarted = false;
                break;
            }
            port = server.GetPort();
            if (cycle == 0) {
                // The client thread connects at least once, however the threads are scheduled.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (connects.load() == 0 && std::chrono::steady_clock::now() < until) {
                    std::this_thread::yield();
                }
            }
            if (cycle % 3 == 0) {
                Accepts(AF_INET, port.load());
            }
            port = 0;
            server.StopTcpIpServer();
            acceptor.Drop();
        }
    }
    done = true;
    client.join();
    EXPECT_TRUE(allStarted);
    EXPECT_GT(connects.load(), 0);
    EXPECT_EQ(QvTest::CountOpenDescriptors(), descriptorsBefore);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TcpIpServer, WorksWhileDescriptorsAbove1024AreInUse)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 1200) {
        if (limit.rlim_max < 1200) {
            GTEST_SKIP() << "descriptor limit too low";
        }
        limit.rlim_cur = 1200;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    std::vector<int> fillers;
    while (fillers.empty() || fillers.back() < 1100) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fillers.push_back(fd);
    }
    {
        CTcpIpServer server(nullptr, "TcpIp", &acceptor);
        ASSERT_TRUE(server.StartTcpIpServer(0, kDescription, kThread));
        EXPECT_TRUE(Accepts(AF_INET, server.GetPort()));
        const uint16_t newPort = FreePort();
        ASSERT_TRUE(server.ChangePort(newPort, kDescription));
        EXPECT_TRUE(Accepts(AF_INET, newPort));
        server.StopTcpIpServer();
    }
    EXPECT_GT(acceptor.Highest(), 1024);
    acceptor.Drop();
    for (int fd : fillers) {
        ::close(fd);
    }
    EXPECT_EQ(QvTest::CountOpenDescriptors(), descriptorsBefore);
}

TEST_F(TcpIpServer, IPv6SettingIsFalseWithoutTheDeviceManager)
{
    root.Unregister(QvIID_IQVScpiMultichannelFunctionality);
    EXPECT_FALSE(CTcpIpServer::IsIPv6Enabled());
    ipv6 = true;
    root.Register(QvIID_IQVScpiMultichannelFunctionality, &functionality);
    EXPECT_TRUE(CTcpIpServer::IsIPv6Enabled());
}
