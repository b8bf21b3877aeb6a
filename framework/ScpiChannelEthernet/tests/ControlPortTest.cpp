// The control port over real sockets: device clear, status and poll
// requests, service-request notices, and the raw mode without control port.

#include <string>

#include "EthTestWorld.h"

using namespace QvEthTest;

TEST_F(EthChannelTest, DeviceClearIsAnsweredOnlyAfterTheManagerFinishedIt)
{
    StartWorld();
    RawSocketPeer data;
    ConnectData(data);
    RawSocketPeer control;
    ConnectControl(control);
    world->DeviceManager().holdDeviceClear = true;
    ASSERT_TRUE(control.Send("DCL\n"));
    QvTest::FakeScpiManager* pManager = world->DeviceManager().ManagerOf(OnlyDataChannel());
    ASSERT_NE(pManager, nullptr);
    ASSERT_TRUE(WaitFor([&] { return pManager->ClearsRequested() == 1; }));
    EXPECT_EQ(control.ReadFor(kQuietMs), "");
    world->DeviceManager().holdDeviceClear = false;
    EXPECT_EQ(control.ReadUntil("\n"), "DCL\n");
    EXPECT_EQ(pManager->ClearsFinished(), 1);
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
    // A clear with nobody to clear is not answered.
    ASSERT_TRUE(control.Send("DCL\n"));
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
    EXPECT_EQ(control.ReadUntil("\n"), "STB +16\n");
    EXPECT_EQ(control.ReadUntil("\n"), "POL +16\n");
}

TEST_F(EthChannelTest, Mode4ServiceRequestReachesEveryControlConnectionOnce)
{
    StartWorld();
    RawSocketPeer data(world->DataPort());
    RawSocketPeer first;
    ConnectControl(first);
    RawSocketPeer second;
    ConnectControl(second);
    ASSERT_TRUE(data.Send("*SRE 16\n*IDN?\n"));
    ASSERT_EQ(data.ReadUntil("\n"), world->Options().identity + "\n");
    EXPECT_EQ(first.ReadUntil("\n"), "SRQ +80\n");
    EXPECT_EQ(second.ReadUntil("\n"), "SRQ +80\n");

    // The same status byte again raises nothing.
    QvOrvane::IQVScpiChannel* pChannel = OnlyDataChannel();
    ASSERT_NE(pChannel, nullptr);
    pChannel->SetStatusByte(0x10, 0x10, false);
    EXPECT_EQ(first.ReadFor(kQuietMs), "");
    EXPECT_EQ(second.ReadFor(0), "");

    // A poll reads the request bit and clears it.
    ASSERT_TRUE(first.Send("POL\n"));
    EXPECT_EQ(first.ReadUntil("\n"), "POL +80\n");
    ASSERT_TRUE(first.Send("POL\n"));
    EXPECT_EQ(first.ReadUntil("\n"), "POL +16\n");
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
    ASSERT_TRUE(pAccess->SetScalarValue(QvOrvane::QvScpiChannelEthernet::DISPID_PAR_ProtocolMode,
                                        QvOrvane::CQvVariant(3u)));
    EXPECT_FALSE(world->EthernetListener()->IsControlServerRunning());
    RawSocketPeer control;
    EXPECT_FALSE(control.Connect(controlPort));
    ASSERT_TRUE(data.Send("*OPC?\n"));
    EXPECT_EQ(data.ReadUntil("\n"), "1\n");
    // And back: the control listener starts again.
    ASSERT_TRUE(pAccess->SetScalarValue(QvOrvane::QvScpiChannelEthernet::DISPID_PAR_ProtocolMode,
                                        QvOrvane::CQvVariant(4u)));
    EXPECT_TRUE(world->EthernetListener()->IsControlServerRunning());
}
