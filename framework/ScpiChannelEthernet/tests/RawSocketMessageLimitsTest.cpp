// Program messages at the limits of the SCPI manager's buffers, over a real
// raw-socket connection: macro expansions of many messages, a message beyond
// the read limit, an answer larger than the output buffer, and what a
// connection finds of the one that used its manager before.

#include <string>

#include "EthTestWorld.h"

using namespace QvEthTest;

namespace {

// The errors of the connection's queue up to "No error", oldest first.
std::string AllErrors(RawSocketPeer& peer)
{
    std::string all;
    for (int i = 0; i < 32; ++i) {
        if (!peer.Send("SYST:ERR?\n")) {
            break;
        }
        const std::string entry = peer.ReadUntil("\n");
        if (entry.empty() || entry == "0,\"No error\"\n") {
            break;
        }
        all += entry;
    }
    return all;
}

}  // namespace

TEST_F(EthChannelTest, MacroCallsKeepWorkingPastTenThousandMessages)
{
    StartWorld();
    RawSocketPeer peer;
    ConnectData(peer);
    ASSERT_TRUE(peer.Send("*DMC \"q\",\"*OPC?\";*EMC 1\n"));
    constexpr int kMessages = 10002;
    std::string calls;
    for (int i = 0; i < kMessages; ++i) {
        calls += "q\n";
    }
    ASSERT_TRUE(peer.Send(calls));
    int answered = 0;
    while (answered < kMessages && peer.ReadUntil("\n") == "1\n") {
        ++answered;
    }
    EXPECT_EQ(answered, kMessages);
    EXPECT_EQ(AllErrors(peer), "");
}

TEST_F(EthChannelTest, MessageBeyondTheReadLimitRunsNoneOfItsRest)
{
    StartWorld();
    RawSocketPeer peer;
    ConnectData(peer);
    ASSERT_TRUE(peer.Send("*SRE 0;*ESE " + std::string(1048576, 'A') + ";*SRE 32\n"));
    ASSERT_TRUE(peer.Send("*SRE?\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "0\n");
    const std::string errors = AllErrors(peer);
    EXPECT_NE(errors.find("-223,\"Too much data\"\n"), std::string::npos) << errors.substr(0, 200);
    EXPECT_EQ(errors.find("-223", errors.find("-223") + 1), std::string::npos) << "one -223";
}

TEST_F(EthChannelTest, AnswerLargerThanTheOutputBufferEndsBeforeTheNextOne)
{
    StartWorld();
    RawSocketPeer peer;
    ConnectData(peer);
    const std::string body(900000, 'x');
    ASSERT_TRUE(peer.Send("*DMC \"m\",#6900000" + body + "\n*OPC?\n"));
    ASSERT_EQ(peer.ReadUntil("\n"), "1\n");
    // Five contents of 900,008 bytes each: more than the 4 MiB buffer, and
    // the next message waits already when the answer ends.
    ASSERT_TRUE(peer.Send("*GMC? \"m\";*GMC? \"m\";*GMC? \"m\";*GMC? \"m\";*GMC? \"m\"\n*OPC?\n"));
    const std::string unit = "#6900000" + body;
    EXPECT_EQ(peer.ReadUntil("\n", 30000), unit + ";" + unit + ";" + unit + ";" + unit + ";" + unit + "\n");
    EXPECT_EQ(peer.ReadUntil("\n"), "1\n");
    EXPECT_EQ(AllErrors(peer), "");
}

// The manager that served a closed connection serves the next one after its
// reset: errors, event status, SCPI enables and macros are back at their
// defaults; the IEEE 488.2 enables stay, as *CLS and STAT:PRES leave them.
TEST_F(EthChannelTest, NextConnectionOfARecycledManagerStartsFromTheReset)
{
    StartWorld();
    uint32_t firstPath = 0;
    {
        RawSocketPeer first;
        ConnectData(first);
        QvOrvane::SConnectionInfo info;
        OnlyDataChannel()->GetConnectionInfo(info);
        firstPath = info.m_iRemotePath;
        ASSERT_TRUE(first.Send("*ESE 32;*SRE 16;*PRE 5;STAT:QUES:ENAB 8;*DMC \"m\",\"*OPC?\";*EMC 1;BOGUS\n"));
        ASSERT_TRUE(first.Send("*ESR?;STAT:QUES:ENAB?;*EMC?;*LMC?\n"));
        // *ESR? has bit 7 too when this is the process's first connection.
        const std::string reply = first.ReadUntil("\n");
        ASSERT_TRUE(reply == "32;8;1;\"M\"\n" || reply == "160;8;1;\"M\"\n") << reply;
    }
    ASSERT_TRUE(WaitFor([&] { return world->ConnectionCount() == 0; }));
    ASSERT_TRUE(WaitFor([&] { return world->DeviceManager().GetManagerList().GetIdleManagerCount() == 1; }));
    RawSocketPeer second;
    ConnectData(second);
    QvOrvane::SConnectionInfo info;
    OnlyDataChannel()->GetConnectionInfo(info);
    ASSERT_EQ(info.m_iRemotePath, firstPath) << "the same manager";
    EXPECT_EQ(AllErrors(second), "");
    ASSERT_TRUE(second.Send("*ESR?;STAT:QUES:ENAB?;*EMC?;*LMC?;*ESE?;*SRE?;*PRE?\n"));
    EXPECT_EQ(second.ReadUntil("\n"), "0;0;0;\"\";32;16;5\n");
}
