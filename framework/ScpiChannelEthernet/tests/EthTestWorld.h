#pragma once
// The fixture of the raw-socket channel tests: the transport test world on
// free ports, and waits with a bound.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "RawSocketPeer.h"
#include "TestHost.h"
#include "TransportTestWorld.h"

namespace QvEthTest {

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// How long a test listens to show that nothing arrives.
inline constexpr int kQuietMs = 200;

class EthChannelTest : public ::testing::Test {
protected:
    void StartWorld(QvTest::TransportWorldOptions options = {})
    {
        QvTest::TestHost::Installed().Take();
        world = std::make_unique<QvTest::TransportTestWorld>(options);
        ASSERT_TRUE(world->Start());
    }
    void TearDown() override
    {
        world.reset();
        // No error report is expected anywhere in these tests.
        for (const QvTest::Report& r : QvTest::TestHost::Installed().Take()) {
            ADD_FAILURE() << "report: " << r.condition << " / " << r.function << " / " << r.message;
        }
    }

    // A data connection whose SCPI manager is attached (it answered *OPC?).
    void ConnectData(RawSocketPeer& peer)
    {
        ASSERT_TRUE(peer.Connect(world->DataPort()));
        ASSERT_TRUE(peer.Send("*OPC?\n"));
        ASSERT_EQ(peer.ReadUntil("\n"), "1\n");
    }
    // The oldest entry of the connection's error queue ("SYST:ERR?").
    static std::string NextError(RawSocketPeer& peer)
    {
        if (!peer.Send("SYST:ERR?\n")) {
            return "";
        }
        return peer.ReadUntil("\n");
    }
    // A control connection that the listening channel has in its list.
    void ConnectControl(RawSocketPeer& peer)
    {
        const size_t before = world->EthernetListener()->GetControlConnectionCount();
        ASSERT_TRUE(peer.Connect(world->ControlPort()));
        ASSERT_TRUE(WaitFor([&] { return world->EthernetListener()->GetControlConnectionCount() > before; }));
    }
    // The data connection's channel on the server side (the only one), with
    // a reference.
    QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel> OnlyDataChannel()
    {
        for (const auto& channel : world->ConnectedChannels()) {
            QvOrvane::SConnectionInfo info;
            channel->GetConnectionInfo(info);
            if (info.m_bCountedConnection) {
                return channel;
            }
        }
        return {};
    }

    std::unique_ptr<QvTest::TransportTestWorld> world;
};

}  // namespace QvEthTest
