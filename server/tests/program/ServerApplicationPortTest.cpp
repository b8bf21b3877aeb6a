// The application object in process when a port of its own (5045) is held by another socket:
// Run names the port and the reason and ends with kExitListenFailure, and the stop that follows
// closes the other listeners. Its own process: the embedding shell keeps the first device
// callbacks of a process, so one application object per test program.
#include <Taviron/ServerApplication.h>

#include "FakePlugin.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using TavironTest::FakeLoader;
using TavironTest::FakePlugin;

sockaddr_in Address(std::uint16_t port, std::uint32_t host)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(host);
    return address;
}

// True when a connection to 127.0.0.1:port is accepted.
bool Accepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Address(port, INADDR_LOOPBACK);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A port held by a socket of the test, as another program would hold it.
class HeldPort {
public:
    explicit HeldPort(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const sockaddr_in address = Address(port, INADDR_ANY);
        m_bHeld = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(m_fd, 1) == 0;
    }
    ~HeldPort() { ::close(m_fd); }
    bool Held() const { return m_bHeld; }

private:
    int m_fd;
    bool m_bHeld = false;
};

TEST(ServerApplicationPort, APortThatCannotBeListenedOnEndsRunWithItsNameAndReason)
{
    HeldPort held(5045);
    ASSERT_TRUE(held.Held());
    auto application =
        std::make_unique<Taviron::CServerApplication>(std::make_shared<FakeLoader>(std::make_shared<FakePlugin>()));
    std::ostringstream out;
    std::ostringstream err;
    // A stop after a minute at the latest; the failure ends the loop long before.
    int waits = 0;
    const int code = application->Run(
        [&](std::chrono::milliseconds wait) {
            std::this_thread::sleep_for(wait);
            return ++waits > 120;
        },
        out, err);
    EXPECT_EQ(code, Taviron::CServerApplication::kExitListenFailure);
    EXPECT_NE(err.str().find("Velgor: cannot listen on port 5045: " + std::string(std::strerror(EADDRINUSE))),
              std::string::npos)
        << err.str();
    application.reset();
    EXPECT_FALSE(Accepts(48810)) << "stopped in order: the other listeners are gone too";
}

}  // namespace
