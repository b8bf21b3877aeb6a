// The control port over real sockets: device clear, status and poll
// requests, service-request notices, and the raw mode without control port.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "EthTestWorld.h"

using namespace QvEthTest;

TEST_F(EthChannelTest, DeviceClearIsAnsweredOnlyAfterTheManagerFinishedIt)
{
    StartWorld();
    RawSocketPeer data;
    ConnectData(data);
    RawSocketPeer control;
    ConnectControl(control);
    // The SCPI manager is busy with a command: the clear waits behind it.
    ASSERT_TRUE(data.Send("HOLD\n"));
    ASSERT_TRUE(world->Hold().WaitForHold());
    ASSERT_TRUE(control.Send("DCL\n"));
    EXPECT_EQ(control.ReadFor(kQuietMs), "");
    world->Hold().Release();
    EXPECT_EQ(control.ReadUntil("\n"), "DCL\n");
    // The cleared connection goes on.
    ASSERT_TRUE(data.Send("*OPC?\n"));
    EXPECT_EQ(data.ReadUntil("\n"), "1\n");
}

// Several clear requests in one read: each gets its reply, in order, once the
// clear they wait for has finished (here one clear behind a busy manager, or
// clears that run at once).
TEST_F(EthChannelTest, EveryDeviceClearRequestOfOneReadGetsItsOwnReply)
{
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "manager busy" : "manager idle");
        StartWorld();
        RawSocketPeer data;
        ConnectData(data);
        RawSocketPeer control;
        ConnectControl(control);
        if (busy) {
            ASSERT_TRUE(data.Send("HOLD\n"));
            ASSERT_TRUE(world->Hold().WaitForHold());
        }
        ASSERT_TRUE(control.Send("DCL\n&DCL\r\nDCL\n"));
        if (busy) {
            world->Hold().Release();
        }
        EXPECT_EQ(control.ReadUntil("\n"), "DCL\n");
        EXPECT_EQ(control.ReadUntil("\n"), "&DCL\r\n");
        EXPECT_EQ(control.ReadUntil("\n"), "DCL\n");
        EXPECT_EQ(control.ReadFor(kQuietMs), "");
        data.Close();
        control.Close();
        world.reset();
    }
}

TEST_F(EthChannelTest, Ieee1174AbortIsAClearWithItsOwnReply)
{
    StartWorld();
    RawSocketPeer data;
    ConnectData(data);
    RawSocketPeer control;
    ConnectControl(control);
    ASSERT_TRUE(control.Send("&ABO\r\n"));
    EXPECT_EQ(control.ReadUntil("\r\n"), "&DCL\r\n");
    ASSERT_TRUE(control.Send("ABO\n"));
    EXPECT_EQ(control.ReadUntil("\n"), "DCL\n");
}

TEST_F(EthChannelTest, RequestsWithoutDataConnectionAnswerZero)
{
    StartWorld();
    RawSocketPeer control;
    ConnectControl(control);
    ASSERT_TRUE(control.Send("STB\n"));
    EXPECT_EQ(control.ReadUntil("\n"), "STB +0\n");
    ASSERT_TRUE(control.Send("&POL\r\n"));
    EXPECT_EQ(control.ReadUntil("\r\n"), "&000\r\n");
    // A clear with nobody to clear is answered at once, each request once.
    ASSERT_TRUE(control.Send("DCL\n&DCL\r\n"));
    EXPECT_EQ(control.ReadUntil("\n"), "DCL\n");
    EXPECT_EQ(control.ReadUntil("\n"), "&DCL\r\n");
    EXPECT_EQ(control.ReadFor(kQuietMs), "");
}

TEST_F(EthChannelTest, ControlRequestsAreBufferedToTheirTerminator)
{
    StartWorld();
    RawSocketPeer data;
    ConnectData(data);
    RawSocketPeer control;
    ConnectControl(control);
    ASSERT_TRUE(control.Send("DC"));
    EXPECT_EQ(control.ReadFor(kQuietMs), "");
    ASSERT_TRUE(control.Send("L\n"));
    EXPECT_EQ(control.ReadUntil("\n"), "DCL\n");
    ASSERT_TRUE(control.Send("STB\nPOL\n"));
    EXPECT_EQ(control.ReadUntil("\n"), "STB +0\n");
    EXPECT_EQ(control.ReadUntil("\n"), "POL +0\n");
}

TEST_F(EthChannelTest, Mode4ServiceRequestReachesEveryControlConnectionOnce)
{
    StartWorld();
    RawSocketPeer data(world->DataPort());
    RawSocketPeer first;
    ConnectControl(first);
    RawSocketPeer second;
    ConnectControl(second);
    // A written response sets message-available, enabled by *SRE 16.
    ASSERT_TRUE(data.Send("*SRE 16\n*IDN?\n"));
    ASSERT_EQ(data.ReadUntil("\n"), world->Options().identity + "\n");
    EXPECT_EQ(first.ReadUntil("\n"), "SRQ +80\n");
    EXPECT_EQ(second.ReadUntil("\n"), "SRQ +80\n");
    EXPECT_EQ(first.ReadFor(kQuietMs), "");
    EXPECT_EQ(second.ReadFor(0), "");
}

// A request is stamped when a data connection raises it and told after its
// channel lock is left: a control connection served in between never hears
// of it, but of every request raised once it is served.
TEST_F(EthChannelTest, Mode4ServiceRequestRaisedBeforeAControlConnectionWasServedIsNotToldToIt)
{
    StartWorld();
    QvOrvane::CEthScpiChannel* pListener = world->EthernetListener();
    ASSERT_NE(pListener, nullptr);
    RawSocketPeer first;
    ConnectControl(first);
    const uint64_t raisedBefore = pListener->NextServiceRequestStamp();
    RawSocketPeer second;
    ConnectControl(second);
    pListener->NotifyServiceRequest(0x50, raisedBefore);
    EXPECT_EQ(first.ReadUntil("\n"), "SRQ +80\n");
    EXPECT_EQ(second.ReadFor(kQuietMs), "");

    pListener->NotifyServiceRequest(0x50, pListener->NextServiceRequestStamp());
    EXPECT_EQ(first.ReadUntil("\n"), "SRQ +80\n");
    EXPECT_EQ(second.ReadUntil("\n"), "SRQ +80\n");
}

TEST_F(EthChannelTest, Mode4ServiceRequestFromTheManagersStatusByteIsSentOnceAndClearedByPoll)
{
    StartWorld();
    RawSocketPeer data;
    ConnectData(data);
    RawSocketPeer first;
    ConnectControl(first);
    RawSocketPeer second;
    ConnectControl(second);
    // The unknown command's error sets bit 2, enabled by *SRE 4.
    ASSERT_TRUE(data.Send("*SRE 4\nBOGUS\n"));
    EXPECT_EQ(first.ReadUntil("\n"), "SRQ +68\n");
    EXPECT_EQ(second.ReadUntil("\n"), "SRQ +68\n");

    // The same status byte again raises nothing.
    ASSERT_TRUE(data.Send("*SRE 4\n*OPC?\n"));
    ASSERT_EQ(data.ReadUntil("\n"), "1\n");
    EXPECT_EQ(first.ReadFor(kQuietMs), "");
    EXPECT_EQ(second.ReadFor(0), "");

    // A poll reads the request bit and clears it.
    ASSERT_TRUE(first.Send("POL\n"));
    EXPECT_EQ(first.ReadUntil("\n"), "POL +68\n");
    ASSERT_TRUE(first.Send("POL\n"));
    EXPECT_EQ(first.ReadUntil("\n"), "POL +4\n");
    EXPECT_EQ(data.ReadFor(0), "");
}

TEST_F(EthChannelTest, Mode5ServiceRequestIsSentOnControlAndDataConnections)
{
    QvTest::TransportWorldOptions options;
    options.ethernetProtocolMode = 5;
    StartWorld(options);
    RawSocketPeer data(world->DataPort());
    RawSocketPeer control;
    ConnectControl(control);
    ASSERT_TRUE(data.Send("*SRE 16\n*OPC?\n"));
    // The notice goes out when the reply is written, before its bytes.
    EXPECT_EQ(data.ReadUntil("\n"), "1\n");
    EXPECT_EQ(data.ReadUntil("\r\n"), "&SRQ\r\n");
    EXPECT_EQ(control.ReadUntil("\r\n"), "&SRQ\r\n");
}

TEST_F(EthChannelTest, RawModeStartsNoControlListener)
{
    QvTest::TransportWorldOptions options;
    options.ethernetProtocolMode = 3;
    StartWorld(options);
    EXPECT_TRUE(world->EthernetListener()->IsDataServerRunning());
    EXPECT_FALSE(world->EthernetListener()->IsControlServerRunning());
    EXPECT_EQ(world->ControlPort(), 0u);
    RawSocketPeer data;
    ConnectData(data);
}

TEST_F(EthChannelTest, SwitchingToRawModeStopsTheControlListenerOnly)
{
    StartWorld();
    const uint16_t controlPort = world->ControlPort();
    RawSocketPeer data;
    ConnectData(data);
    auto* pAccess = QvOrvane::QvQueryInterface<QvOrvane::IQVScalarPropertyAccess>(world->EthernetComponent());
    ASSERT_TRUE(
        pAccess->SetScalarValue(QvOrvane::QvScpiChannelEthernet::DISPID_PAR_ProtocolMode, QvOrvane::CQvVariant(3u)));
    EXPECT_FALSE(world->EthernetListener()->IsControlServerRunning());
    RawSocketPeer control;
    EXPECT_FALSE(control.Connect(controlPort));
    ASSERT_TRUE(data.Send("*OPC?\n"));
    EXPECT_EQ(data.ReadUntil("\n"), "1\n");
    // And back: the control listener starts again.
    ASSERT_TRUE(
        pAccess->SetScalarValue(QvOrvane::QvScpiChannelEthernet::DISPID_PAR_ProtocolMode, QvOrvane::CQvVariant(4u)));
    EXPECT_TRUE(world->EthernetListener()->IsControlServerRunning());
}

TEST_F(EthChannelTest, ControlConnectionsBeyondTheLimitAreClosedAtOnceAndReported)
{
    StartWorld();
    std::vector<std::unique_ptr<RawSocketPeer>> controls;
    for (size_t i = 0; i < QvOrvane::kMaxControlConnections; ++i) {
        controls.push_back(std::make_unique<RawSocketPeer>());
        ConnectControl(*controls.back());
    }
    // Refusals are reported at most once a second, the first at once.
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRefused = 30;
    for (int extra = 0; extra < kRefused; ++extra) {
        RawSocketPeer refused(world->ControlPort());
        std::string received;
        EXPECT_TRUE(refused.WaitForClose(5000, &received)) << extra;
        EXPECT_EQ(received, "");
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(world->EthernetListener()->GetControlConnectionCount(), QvOrvane::kMaxControlConnections);
    const auto reports = QvTest::TestHost::Installed().Take();
    ASSERT_GE(reports.size(), 1u);
    EXPECT_LE(reports.size(), static_cast<size_t>(seconds.count()) + 1);
    EXPECT_EQ(reports[0].function, "QvOrvane::CEthScpiChannel::TakeConnection");
    EXPECT_NE(reports[0].message.find("refused: 64 control connections are open."), std::string::npos)
        << reports[0].message;
    if (reports.size() > 1) {
        EXPECT_NE(reports[1].message.find("control connections refused since the last report."), std::string::npos)
            << reports[1].message;
    }
    // The kept ones are served, and a place freed is taken again.
    ASSERT_TRUE(controls.front()->Send("STB\n"));
    EXPECT_EQ(controls.front()->ReadUntil("\n"), "STB +0\n");
    controls.back()->Close();
    ASSERT_TRUE(WaitFor(
        [&] { return world->EthernetListener()->GetControlConnectionCount() < QvOrvane::kMaxControlConnections; }));
    RawSocketPeer again;
    ConnectControl(again);
    ASSERT_TRUE(again.Send("POL\n"));
    EXPECT_EQ(again.ReadUntil("\n"), "POL +0\n");
}

// A control client that polls without reading its replies is closed once
// they pass their bound; another control client and the data client are
// served meanwhile and afterwards.
TEST_F(EthChannelTest, AControlClientThatNeverReadsItsRepliesIsClosedAtTheirBound)
{
    StartWorld();
    RawSocketPeer data;
    ConnectData(data);
    RawSocketPeer other;
    ConnectControl(other);
    // Its kernel holds little of the replies, so that the server's queue
    // grows soon.
    RawSocketPeer flooder;
    const size_t before = world->EthernetListener()->GetControlConnectionCount();
    ASSERT_TRUE(flooder.Connect(world->ControlPort(), 4096));
    ASSERT_TRUE(WaitFor([&] { return world->EthernetListener()->GetControlConnectionCount() > before; }));
    std::string polls;
    for (int i = 0; i < 4096; ++i) {
        polls += "POL\n";
    }
    // Each round is 16 KiB of requests and 28 KiB of replies.
    bool closed = false;
    size_t sent = 0;
    for (int round = 0; round < 8192 && !closed; ++round) {
        closed = !flooder.Send(polls);
        sent += polls.size();
        if (round % 64 == 0) {
            ASSERT_TRUE(other.Send("POL\n"));
            ASSERT_EQ(other.ReadUntil("\n"), "POL +0\n") << "round " << round;
        }
    }
    EXPECT_TRUE(closed) << sent << " bytes of requests, none refused";
    EXPECT_TRUE(flooder.WaitForClose(30000));
    ASSERT_TRUE(other.Send("STB\n"));
    EXPECT_EQ(other.ReadUntil("\n"), "STB +0\n");
    ASSERT_TRUE(data.Send("*OPC?\n"));
    EXPECT_EQ(data.ReadUntil("\n"), "1\n");
}
