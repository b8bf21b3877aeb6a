// The hand-over between two processes of this test program on the fixed
// ports: this process is the main application on 4880, a second copy of the
// program plays the child with instance 10 on 48810 (the disabled test below,
// started with --gtest_also_run_disabled_tests). Pipes carry "ready", "quit"
// and the child's count of answered requests; every wait has a bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "HiSlipManagementSupport.h"
#include "ScpiChannelHiSlip/QvHiSlipClient.h"

extern char** environ;

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

constexpr const char kPipesVariable[] = "QV_HISLIP_CHILD_PIPES";
constexpr int kChildWaitMs = 30000;
constexpr int kChildReadyFd = 200;
constexpr int kChildQuitFd = 201;

// One line from the descriptor within the time, without its line feed.
bool ReadLine(int fd, std::string& line, int timeoutMs)
{
    line.clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char c = 0;
        if (::read(fd, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line += c;
    }
}

void WriteLine(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// The child copy of this program, ended and reaped on every path.
class ChildProcess {
public:
    bool Start()
    {
        // A write after the child has gone fails instead of ending this process.
        ::signal(SIGPIPE, SIG_IGN);
        int ready[2];
        int quit[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(quit, O_CLOEXEC) != 0 || ready[1] >= kChildReadyFd ||
            quit[0] >= kChildReadyFd) {
            return false;
        }
        m_Ready = ready[0];
        m_Quit = quit[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's ends at fixed numbers, without close-on-exec.
        // (above every descriptor the pipes may have, so no dup2 overwrites a source).
        posix_spawn_file_actions_adddup2(&actions, ready[1], kChildReadyFd);
        posix_spawn_file_actions_adddup2(&actions, quit[0], kChildQuitFd);
        ::setenv(kPipesVariable, "1", 1);
        char filter[] = "--gtest_filter=HiSlipHandOverChildRole.DISABLED_ServesInstrumentTen";
        char disabled[] = "--gtest_also_run_disabled_tests";
        char program[] = "/proc/self/exe";
        char* argv[] = {program, filter, disabled, nullptr};
        const int result = ::posix_spawn(&m_Pid, program, &actions, nullptr, argv, environ);
        ::unsetenv(kPipesVariable);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        ::close(quit[0]);
        return result == 0;
    }
    std::string Line(int timeoutMs = kChildWaitMs)
    {
        std::string line;
        return ReadLine(m_Ready, line, timeoutMs) ? line : std::string("<none>");
    }
    void Quit()
    {
        if (m_Quit >= 0) {
            WriteLine(m_Quit, "quit");
            ::close(m_Quit);
            m_Quit = -1;
        }
    }
    // The exit status, or -1 when the child had to be killed.
    int Wait()
    {
        if (m_Pid <= 0) {
            return -1;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildWaitMs);
        int status = 0;
        while (::waitpid(m_Pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(m_Pid, SIGKILL);
                ::waitpid(m_Pid, &status, 0);
                m_Pid = 0;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_Pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t Pid() const { return m_Pid; }
    ~ChildProcess()
    {
        Quit();
        Wait();
        if (m_Ready >= 0) {
            ::close(m_Ready);
        }
    }

private:
    pid_t m_Pid = 0;
    int m_Ready = -1;
    int m_Quit = -1;
};

}  // namespace

TEST(HiSlipHandOverChildRole, DISABLED_ServesInstrumentTen)
{
    const char* pipes = std::getenv(kPipesVariable);
    if (pipes == nullptr) {
        GTEST_SKIP() << "runs only as the child of HiSlipHandOver";
    }
    const int ready = kChildReadyFd;
    const int quit = kChildQuitFd;
    {
        Rig rig;
        rig.admin.role = {false, 10};
        rig.AddChannel(10);
        WriteLine(ready, rig.lastOpen && rig.Port() == 48810 ? "ready" : "failed");
        std::string line;
        ReadLine(quit, line, kChildWaitMs);
        int answered = 0;
        for (const std::string& m : rig.manager.Messages()) {
            answered += m == "*IDN?\n" ? 1 : 0;
        }
        WriteLine(ready, std::to_string(answered));
    }
    ::close(ready);
    ::close(quit);
}

TEST(HiSlipHandOver, ChildAnswersTheSessionThatTheMainApplicationHandsOver)
{
    Rig rig;
    rig.AddChannel(0, 4880);
    ASSERT_TRUE(rig.lastOpen);
    ASSERT_EQ(rig.Port(), 4880);
    CHiSlipServer* server = rig.Server();

    ChildProcess child;
    ASSERT_TRUE(child.Start());
    ASSERT_EQ(child.Line(), "ready");
    const std::string pid = std::to_string(child.Pid());

    std::string info = Ask(server, "SYST:COMM:HISL:INFO?");
    EXPECT_NE(info.find("10, PID=" + pid + ", port=48810, \"TCPIP::"), std::string::npos) << info;
    EXPECT_NE(info.find("::hislip10,48810::INSTR\"\n"), std::string::npos) << info;
    // The child forwards the process listing to the main application.
    CHiSlipClient atChild;
    ASSERT_TRUE(atChild.OpenSubaddress("127.0.0.1", 48810, "HISLIPSERVER"));
    std::string forwarded;
    ASSERT_TRUE(atChild.Query("SYST:COMM:HISL:INFO?", forwarded));
    EXPECT_EQ(forwarded, info);
    atChild.Close();

    {
        RawSession s;
        ASSERT_TRUE(s.Open(4880, "hislip10"));
        EXPECT_EQ(s.asyncInitializeResponse.header.messageParameter, kHiSlipVendorId);
        std::string reply;
        uint32_t id = 0;
        ASSERT_TRUE(s.Query("*IDN?\n", reply, id));
        EXPECT_EQ(reply, FakeScpiManager::kIdn);
        EXPECT_EQ(id, kHiSlipFirstClientMessageId);
        EXPECT_EQ(Ask(server, "WHO").find("hislip10"), std::string::npos);
        EXPECT_EQ(server->FindSession(s.Id()).Get(), nullptr);
        EXPECT_TRUE(rig.manager.Messages().empty());
    }
    child.Quit();
    EXPECT_EQ(child.Line(), "1");
    EXPECT_EQ(child.Wait(), 0);
    // The child detached by its process id on its way out.
    EXPECT_TRUE(
        Eventually([&] { return Ask(server, "SYST:COMM:HISL:INFO?").find("10, PID=" + pid) == std::string::npos; }));
}
