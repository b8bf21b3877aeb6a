// The socket batch, on its ring and one call each: each operation's result is
// what its call returns (bytes, the peer's end, EAGAIN, EPIPE without a
// signal), two-part sends arrive whole and in order, and a batch larger than
// the ring runs whole.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Platform/QvPlatformSocketBatch.h"

using QvPlatform::CSocketBatch;

namespace {

struct SPair {
    int a = -1;
    int b = -1;
    SPair()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
            a = fds[0];
            b = fds[1];
        }
    }
    ~SPair()
    {
        CloseB();
        if (a >= 0) {
            close(a);
        }
    }
    void CloseB()
    {
        if (b >= 0) {
            close(b);
            b = -1;
        }
    }
};

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

class SocketBatch : public testing::TestWithParam<bool> {};

}  // namespace

TEST_P(SocketBatch, EachOperationGivesWhatItsCallWould)
{
    CSocketBatch batch(GetParam());
    if (GetParam() && !batch.IsRing()) {
        GTEST_SKIP() << "no submission ring on this system";
    }
    SPair data, empty, ended, gone, full;
    ASSERT_GE(data.a, 0);
    ASSERT_EQ(send(data.b, "*IDN?\n", 6, 0), 6);
    ended.CloseB();
    gone.CloseB();
    // A socket whose peer reads nothing takes sends until its buffers are full.
    const std::string block(64 * 1024, 'x');
    while (send(full.a, block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }

    char received[64] = {};
    char nothing[8];
    char end[8];
    const size_t rData = batch.AddReceive(data.a, received, sizeof received);
    const size_t rEmpty = batch.AddReceive(empty.a, nothing, sizeof nothing);
    const size_t rEnded = batch.AddReceive(ended.a, end, sizeof end);
    const size_t sTwo = batch.AddSend(empty.a, "first,", 6, "second\n", 7);
    const size_t sGone = batch.AddSend(gone.a, "lost", 4, nullptr, 0);
    const size_t sFull = batch.AddSend(full.a, "more", 4, nullptr, 0);
    ASSERT_EQ(batch.Size(), 6u);
    batch.Run();

    EXPECT_EQ(batch.Result(rData), 6);
    EXPECT_EQ(std::string(received, 6), "*IDN?\n");
    EXPECT_EQ(batch.Result(rEmpty), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    EXPECT_EQ(batch.Result(rEnded), 0) << "the peer's end";
    EXPECT_EQ(batch.Result(sTwo), 13);
    EXPECT_EQ(ReadAll(empty.b), "first,second\n");
    EXPECT_EQ(batch.Result(sGone), -1);
    EXPECT_EQ(errno, EPIPE) << "and the process is still here: no signal";
    EXPECT_EQ(batch.Result(sFull), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);

    // Cleared, the batch runs nothing again.
    batch.Clear();
    batch.Run();
    EXPECT_EQ(ReadAll(empty.b), "");
}

TEST_P(SocketBatch, ABatchLargerThanTheRingRunsWhole)
{
    CSocketBatch batch(GetParam());
    constexpr size_t kPairs = 300;  // 600 operations
    std::vector<SPair> pairs(kPairs);
    std::vector<std::string> replies(kPairs);
    std::vector<std::vector<char>> buffers(kPairs, std::vector<char>(32));
    for (size_t i = 0; i < kPairs; ++i) {
        ASSERT_GE(pairs[i].a, 0);
        const std::string request = "Q" + std::to_string(i) + "\n";
        ASSERT_EQ(send(pairs[i].b, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        replies[i] = "R" + std::to_string(i) + "\n";
    }
    std::vector<size_t> receives(kPairs);
    std::vector<size_t> sends(kPairs);
    for (size_t i = 0; i < kPairs; ++i) {
        receives[i] = batch.AddReceive(pairs[i].a, buffers[i].data(), buffers[i].size());
        sends[i] = batch.AddSend(pairs[i].a, replies[i].data(), 1, replies[i].data() + 1, replies[i].size() - 1);
    }
    batch.Run();
    for (size_t i = 0; i < kPairs; ++i) {
        const std::string request = "Q" + std::to_string(i) + "\n";
        ASSERT_EQ(batch.Result(receives[i]), static_cast<ssize_t>(request.size())) << i;
        EXPECT_EQ(std::string(buffers[i].data(), request.size()), request);
        ASSERT_EQ(batch.Result(sends[i]), static_cast<ssize_t>(replies[i].size())) << i;
        EXPECT_EQ(ReadAll(pairs[i].b), replies[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(RingAndCalls, SocketBatch, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Ring" : "OneCallEach"; });
