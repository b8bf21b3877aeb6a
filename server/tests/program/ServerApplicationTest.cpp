// The application object in process with the real framework on the program's fixed ports
// (5045, 5145, 48810) and a scripted plug-in: a *RST from a client reaches the database once,
// and the shutdown closes the listeners and releases the plug-in only after the database.
#include <Taviron/GnssDatabase.h>
#include <Taviron/ServerApplication.h>

#include "FakePlugin.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using corvel::PluginCall;
using TavironTest::FakeLoader;
using TavironTest::FakePlugin;

constexpr std::uint16_t kDataPort = 5045;

// A connected socket to 127.0.0.1:port, or -1.
int Connect(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connects within the bound; -1 when the port never accepted.
int ConnectWithin(std::uint16_t port, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int fd = Connect(port);
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fd = Connect(port);
    }
    return fd;
}

// One reply line without its line feed; empty when none came within the bound.
std::string ReadLine(int fd, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string line;
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        if (::recv(fd, &c, 1, 0) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return std::string();
}

bool Send(int fd, const std::string& text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

TEST(ServerApplication, ServesAResetOnceAndStopsWithThePluginReleasedAfterTheDatabase)
{
    std::weak_ptr<Taviron::CGnssDatabase> database;
    bool pluginReleased = false;
    bool databaseGoneFirst = false;
    auto* fake = new FakePlugin;
    std::shared_ptr<FakePlugin> plugin(fake, [&](FakePlugin* p) {
        pluginReleased = true;
        databaseGoneFirst = database.expired();
        delete p;
    });
    auto application = std::make_unique<Taviron::CServerApplication>(std::make_shared<FakeLoader>(plugin));
    plugin.reset();
    application->Start();
    database = application->GetDatabase();
    ASSERT_FALSE(database.expired());

    const int fd = ConnectWithin(kDataPort, std::chrono::seconds(15));
    ASSERT_GE(fd, 0) << "the raw-socket port does not accept";
    const unsigned resets = fake->Count(PluginCall::ResetConfiguration);
    ASSERT_TRUE(Send(fd, "*RST;*IDN?\n"));
    EXPECT_EQ(ReadLine(fd, std::chrono::seconds(10)), "Ostrand,Taviron,999999/999999,12.53.3");
    EXPECT_EQ(fake->Count(PluginCall::ResetConfiguration), resets + 1);
    ::close(fd);

    application.reset();
    EXPECT_TRUE(pluginReleased);
    EXPECT_TRUE(databaseGoneFirst) << "the plug-in went before the database";
    const int after = Connect(kDataPort);
    EXPECT_LT(after, 0) << "the raw-socket port still accepts after the stop";
    if (after >= 0) {
        ::close(after);
    }
}

}  // namespace
