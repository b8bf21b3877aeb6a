// The client socket over real loopback connections: data and end-of-connection
// notices, reads, gathered writes, peer names and the socket loop that serves
// every socket on one thread.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "QvEvent.h"
#include "QvThread.h"
#include "RemoteCommon/QvClientSocket.h"
#include "RemoteCommon/QvSocketLoop.h"
#include "TestHost.h"

using namespace QvOrvane;
using QvTest::TestHost;

namespace {

// Reads everything reported, then lets the worker go on.
class Recorder : public IClientSocketCallbacks {
public:
    bool OnDataAvailable(CClientSocket* pSocket) override
    {
        onLoop = CSocketLoop::Shared().IsLoopThread();
        lastThread = CThread::GetCurrentThreadId();
        ++dataCalls;
        if (!readInCallback) {
            return answer;
        }
        char buffer[4096];
        size_t read = 0;
        while (pSocket->GetBytesAvailable() > 0 && pSocket->Read(buffer, sizeof buffer, read) && read > 0) {
            std::lock_guard<std::mutex> guard(lock);
            data.append(buffer, read);
        }
        pSocket->ContinueReceiving();
        return answer;
    }
    void OnConnectionClosed(CClientSocket* pSocket) override
    {
        if (deleteOnClose) {
            delete pSocket;
            deletedInCallback = true;
        }
        ++closed;
    }
    std::string Data()
    {
        std::lock_guard<std::mutex> guard(lock);
        return data;
    }
    void ClearData()
    {
        std::lock_guard<std::mutex> guard(lock);
        data.clear();
    }

    std::atomic<int> dataCalls{0};
    std::atomic<uint32_t> lastThread{0};  // of the last OnDataAvailable
    std::atomic<bool> onLoop{false};      // the last OnDataAvailable ran on the loop's thread
    std::atomic<int> closed{0};
    std::atomic<bool> answer{true};
    std::atomic<bool> readInCallback{true};
    std::atomic<bool> deleteOnClose{false};
    std::atomic<bool> deletedInCallback{false};

private:
    std::mutex lock;
    std::string data;
};

// Counts drains and passes the rest to the recorder.
class DrainCounter : public IClientSocketCallbacks {
public:
    DrainCounter(Recorder& recorder, std::atomic<int>& drained) : m_recorder(recorder), m_drained(drained) {}
    bool OnDataAvailable(CClientSocket* pSocket) override { return m_recorder.OnDataAvailable(pSocket); }
    void OnConnectionClosed(CClientSocket* pSocket) override { m_recorder.OnConnectionClosed(pSocket); }
    void OnOutputDrained(CClientSocket*) override { ++m_drained; }

private:
    Recorder& m_recorder;
    std::atomic<int>& m_drained;
};

// Answers the peer's half-close as told and passes the rest to the recorder.
class HalfCloseKeeper : public IClientSocketCallbacks {
public:
    HalfCloseKeeper(Recorder& recorder, bool bKeep) : m_recorder(recorder), m_bKeep(bKeep) {}
    bool OnDataAvailable(CClientSocket* pSocket) override { return m_recorder.OnDataAvailable(pSocket); }
    void OnConnectionClosed(CClientSocket* pSocket) override { m_recorder.OnConnectionClosed(pSocket); }
    bool OnPeerFinished(CClientSocket*) override
    {
        ++finished;
        return m_bKeep;
    }
    std::atomic<int> finished{0};

private:
    Recorder& m_recorder;
    const bool m_bKeep;
};

class ClientSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHost::Installed().Take();
        connection = QvTest::MakeConnection();
        ASSERT_TRUE(connection.accepted.IsValid());
        ASSERT_GE(connection.peer, 0);
    }
    void TearDown() override
    {
        if (connection.peer >= 0) {
            ::close(connection.peer);
        }
    }
    CClientSocket* Make(const char* pText = "TCPIP::localhost::5045::SOCKET")
    {
        return new CClientSocket(std::move(connection.accepted), pText, &recorder);
    }
    void ClosePeer()
    {
        ::close(connection.peer);
        connection.peer = -1;
    }

    QvTest::LoopbackConnection connection;
    Recorder recorder;
};

}  // namespace

TEST_F(ClientSocket, DataReachesTheReceiverInOrder)
{
    std::unique_ptr<CClientSocket> socket(Make());
    ASSERT_TRUE(socket->StartThread());
    ASSERT_TRUE(QvTest::SendAll(connection.peer, "*IDN?\n"));
    ASSERT_TRUE(QvTest::WaitUntil([&] { return recorder.Data() == "*IDN?\n"; }));
    ASSERT_TRUE(QvTest::SendAll(connection.peer, "*RST\n"));
    ASSERT_TRUE(QvTest::WaitUntil([&] { return recorder.Data() == "*IDN?\n*RST\n"; }));
    EXPECT_EQ(recorder.closed.load(), 0);
    EXPECT_TRUE(recorder.onLoop.load());
}

TEST_F(ClientSocket, EverySocketIsServedByTheOneLoopThread)
{
    std::unique_ptr<CClientSocket> socket(Make());
    QvTest::LoopbackConnection second = QvTest::MakeConnection();
    ASSERT_TRUE(second.accepted.IsValid());
    Recorder other;
    std::unique_ptr<CClientSocket> otherSocket(new CClientSocket(std::move(second.accepted), "second", &other));
    ASSERT_TRUE(socket->StartThread());
    ASSERT_TRUE(otherSocket->StartThread());
    ASSERT_TRUE(QvTest::SendAll(connection.peer, "a"));
    ASSERT_TRUE(QvTest::SendAll(second.peer, "b"));
    ASSERT_TRUE(QvTest::WaitUntil([&] { return recorder.Data() == "a" && other.Data() == "b"; }));
    EXPECT_EQ(recorder.lastThread.load(), other.lastThread.load());
    EXPECT_NE(recorder.lastThread.load(), CThread::GetCurrentThreadId());
    ::close(second.peer);
    ASSERT_TRUE(QvTest::WaitUntil([&] { return other.closed.load() == 1; }));
    EXPECT_EQ(recorder.closed.load(), 0) << "the other connection's end is its own";
}

TEST_F(ClientSocket, PeerThatClosesGivesExactlyOneClosedNotice)
{
    std::unique_ptr<CClientSocket> socket(Make());
    ASSERT_TRUE(socket->StartThread());
    ClosePeer();
    ASSERT_TRUE(QvTest::WaitUntil([&] { return recorder.closed.load() == 1; }));
    EXPECT_EQ(socket->GetSocket(), QvPlatform::InvalidSocketHandle);
    socket->Close();
    socket.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(recorder.closed.load(), 1);
}

TEST_F(ClientSocket, DestroyingTheSocketInsideItsClosedNoticeReturnsAtOnce)
{
    CClientSocket* socket = Make();
    recorder.deleteOnClose = true;
    ASSERT_TRUE(socket->StartThread());
    ClosePeer();
    ASSERT_TRUE(QvTest::WaitUntil([&] { return recorder.closed.load() == 1; }));
    EXPECT_TRUE(recorder.deletedInCallback.load());
    EXPECT_TRUE(TestHost::Installed().Take().empty());
}

TEST_F(ClientSocket, ReceiverThatAnswersFalseEndsTheConnection)
{
    std::unique_ptr<CClientSocket> socket(Make());
    recorder.answer = false;
    ASSERT_TRUE(socket->StartThread());
    ASSERT_TRUE(QvTest::SendAll(connection.peer, "x"));
    ASSERT_TRUE(QvTest::WaitUntil([&] { return recorder.closed.load() == 1; }));
    EXPECT_EQ(recorder.dataCalls.load(), 1);
    char byte;
    EXPECT_EQ(::recv(connection.peer, &byte, 1, 0), 0) << "the peer sees the end";
}

// A receiver that stays in its data callback until the test lets it go.
class HeldReceiver : public IClientSocketCallbacks {
public:
    bool OnDataAvailable(CClientSocket* pSocket) override
    {
        ++calls;
        entered = true;
        // Bounded: a failure shows as a wrong order below, never as a hang.
        QvTest::WaitUntil([&] { return release.load(); });
        closeReturnedInside = closeReturned.load();
        char buffer[64];
        size_t read = 0;
        pSocket->Read(buffer, sizeof buffer, read);
        pSocket->ContinueReceiving();
        left = true;
        return true;
    }
    void OnConnectionClosed(CClientSocket*) override { ++closed; }

    std::atomic<int> calls{0};
    std::atomic<int> closed{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> left{false};
    std::atomic<bool> closeReturned{false};
    std::atomic<bool> closeReturnedInside{false};
};

TEST_F(ClientSocket, CloseOffTheLoopWaitsForTheCallbackUnderWayAndNoneStartsAfterIt)
{
    HeldReceiver receiver;
    std::unique_ptr<CClientSocket> socket(new CClientSocket(std::move(connection.accepted), "held", &receiver));
    ASSERT_TRUE(socket->StartThread());
    ASSERT_TRUE(QvTest::SendAll(connection.peer, "first"));
    ASSERT_TRUE(QvTest::WaitUntil([&] { return receiver.entered.load(); }));
    std::atomic<bool> leftWhenClosed{false};
    std::thread closer([&] {
        socket->Close();
        leftWhenClosed = receiver.left.load();
        receiver.closeReturned = true;
    });
    // The close is under way while the callback runs; it returns only after the callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    receiver.release = true;
    closer.join();
    EXPECT_TRUE(leftWhenClosed.load()) << "Close returned while the callback ran";
    EXPECT_FALSE(receiver.closeReturnedInside.load());
    // Bytes after the close start no callback, and the owner's close sends no notice.
    QvTest::SendAll(connection.peer, "second");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(receiver.calls.load(), 1);
    EXPECT_EQ(receiver.closed.load(), 0);
}

TEST_F(ClientSocket, ReadWithNothingCountedAnswersTrueAndNoBytes)
{
    std::unique_ptr<CClientSocket> socket(Make());
    recorder.readInCallback = false;
    ASSERT_TRUE(QvTest::SendAll(connection.peer, "waiting"));
    char buffer[16];
    size_t read = 99;
    EXPECT_TRUE(socket->Read(buffer, sizeof buffer, read));
    EXPECT_EQ(read, 0u);
    // The bytes are still there once the loop serves the socket.
    ASSERT_TRUE(socket->StartThread());
    ASSERT_TRUE(QvTest::WaitUntil([&] { return recorder.dataCalls.load() == 1; }));
    EXPECT_EQ(socket->GetBytesAvailable(), 7u);
    EXPECT_TRUE(socket->Read(buffer, sizeof buffer, read));
    EXPECT_EQ(std::string(buffer, read), "waiting");
    EXPECT_EQ(socket->GetBytesAvailable(), 0u);
}

TEST_F(ClientSocket, WriteBlockGathersBothBuffers)
{
    std::unique_ptr<CClientSocket> socket(Make());
    ASSERT_TRUE(socket->StartThread());
    const std::string header = "HS\x06\x00\x00\x00\x00\x00";
    std::string payload(8 * 1024 * 1024, 'p');
    payload.back() = 'z';
    std::string received;
    std::thread reader([&] { received = QvTest::ReceiveCount(connection.peer, header.size() + payload.size()); });
    size_t written = 0;
    EXPECT_TRUE(socket->WriteBlock(header.data(), header.size(), payload.data(), payload.size(), written));
    reader.join();
    EXPECT_EQ(written, header.size() + payload.size());
    EXPECT_EQ(received.size(), header.size() + payload.size());
    EXPECT_TRUE(received == header + payload);
}

TEST_F(ClientSocket, WriteBlockEdgeSizes)
{
    std::unique_ptr<CClientSocket> socket(Make());
    ASSERT_TRUE(socket->StartThread());
    size_t written = 99;
    EXPECT_TRUE(socket->WriteBlock(nullptr, 0, nullptr, 0, written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(socket->WriteBlock(nullptr, 0, "second", 6, written));
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(QvTest::ReceiveCount(connection.peer, 6), "second");
    EXPECT_TRUE(TestHost::Installed().Take().empty());

    // Only a sum that overflows is refused; nothing is sent.
    EXPECT_FALSE(socket->WriteBlock("a", SIZE_MAX, "b", 1, written));
    EXPECT_EQ(written, 0u);
    const auto reports = TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "data exceeds maximum possible size");
    EXPECT_EQ(reports[0].function, "QvOrvane::CClientSocket::WriteBlock");
    EXPECT_EQ(reports[0].code, 1);
}

TEST_F(ClientSocket, WritesToAPeerThatReadsNothingReturnAtOnceAndGoOutInOrderWhenItReads)
{
    std::atomic<int> drained{0};
    DrainCounter counter(recorder, drained);
    std::unique_ptr<CClientSocket> socket(new CClientSocket(std::move(connection.accepted), "text", &counter));
    ASSERT_TRUE(socket->StartThread());
    // Far more than the socket buffers hold: the rest is queued, nothing waits.
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string piece(256 * 1024 + static_cast<size_t>(i), static_cast<char>('a' + i % 26));
        const std::string tail = std::to_string(i) + "\n";
        size_t written = 0;
        ASSERT_TRUE(socket->WriteBlock(piece.data(), piece.size(), tail.data(), tail.size(), written));
        EXPECT_EQ(written, piece.size() + tail.size());
        expected += piece + tail;
    }
    EXPECT_GT(socket->GetPendingOutput(), 0u);
    // The loop may have emptied the outbox between two writes, never after the last.
    const int drainedBefore = drained.load();
    const std::string received = QvTest::ReceiveCount(connection.peer, expected.size());
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(QvTest::WaitUntil([&] { return drained.load() == drainedBefore + 1; }));
    EXPECT_EQ(socket->GetPendingOutput(), 0u);
    // Every write goes out through the loop, which tells when it has all gone.
    size_t written = 0;
    ASSERT_TRUE(socket->WriteBlock("x\n", 2, nullptr, 0, written));
    EXPECT_EQ(QvTest::ReceiveCount(connection.peer, 2), "x\n");
    EXPECT_TRUE(QvTest::WaitUntil([&] { return drained.load() == drainedBefore + 2; }));
}

TEST_F(ClientSocket, DrainsReportedOnlyWhenWantedComeOnceForEachWish)
{
    std::atomic<int> drained{0};
    DrainCounter counter(recorder, drained);
    std::unique_ptr<CClientSocket> socket(new CClientSocket(std::move(connection.accepted), "text", &counter));
    socket->ReportDrainsOnlyWhenWanted();
    ASSERT_TRUE(socket->StartThread());
    size_t written = 0;
    // Written and gone without a wish: untold. A wish on an empty outbox is
    // told soon, and behind whatever the loop told before.
    ASSERT_TRUE(socket->WriteBlock("a\n", 2, nullptr, 0, written));
    EXPECT_EQ(QvTest::ReceiveCount(connection.peer, 2), "a\n");
    EXPECT_TRUE(QvTest::WaitUntil([&] { return socket->GetPendingOutput() == 0; }));
    socket->WantDrainNotice();
    EXPECT_TRUE(QvTest::WaitUntil([&] { return drained.load() >= 1; }));
    EXPECT_EQ(drained.load(), 1);
    // A wish while the peer reads nothing is told once it has read it all.
    const std::string piece(4 * 1024 * 1024, 'p');
    ASSERT_TRUE(socket->WriteBlock(piece.data(), piece.size(), "\n", 1, written));
    EXPECT_GT(socket->GetPendingOutput(), 0u);
    socket->WantDrainNotice();
    EXPECT_EQ(QvTest::ReceiveCount(connection.peer, piece.size() + 1).size(), piece.size() + 1);
    EXPECT_TRUE(QvTest::WaitUntil([&] { return drained.load() >= 2; }));
    // The wish is used up: the next write's drain is untold again.
    ASSERT_TRUE(socket->WriteBlock("b\n", 2, nullptr, 0, written));
    EXPECT_EQ(QvTest::ReceiveCount(connection.peer, 2), "b\n");
    EXPECT_TRUE(QvTest::WaitUntil([&] { return socket->GetPendingOutput() == 0; }));
    socket->WantDrainNotice();
    EXPECT_TRUE(QvTest::WaitUntil([&] { return drained.load() >= 3; }));
    EXPECT_EQ(drained.load(), 3);
}

TEST_F(ClientSocket, WriteToADeadPeerAnswersFalseWithoutSignal)
{
    std::unique_ptr<CClientSocket> socket(Make());
    ASSERT_TRUE(socket->StartThread());
    ClosePeer();
    // The first send may still be taken; the reset that answers it fails a later one.
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i) {
        size_t written = 0;
        failed = !socket->WriteBlock("data\n", 5, nullptr, 0, written);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(failed);
}

TEST_F(ClientSocket, WriteAfterCloseFails)
{
    std::unique_ptr<CClientSocket> socket(Make());
    socket->Close();
    size_t written = 0;
    EXPECT_FALSE(socket->WriteBlock("x", 1, nullptr, 0, written));
    EXPECT_EQ(recorder.closed.load(), 0) << "the owner's close sends no notice";
    char byte;
    EXPECT_EQ(::recv(connection.peer, &byte, 1, 0), 0);
}

TEST_F(ClientSocket, CloseOfAConnectionWhosePeerReadsNothingDropsTheQueueAtOnce)
{
    std::unique_ptr<CClientSocket> socket(Make());
    ASSERT_TRUE(socket->StartThread());
    const std::string big(64 * 1024 * 1024, 'x');
    size_t written = 0;
    ASSERT_TRUE(socket->WriteBlock(big.data(), big.size(), nullptr, 0, written));
    EXPECT_GT(socket->GetPendingOutput(), 0u);
    socket->Close();
    EXPECT_EQ(socket->GetPendingOutput(), 0u);
    EXPECT_FALSE(socket->WriteBlock("x", 1, nullptr, 0, written));
    // The peer gets what was sent before the close, then the end.
    size_t received = 0;
    char buffer[65536];
    timeval tv{5, 0};
    ::setsockopt(connection.peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t n = 0;
    while ((n = ::recv(connection.peer, buffer, sizeof buffer, 0)) > 0) {
        received += static_cast<size_t>(n);
    }
    EXPECT_EQ(n, 0);
    EXPECT_LT(received, big.size());
}

TEST_F(ClientSocket, AHalfClosedPeerIsKeptForTheAnswerWhenTheReceiverAsks)
{
    // Table: does the receiver keep the connection after the peer's half-close?
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        if (!connection.accepted.IsValid()) {
            connection = QvTest::MakeConnection();
        }
        recorder.closed = 0;
        recorder.ClearData();
        HalfCloseKeeper keeper(recorder, keep);
        std::unique_ptr<CClientSocket> socket(new CClientSocket(std::move(connection.accepted), "text", &keeper));
        ASSERT_TRUE(socket->StartThread());
        ASSERT_TRUE(QvTest::SendAll(connection.peer, "*OPC?\n"));
        ASSERT_EQ(::shutdown(connection.peer, SHUT_WR), 0);
        ASSERT_TRUE(QvTest::WaitUntil([&] { return keeper.finished.load() == 1; }));
        EXPECT_EQ(recorder.Data(), "*OPC?\n");
        if (keep) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(recorder.closed.load(), 0);
            const std::string reply(3 * 1024 * 1024, 'r');
            size_t written = 0;
            ASSERT_TRUE(socket->WriteBlock(reply.data(), reply.size(), "\n", 1, written));
            socket->CloseWhenWritten();
            const std::string received = QvTest::ReceiveCount(connection.peer, reply.size() + 2);
            EXPECT_EQ(received.size(), reply.size() + 1) << "the whole reply, then the end";
        }
        EXPECT_TRUE(QvTest::WaitUntil([&] { return recorder.closed.load() == 1; }));
        char byte = 0;
        EXPECT_EQ(::recv(connection.peer, &byte, 1, 0), 0);
        socket.reset();
        ::close(connection.peer);
        connection.peer = -1;
    }
}

TEST_F(ClientSocket, StartThreadTwiceServesTheSocketOnce)
{
    std::unique_ptr<CClientSocket> socket(Make());
    recorder.readInCallback = false;
    EXPECT_TRUE(socket->StartThread());
    EXPECT_TRUE(socket->StartThread());
    ASSERT_TRUE(QvTest::SendAll(connection.peer, "abc"));
    ASSERT_TRUE(QvTest::WaitUntil([&] { return recorder.dataCalls.load() == 1; }));
    // Until the reader is done, the loop reports nothing again.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.dataCalls.load(), 1);
    char buffer[8];
    size_t read = 0;
    EXPECT_TRUE(socket->Read(buffer, sizeof buffer, read));
    EXPECT_EQ(read, 3u);
    ASSERT_TRUE(QvTest::SendAll(connection.peer, "d"));
    socket->ContinueReceiving();
    ASSERT_TRUE(QvTest::WaitUntil([&] { return recorder.dataCalls.load() == 2; }));
}

TEST_F(ClientSocket, StopThreadLetsGoOfTheSocketAndKeepsTheConnection)
{
    std::unique_ptr<CClientSocket> socket(Make());
    ASSERT_TRUE(socket->StartThread());
    socket->StopThread();
    ASSERT_TRUE(QvTest::SendAll(connection.peer, "late"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.dataCalls.load(), 0);
    size_t written = 0;
    EXPECT_TRUE(socket->WriteBlock("still open", 10, nullptr, 0, written));
    // The bytes stayed in the descriptor, for whoever takes it next.
    char buffer[8];
    EXPECT_EQ(::recv(socket->GetSocket(), buffer, sizeof buffer, MSG_DONTWAIT), 4);
    // Only the loop writes: what was handed meanwhile goes out once it serves the socket again.
    ASSERT_TRUE(socket->StartThread());
    EXPECT_EQ(QvTest::ReceiveCount(connection.peer, 10), "still open");
}

TEST_F(ClientSocket, PeerNameOfAnIPv4Peer)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(connection.peer, reinterpret_cast<sockaddr*>(&local), &length), 0);
    std::unique_ptr<CClientSocket> socket(Make());
    EXPECT_EQ(socket->GetPeerName(), "127.0.0.1:" + std::to_string(ntohs(local.sin_port)));
    socket->Close();
    EXPECT_EQ(socket->GetPeerName(), "unknown");
}

TEST_F(ClientSocket, PeerNameOfAnIPv6Peer)
{
    if (!QvTest::HasIPv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    QvTest::LoopbackConnection c6 = QvTest::MakeConnection(AF_INET6);
    ASSERT_TRUE(c6.accepted.IsValid());
    sockaddr_in6 local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(c6.peer, reinterpret_cast<sockaddr*>(&local), &length), 0);
    CClientSocket socket(std::move(c6.accepted), "hislip", &recorder);
    EXPECT_EQ(socket.GetPeerName(), "::1:" + std::to_string(ntohs(local.sin6_port)));
    ::close(c6.peer);
}

TEST_F(ClientSocket, SocketWithoutTcpOptionsIsReportedAndLeftWithoutData)
{
    QvPlatform::CSocket a;
    QvPlatform::CSocket b;
    ASSERT_TRUE(QvPlatform::CSocket::CreateUnixPair(a, b));
    CClientSocket socket(std::move(a), "local", &recorder);
    // Its peer sees the end at once (a count of the process's descriptors
    // would also see the loop closing earlier tests' sockets).
    char byte = 0;
    EXPECT_EQ(::recv(b.Get(), &byte, 1, MSG_DONTWAIT), 0) << "the socket was closed";
    const auto reports = TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Error setting iSocket option to disable nagle algorithm.");
    EXPECT_EQ(reports[0].condition, "(-1) != result");
    EXPECT_EQ(socket.GetSocket(), QvPlatform::InvalidSocketHandle);
    EXPECT_FALSE(socket.StartThread());
    size_t read = 0;
    char buffer[4];
    EXPECT_FALSE(socket.Read(buffer, sizeof buffer, read));
    EXPECT_FALSE(socket.WriteBlock("x", 1, nullptr, 0, read));
    EXPECT_EQ(socket.GetBytesAvailable(), 0u);
    EXPECT_EQ(socket.GetPeerName(), "unknown");
    socket.StopThread();
    socket.Close();
}

TEST_F(ClientSocket, CloseWithoutShutdownLeavesTheConnectionToOtherHolders)
{
    const int duplicate = ::dup(connection.accepted.Get());
    ASSERT_GE(duplicate, 0);
    std::unique_ptr<CClientSocket> socket(Make());
    socket->CloseWithoutShutdown();
    EXPECT_EQ(socket->GetSocket(), QvPlatform::InvalidSocketHandle);
    // The duplicate (the process the socket went to) still talks to the peer.
    ASSERT_EQ(::send(duplicate, "alive", 5, MSG_NOSIGNAL), 5);
    EXPECT_EQ(QvTest::ReceiveCount(connection.peer, 5), "alive");
    ::close(duplicate);
}

namespace {

// A receiver that only notes a report, as a connection that posts its input
// does; another thread reads.
class ReportNoter : public IClientSocketCallbacks {
public:
    bool OnDataAvailable(CClientSocket*) override
    {
        ++reports;
        return true;
    }
    void OnConnectionClosed(CClientSocket*) override { ++closed; }
    std::atomic<int> reports{0};
    std::atomic<int> closed{0};
};

// One connection of the hand-off test: the peer sends random pieces, a reader
// thread (not the loop) reads whenever bytes are counted and hands back, and
// echoes what it read through the write queue while the peer reads the echo.
struct HandOffRun {
    QvTest::LoopbackConnection connection;
    ReportNoter noter;
    std::unique_ptr<CClientSocket> socket;
    std::string sent;
    std::string read;
    std::string echoed;
};

}  // namespace

TEST(ClientSocketHandOff, ARandomizedReaderOnAnotherThreadNeverLosesAHandBack)
{
    TestHost::Installed().Take();
    constexpr int kConnections = 3;
    std::vector<std::unique_ptr<HandOffRun>> runs;
    for (int i = 0; i < kConnections; ++i) {
        auto run = std::make_unique<HandOffRun>();
        run->connection = QvTest::MakeConnection();
        ASSERT_TRUE(run->connection.accepted.IsValid());
        run->socket = std::make_unique<CClientSocket>(std::move(run->connection.accepted), "text", &run->noter);
        ASSERT_TRUE(run->socket->StartThread());
        std::mt19937 random(static_cast<uint32_t>(1234 + i));
        for (int piece = 0; piece < 300; ++piece) {
            const size_t size = 1 + random() % 300;
            for (size_t k = 0; k < size; ++k) {
                run->sent.push_back(static_cast<char>('!' + random() % 90));
            }
        }
        runs.push_back(std::move(run));
    }
    std::vector<std::thread> threads;
    for (auto& pRun : runs) {
        HandOffRun& run = *pRun;
        threads.emplace_back([&run] {
            std::mt19937 random(7);
            size_t at = 0;
            while (at < run.sent.size()) {
                const size_t size = std::min<size_t>(run.sent.size() - at, 1 + random() % 64);
                if (::send(run.connection.peer, run.sent.data() + at, size, MSG_NOSIGNAL) <= 0) {
                    return;
                }
                at += size;
                if (random() % 4 == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
                }
            }
        });
        threads.emplace_back([&run] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            char buffer[4096];
            while (run.read.size() < run.sent.size() && std::chrono::steady_clock::now() < deadline) {
                size_t got = 0;
                if (run.socket->GetBytesAvailable() == 0) {
                    continue;  // hot, to meet the loop right after it receives
                }
                if (!run.socket->Read(buffer, sizeof buffer, got)) {
                    return;
                }
                run.read.append(buffer, got);
                size_t written = 0;
                run.socket->WriteBlock(buffer, got, nullptr, 0, written);
                if (run.socket->GetBytesAvailable() == 0) {
                    run.socket->ContinueReceiving();
                }
            }
        });
        threads.emplace_back([&run] { run.echoed = QvTest::ReceiveCount(run.connection.peer, run.sent.size()); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (auto& pRun : runs) {
        EXPECT_EQ(pRun->read.size(), pRun->sent.size());
        EXPECT_TRUE(pRun->read == pRun->sent);
        EXPECT_EQ(pRun->echoed.size(), pRun->sent.size());
        EXPECT_TRUE(pRun->echoed == pRun->sent);
        EXPECT_EQ(pRun->noter.closed.load(), 0);
        pRun->socket->Close();
        ::close(pRun->connection.peer);
    }
}
