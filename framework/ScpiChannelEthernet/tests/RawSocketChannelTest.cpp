// The data port over real sockets on 127.0.0.1: requests reach the SCPI
// manager unchanged, the connection limit, the IEEE 1174 receive filter in
// modes 5 and 6, failed writes, and closing while clients keep connecting.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "EthTestWorld.h"
#include "QvScpiParserInterfaces.h"
#include "ScpiChannelEthernet/QvTcpClientChannel.h"

using namespace QvEthTest;

TEST_F(EthChannelTest, IdnQueryAnswersTheHostIdentity)
{
    QvTest::TransportWorldOptions options;
    options.identity = "Maker,Model 7,123456,2.5";
    StartWorld(options);
    RawSocketPeer peer(world->DataPort());
    ASSERT_TRUE(peer.Send("*IDN?\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "Maker,Model 7,123456,2.5\n");
}

TEST_F(EthChannelTest, ConnectionShowsProtocolPortAndPeer)
{
    StartWorld();
    RawSocketPeer peer;
    ConnectData(peer);
    QvOrvane::SConnectionInfo info;
    OnlyDataChannel()->GetConnectionInfo(info);
    EXPECT_EQ(info.m_sProtocol, "SOCKET");
    EXPECT_EQ(info.m_sConnectionName, "TcpSockets connection");
    const std::string prefix = "(\"SOCKET\"," + std::to_string(world->DataPort()) + ",\"127.0.0.1\",";
    EXPECT_EQ(info.m_sInterface.rfind(prefix, 0), 0u) << info.m_sInterface;
}

TEST_F(EthChannelTest, AtTheMaximumANewDataConnectionGetsOutOfResourcesAndIsClosed)
{
    QvTest::TransportWorldOptions options;
    options.maxRemoteConnections = 1;
    StartWorld(options);
    RawSocketPeer first;
    ConnectData(first);
    RawSocketPeer second(world->DataPort());
    std::string received;
    EXPECT_TRUE(second.WaitForClose(5000, &received));
    EXPECT_EQ(received, std::string(QvOrvane::kOutOfResourcesText, sizeof QvOrvane::kOutOfResourcesText));
    EXPECT_EQ(received.size(), 61u);
    // The first one is still served.
    ASSERT_TRUE(first.Send("*OPC?\n"));
    EXPECT_EQ(first.ReadUntil("\n"), "1\n");
}

TEST_F(EthChannelTest, ControlConnectionsDoNotCountAgainstTheMaximum)
{
    QvTest::TransportWorldOptions options;
    options.maxRemoteConnections = 1;
    StartWorld(options);
    RawSocketPeer data;
    ConnectData(data);
    // An unknown command queues an error: the manager's status byte gets bit 2.
    ASSERT_TRUE(data.Send("BOGUS\n*OPC?\n"));
    ASSERT_EQ(data.ReadUntil("\n"), "1\n");
    RawSocketPeer control;
    ConnectControl(control);
    ASSERT_TRUE(control.Send("STB\n"));
    EXPECT_EQ(control.ReadUntil("\n"), "STB +4\n");
}

TEST_F(EthChannelTest, Mode4PassesPollTextToTheManagerUnchanged)
{
    StartWorld();
    RawSocketPeer peer;
    ConnectData(peer);
    // The IEEE 1174 kernel answers the poll from the manager (read before
    // the next message, which would interrupt it); the other line, no 1174
    // command, reaches the manager whole as an undefined header.
    ASSERT_TRUE(peer.Send("&POL\r\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "&000\n");
    ASSERT_TRUE(peer.Send("AB&POLCD\n*OPC?\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "1\n");
    EXPECT_EQ(NextError(peer), "-113,\"Undefined header;AB&POLCD\"\n");
    EXPECT_EQ(NextError(peer), "0,\"No error\"\n");
}

TEST_F(EthChannelTest, Mode5AnswersPollAtOnceBeforeTheQueryReply)
{
    QvTest::TransportWorldOptions options;
    options.ethernetProtocolMode = 5;
    StartWorld(options);
    RawSocketPeer peer(world->DataPort());
    ASSERT_TRUE(peer.Send("*STB?\n&POL\r\n"));
    EXPECT_EQ(peer.ReadUntil("\r\n"), "&000\r\n");
    EXPECT_EQ(peer.ReadUntil("\n"), "0\n");
}

TEST_F(EthChannelTest, Mode6PassesTheQueryFirstAndAnswersPollOnTheNextRead)
{
    QvTest::TransportWorldOptions options;
    options.ethernetProtocolMode = 6;
    StartWorld(options);
    RawSocketPeer peer(world->DataPort());
    ASSERT_TRUE(peer.Send("*STB?\n&POL\r\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "0\n");
    // The poll is answered on the read after the query's: the manager has
    // finished that message and taken message-available back.
    EXPECT_EQ(peer.ReadUntil("\r\n"), "&000\r\n");
    ASSERT_TRUE(peer.Send("*OPC?\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "1\n");
    // "\r\n" after the poll stayed in the stream; the manager saw no poll
    // text (its kernel would have answered it) and no error.
    EXPECT_EQ(peer.ReadFor(kQuietMs), "");
    EXPECT_EQ(NextError(peer), "0,\"No error\"\n");
}

TEST_F(EthChannelTest, BlockDataPassesTheFilterUnexamined)
{
    for (uint32_t mode : {5u, 6u}) {
        QvTest::TransportWorldOptions options;
        options.ethernetProtocolMode = mode;
        StartWorld(options);
        RawSocketPeer peer;
        ConnectData(peer);
        // "DATA" is no command of the kernels: one undefined header, and the
        // poll inside the block is neither answered nor passed on alone.
        ASSERT_TRUE(peer.Send("DATA #15&POL!\n*OPC?\n"));
        EXPECT_EQ(peer.ReadUntil("\n"), "1\n") << mode;
        EXPECT_EQ(peer.ReadFor(kQuietMs), "") << mode;
        EXPECT_EQ(NextError(peer), "-113,\"Undefined header;DATA #15&POL!\"\n") << mode;
        EXPECT_EQ(NextError(peer), "0,\"No error\"\n") << mode;
        world.reset();
    }
}

TEST_F(EthChannelTest, AFailedWriteClosesTheConnectionAndReportsIt)
{
    StartWorld();
    RawSocketPeer peer;
    ConnectData(peer);
    const QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel> pChannel = OnlyDataChannel();
    ASSERT_NE(pChannel, nullptr);
    peer.Close();
    const std::string reply = "reply\n";
    int32_t result = 0;
    size_t written = 0;
    EXPECT_TRUE(WaitFor([&] {
        result = pChannel->WriteOutputEnd(reply.size(), reinterpret_cast<const uint8_t*>(reply.data()), &written);
        return result == QvOrvane::QvScpiInput_Closed;
    }));
    EXPECT_TRUE(WaitFor([&] { return world->ConnectionCount() == 0; }));
    EXPECT_TRUE(WaitFor([&] { return world->EthernetListener()->GetDataConnectionCount() == 0; }));
}

TEST_F(EthChannelTest, ClosingOrMovingTheChannelWhileClientsConnectNeverDeadlocks)
{
    StartWorld();
    std::atomic<bool> stop{false};
    std::atomic<uint16_t> dataPort{world->DataPort()};
    std::atomic<uint16_t> controlPort{world->ControlPort()};
    std::atomic<int> attempts{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&, i] {
            while (!stop.load()) {
                RawSocketPeer peer;
                if (peer.Connect(i % 2 == 0 ? dataPort.load() : controlPort.load())) {
                    peer.Send(i % 2 == 0 ? "*OPC?\n" : "STB\nDCL\n");
                    peer.ReadFor(1);
                }
                ++attempts;
            }
        });
    }
    QvOrvane::CEthScpiChannel* pListener = world->EthernetListener();
    auto* pAccess = QvOrvane::QvQueryInterface<QvOrvane::IQVScalarPropertyAccess>(world->EthernetComponent());
    for (int round = 0; round < 10; ++round) {
        const int before = attempts.load();
        ASSERT_TRUE(WaitFor([&] { return attempts.load() > before + 4; }));
        if (round % 2 == 0) {
            pListener->Close();
            ASSERT_TRUE(pListener->Open());
        } else {
            // Moving both servers to new free ports.
            pAccess->SetScalarValue(QvOrvane::QvScpiChannelEthernet::DISPID_PAR_ControlPort,
                                    QvOrvane::CQvVariant(static_cast<uint16_t>(0)));
        }
        dataPort = world->DataPort();
        controlPort = world->ControlPort();
    }
    stop = true;
    for (std::thread& t : clients) {
        t.join();
    }
    pListener->Close();
    // A connection whose peer went just before the close may still be leaving.
    EXPECT_TRUE(WaitFor([&] { return world->ConnectionCount() == 0; })) << world->ConnectionCount();
    EXPECT_EQ(pListener->GetDataConnectionCount(), 0u);
    EXPECT_EQ(pListener->GetControlConnectionCount(), 0u);
}

// A connect at the limit waits a bounded time for a closing connection's place.
TEST_F(EthChannelTest, APlaceFreedByACloseIsFreeForTheNextConnectAtOnce)
{
    // One manager for every client; with a manager per connection the next
    // connect also needs the closed one's manager back from its reset.
    for (const bool bMultichannel : {false}) {
        SCOPED_TRACE(bMultichannel ? "a manager per connection" : "one manager");
        QvTest::TransportWorldOptions options;
        options.maxRemoteConnections = 3;
        options.bMultichannel = bMultichannel;
        StartWorld(options);
        // At the limit of the mode: 3 here, 64 with one manager.
        const int limit = bMultichannel ? 3 : 64;
        std::vector<std::unique_ptr<RawSocketPeer>> peers;
        for (int i = 0; i < limit; ++i) {
            peers.push_back(std::make_unique<RawSocketPeer>());
            ConnectData(*peers.back());
        }
        int refused = 0;
        for (int i = 0; i < 100; ++i) {
            peers[static_cast<size_t>(i % limit)]->Close();
            RawSocketPeer& next = *peers[static_cast<size_t>(i % limit)];
            ASSERT_TRUE(next.Connect(world->DataPort()));
            ASSERT_TRUE(next.Send("*OPC?\n"));
            const std::string reply = next.ReadUntil("\n");
            if (reply != "1\n") {
                ++refused;
                ASSERT_TRUE(WaitFor(
                    [&] { return world->EthernetListener()->GetDataConnectionCount() < static_cast<size_t>(limit); }));
                ConnectData(next);
            }
        }
        EXPECT_EQ(refused, 0);
        peers.clear();
        world.reset();
    }
}

// Control-port clears while data clients come and go: a connection that is
// closing is never registered again, so every place comes back.
TEST_F(EthChannelTest, ClearsWhileDataClientsComeAndGoLoseNoPlace)
{
    QvTest::TransportWorldOptions options;
    options.maxRemoteConnections = 3;
    StartWorld(options);
    std::atomic<bool> stop{false};
    std::atomic<int> connects{0};
    std::atomic<int> clears{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                RawSocketPeer peer;
                if (peer.Connect(world->DataPort())) {
                    peer.Send("*OPC?\n");
                    peer.ReadUntil("\n", 100);
                }
                ++connects;
            }
        });
    }
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            RawSocketPeer control;
            if (!control.Connect(world->ControlPort())) {
                return;
            }
            // Each reply is waited for with a generous bound (a clear waits for
            // the managers), then it must be the clear's.
            while (!stop.load()) {
                if (!control.Send("DCL\n")) {
                    return;
                }
                const std::string reply = control.ReadUntil("\n", 30000);
                if (reply != "DCL\n") {
                    ADD_FAILURE() << "clear " << clears.load() << " answered '" << reply << "'";
                    return;
                }
                ++clears;
            }
        });
    }
    EXPECT_TRUE(WaitFor([&] { return connects.load() >= 400 && clears.load() >= 400; }, 120000))
        << connects.load() << " connects, " << clears.load() << " clears";
    stop = true;
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_TRUE(WaitFor([&] { return world->ConnectionCount() == 0; })) << world->ConnectionCount();
    std::vector<std::unique_ptr<RawSocketPeer>> peers;
    for (uint32_t i = 0; i < options.maxRemoteConnections; ++i) {
        peers.push_back(std::make_unique<RawSocketPeer>());
        ConnectData(*peers.back());
    }
}
