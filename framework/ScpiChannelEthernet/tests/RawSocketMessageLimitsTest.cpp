// Program messages at the limits of the SCPI manager's buffers, over a real
// raw-socket connection: macro expansions of many messages, a message beyond
// the read limit, an answer larger than the output buffer, what a connection
// finds of the one that used its manager before, and the message rules (cut
// messages, blocks, quotes in header position) beside another client.

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EthTestWorld.h"
#include "RepeatedText.h"
#include "ScpiChannelEthernet/QvRawMessageFramer.h"
#include "ScpiChannelEthernet/QvTcpClientChannel.h"

using QvTest::Repeat;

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

namespace {

// What a raw-socket connection must see after it sends a message: its
// replies in order, then each query's answer, then its error queue.
struct SMessageRow {
    const char* pName;
    std::string send;
    std::vector<std::string> replies;
    std::vector<std::pair<std::string, std::string>> checks;  // query, answer
    std::string errorsPrefix;                                 // the queue begins so
    bool bOneCut;                                             // -223 exactly once
};

// The table of the message rules: a cut message runs none of its units and
// its rest is dropped to its real end, wherever its LFs sit; the next message
// is answered; a quote or '#' in header position ends at the LF.
std::vector<SMessageRow> MessageRows()
{
    const std::string cls = Repeat("*CLS;", 209740);
    const size_t blockBytes = QvOrvane::CRawMessageFramer::kBlockLimit + 1;
    return {
        {"an LF inside a string of the cut rest",
         "*ESE 1;*DMC \"x\",\"\n*SRE 32;*ESE 4\n\";" + cls + "\n",
         {},
         {{"*SRE?;*ESE?\n", "0;0\n"}},
         "-223,\"Too much data\"\n",
         true},
        {"one unit past the limit, the next message behind it",
         "*ESE " + std::string(1048600, '7') + "\n*ESE 2;*OPC?\n",
         {"1\n"},
         {{"*ESE?\n", "2\n"}},
         "-223,\"Too much data\"\n",
         true},
        {"a block past its bound with LFs inside",
         "*ESE 1;*DMC \"y\",#8" + std::to_string(blockBytes) + std::string(blockBytes, '\n') + "\n*ESE 3;*OPC?\n",
         {"1\n"},
         {{"*ESE?\n", "3\n"}, {"*LMC?\n", "\"\"\n"}},
         "-223,\"Too much data\"\n",
         true},
        {"a quote in header position", "FOO'\n*ESE 5;*OPC?\n", {"1\n"}, {{"*ESE?\n", "5\n"}}, "-1", false},
        {"a hash in header position", "*ESE#14\n\n\n\n*ESE 6;*OPC?\n", {"1\n"}, {{"*ESE?\n", "6\n"}}, "-1", false},
        {"a block of a message that fits",
         "*DMC \"z\",#15a\nb\nc;*OPC?\n",
         {"1\n"},
         {{"*GMC? \"z\"\n", "#15a\nb\nc\n"}},
         "",
         false},
    };
}

}  // namespace

TEST_F(EthChannelTest, EachMessageRuleHoldsPerConnectionBesideAWellBehavedClient)
{
    StartWorld();
    for (const SMessageRow& row : MessageRows()) {
        SCOPED_TRACE(row.pName);
        RawSocketPeer bad;
        RawSocketPeer good;
        ConnectData(bad);
        ConnectData(good);
        std::thread sender([&] { EXPECT_TRUE(bad.Send(row.send)); });
        // The other client is answered meanwhile, its own settings intact.
        for (int round = 0; round < 5; ++round) {
            ASSERT_TRUE(good.Send("*SRE 8;*SRE?\n"));
            EXPECT_EQ(good.ReadUntil("\n"), "8\n") << round;
        }
        sender.join();
        for (const std::string& reply : row.replies) {
            EXPECT_EQ(bad.ReadUntil("\n", 30000), reply);
        }
        for (const auto& [query, answer] : row.checks) {
            ASSERT_TRUE(bad.Send(query));
            EXPECT_EQ(bad.ReadUntil(answer, 30000), answer) << query;
        }
        const std::string errors = AllErrors(bad);
        EXPECT_EQ(errors.compare(0, row.errorsPrefix.size(), row.errorsPrefix), 0) << errors.substr(0, 200);
        const size_t first = errors.find("-223");
        EXPECT_EQ(first != std::string::npos, row.bOneCut) << errors.substr(0, 200);
        EXPECT_EQ(errors.find("-223", first == std::string::npos ? 0 : first + 1), std::string::npos) << "once";
        EXPECT_EQ(AllErrors(good), "");
    }
}

// A block that never ends costs about the bytes that arrived, and its memory
// goes when the connection closes, while others are served.
TEST_F(EthChannelTest, AnUnendedBlockCostsItsArrivedBytesUntilTheConnectionCloses)
{
    StartWorld();
    RawSocketPeer other;
    ConnectData(other);
    QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel> channel;
    {
        const auto before = world->ConnectedChannels();
        RawSocketPeer bad;
        ConnectData(bad);
        for (const auto& candidate : world->ConnectedChannels()) {
            if (std::none_of(before.begin(), before.end(), [&](const auto& c) { return c.Get() == candidate.Get(); })) {
                channel = candidate;
            }
        }
        const size_t arrived = 8 * 1024 * 1024;
        const std::string header = "*DMC \"b\",#8" + std::to_string(QvOrvane::CRawMessageFramer::kBlockLimit);
        ASSERT_TRUE(bad.Send(header + std::string(arrived - header.size(), 'x')));
        auto* pTcp = dynamic_cast<QvOrvane::CTcpClientChannel*>(channel.Get());
        ASSERT_NE(pTcp, nullptr);
        ASSERT_TRUE(WaitFor([&] { return pTcp->GetInputReservedSize() >= arrived; }, 30000));
        EXPECT_LE(pTcp->GetInputReservedSize(), arrived + QvOrvane::CByteQueue::kSegmentSize);
        ASSERT_TRUE(other.Send("*OPC?\n"));
        EXPECT_EQ(other.ReadUntil("\n"), "1\n");
    }
    ASSERT_TRUE(WaitFor([&] { return world->ConnectionCount() == 1; }));
    auto* pTcp = dynamic_cast<QvOrvane::CTcpClientChannel*>(channel.Get());
    EXPECT_EQ(pTcp->GetInputReservedSize(), 0u) << "freed with the close, though the object stays";
}
