// A misbehaving client over real sockets on one shared SCPI manager, beside a
// well-behaved raw client and HiSLIP session that must be answered throughout;
// and the 1 MB reply unit the long-reply checks ask for.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <thread>

#include "EndToEndSupport.h"

namespace QvHiSlipTest {

constexpr int kLongWaitMs = 60000;
// A macro of 1,000,000 bytes; its contents query is a reply unit of that size.
inline const std::string kBody(1000000, 'x');
inline const std::string kUnit = "#71000000" + kBody;
inline const std::string kDefine = "*DMC \"m\",#71000000" + kBody + "\n";

// Reads until what came ends with the marker; at most slowChunk bytes a read
// (a slow reader) when given. Returns all of it; empty when it did not come.
inline std::string ReadThrough(RawPeer& peer, const std::string& marker, size_t slowChunk = 0)
{
    std::string all;
    char buffer[65536];
    const size_t chunk = slowChunk > 0 ? slowChunk : sizeof buffer;
    while (all.size() < marker.size() || all.compare(all.size() - marker.size(), marker.size(), marker) != 0) {
        const ssize_t n = QvPlatform::ReceiveWithin(peer.Socket().Get(), buffer, chunk, kLongWaitMs);
        if (n <= 0) {
            return "";
        }
        all.append(buffer, static_cast<size_t>(n));
        if (slowChunk > 0) {
            std::this_thread::yield();
        }
    }
    return all;
}

// Waits until the peer has bytes to read, reading none.
inline bool WaitReadable(RawPeer& peer)
{
    pollfd p{peer.Socket().Get(), POLLIN, 0};
    return ::poll(&p, 1, kLongWaitMs) == 1;
}

class BystanderEndToEnd : public HiSlipEndToEnd {
protected:
    void SetUp() override
    {
        QvTest::TransportWorldOptions options;
        options.bHiSlip = true;
        options.bMultichannel = false;  // one instrument for every client
        StartWorld(options);
        ASSERT_TRUE(rawBystander.Connect(world->DataPort()));
        ASSERT_TRUE(hislipBystander.Open(world->HiSlipPort(), "hislip0"));
    }
    // Defines the macro "m" (kDefine) from a client of its own.
    void DefineMacro()
    {
        RawPeer definer;
        ASSERT_TRUE(definer.Connect(world->DataPort()));
        ASSERT_TRUE(definer.SendBytes(kDefine + "*OPC?\n"));
        std::string reply;
        ASSERT_TRUE(definer.ReceiveRaw(reply, 2));
        ASSERT_EQ(reply, "1\n");
    }
    // Both bystanders are answered, each its own answer. The first answer
    // after a long message of another client comes when that message has
    // run (one message is one turn): waitMs.
    void ExpectBystandersServed(int round, int waitMs = kWaitMs)
    {
        const std::string value = std::to_string(round % 256);
        ASSERT_TRUE(rawBystander.SendBytes("*ESE " + value + ";*ESE?\n"));
        std::string reply;
        ASSERT_TRUE(rawBystander.ReceiveRaw(reply, value.size() + 1, waitMs)) << "raw, round " << round;
        EXPECT_EQ(reply, value + "\n");
        ASSERT_TRUE(hislipBystander.sync.Send(EHiSlipMessageType::DataEnd, 1, hislipBystander.messageId, "*OPC?\n"));
        hislipBystander.messageId += 2;
        Message m;
        ASSERT_TRUE(hislipBystander.sync.Receive(m, waitMs)) << "HiSLIP, round " << round;
        EXPECT_EQ(m.payload, "1\n");
    }
    // The errors queued so far, oldest first, up to "0,...".
    std::string ErrorsOf(RawPeer& peer)
    {
        std::string errors;
        for (int i = 0; i < 40; ++i) {
            if (!peer.SendBytes("SYST:ERR?\n")) {
                return errors + "<send failed>";
            }
            const std::string line = ReadThrough(peer, "\n");
            errors += line;
            if (line.empty() || line.rfind("0,", 0) == 0) {
                break;
            }
        }
        return errors;
    }

    RawPeer rawBystander;
    RawSession hislipBystander;
};

}  // namespace QvHiSlipTest
