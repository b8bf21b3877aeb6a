// One misbehaving raw-socket client beside well-behaved ones on one shared
// SCPI manager, over real sockets: half messages, drips, a client that never
// reads, pipelining, drops mid-reply, half-closes and device clears leave the
// others' answers whole, in order and within a bound; each misbehaving client
// gets what it is owed.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EthTestWorld.h"

using namespace QvEthTest;

namespace {

// A macro whose content is 900,000 bytes, and the query that answers it five
// times: a reply of about 4.5 MB, more than the socket buffers hold.
const std::string kBody(900000, 'x');
const std::string kDefineBig = "*DMC \"m\",#6900000" + kBody + "\n";
const std::string kBigQuery = "*GMC? \"m\";*GMC? \"m\";*GMC? \"m\";*GMC? \"m\";*GMC? \"m\"\n";
const std::string kBigUnit = "#6900000" + kBody;
const std::string kBigReply = kBigUnit + ";" + kBigUnit + ";" + kBigUnit + ";" + kBigUnit + ";" + kBigUnit + "\n";

struct SMisbehaviour {
    const char* pName;
    // What the misbehaving client does before the others ask.
    std::function<void(RawSocketPeer&)> before;
    // What it must find afterwards (it may read now).
    std::function<void(RawSocketPeer&)> after;
};

class RawSocketIsolation : public EthChannelTest {
protected:
    void StartShared()
    {
        QvTest::TransportWorldOptions options;
        options.bMultichannel = false;  // one manager for every client
        StartWorld(options);
    }
    // Each of the well-behaved clients asks 10 times at once with the others;
    // every answer is its own, whole and in order, within the bound.
    void ServeTheOthers(std::vector<RawSocketPeer*> others)
    {
        std::vector<std::thread> threads;
        std::vector<std::string> failures(others.size());
        for (size_t i = 0; i < others.size(); ++i) {
            threads.emplace_back([&, i] {
                for (int round = 0; round < 10; ++round) {
                    const std::string value = std::to_string(i * 100 + static_cast<size_t>(round));
                    if (!others[i]->Send("*ESE " + value + ";*ESE?\n")) {
                        failures[i] = "send failed";
                        return;
                    }
                    const std::string reply = others[i]->ReadUntil("\n", 5000);
                    if (reply != value + "\n") {
                        failures[i] = "round " + std::to_string(round) + ": '" + reply.substr(0, 40) + "'";
                        return;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (size_t i = 0; i < failures.size(); ++i) {
            EXPECT_EQ(failures[i], "") << "client " << i;
        }
    }
};

}  // namespace

TEST_F(RawSocketIsolation, OneMisbehavingClientLeavesTheOthersServed)
{
    std::atomic<bool> dripping{false};
    std::thread dripper;
    const std::vector<SMisbehaviour> cases = {
        {"half message", [](RawSocketPeer& bad) { ASSERT_TRUE(bad.Send("*ESE 1")); },
         [](RawSocketPeer& bad) {
             // Its message ends when its LF comes, and runs then.
             ASSERT_TRUE(bad.Send("7;*ESE?\n"));
             EXPECT_EQ(bad.ReadUntil("\n"), "17\n");
         }},
        {"a blank alone", [](RawSocketPeer& bad) { ASSERT_TRUE(bad.Send(" ")); },
         [](RawSocketPeer& bad) {
             ASSERT_TRUE(bad.Send("*OPC?\n"));
             EXPECT_EQ(bad.ReadUntil("\n"), "1\n");
         }},
        {"drips one byte at a time",
         [&](RawSocketPeer& bad) {
             dripping = true;
             dripper = std::thread([&] {
                 const std::string text = "*ESE 33;*ESE?\n";
                 for (size_t i = 0; i < text.size() && dripping.load(); ++i) {
                     bad.Send(text.substr(i, 1));
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                 }
             });
         },
         [&](RawSocketPeer& bad) {
             dripper.join();
             EXPECT_EQ(bad.ReadUntil("\n"), "33\n");
         }},
        {"open string without its end", [](RawSocketPeer& bad) { ASSERT_TRUE(bad.Send("*DMC \"q\",\"*OPC?\n")); },
         [](RawSocketPeer& bad) {
             // The LF was inside the string: the message ends at the next LF.
             ASSERT_TRUE(bad.Send("\"\n*OPC?\n"));
             EXPECT_EQ(bad.ReadUntil("\n"), "1\n");
         }},
        {"never reads a large reply",
         [](RawSocketPeer& bad) {
             ASSERT_TRUE(bad.Send(kDefineBig + "*OPC?\n"));
             ASSERT_EQ(bad.ReadUntil("\n"), "1\n");
             ASSERT_TRUE(bad.Send(kBigQuery + "*OPC?\n"));
         },
         [](RawSocketPeer& bad) {
             // Its reply is kept whole for it, and its next query waited behind it.
             const std::string reply = bad.ReadUntil("\n", 30000);
             EXPECT_EQ(reply.size(), kBigReply.size());
             EXPECT_TRUE(reply == kBigReply);
             EXPECT_EQ(bad.ReadUntil("\n"), "1\n");
         }},
        {"pipelines without reading",
         [](RawSocketPeer& bad) {
             std::string many;
             for (int i = 0; i < 300; ++i) {
                 many += "*OPC?\n";
             }
             ASSERT_TRUE(bad.Send(many));
         },
         [](RawSocketPeer& bad) {
             // A query whose next message waited already lost its reply
             // (-410): the connection reads ahead, so any of them may, the
             // last one too when the next message came first; the others
             // were answered.
             ASSERT_TRUE(bad.Send("*ESE 99;*ESE?\n"));
             int answered = 0;
             for (std::string line = bad.ReadUntil("\n"); line != "99\n"; line = bad.ReadUntil("\n")) {
                 ASSERT_EQ(line, "1\n") << answered;
                 ++answered;
             }
             EXPECT_LE(answered, 300);
         }},
        {"drops mid-reply",
         [](RawSocketPeer& bad) {
             ASSERT_TRUE(bad.Send(kDefineBig + "*OPC?\n"));
             ASSERT_EQ(bad.ReadUntil("\n"), "1\n");
             ASSERT_TRUE(bad.Send(kBigQuery));
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             bad.Close();
         },
         [](RawSocketPeer&) {}},
        {"half-closes after a query",
         [](RawSocketPeer& bad) {
             ASSERT_TRUE(bad.Send("*ESE 9;*ESE?\n"));
             ASSERT_TRUE(bad.ShutdownWrite());
         },
         [](RawSocketPeer& bad) {
             std::string received;
             EXPECT_TRUE(bad.WaitForClose(5000, &received));
             EXPECT_EQ(received, "9\n");
         }},
    };
    for (const SMisbehaviour& c : cases) {
        SCOPED_TRACE(c.pName);
        StartShared();
        RawSocketPeer bad;
        RawSocketPeer first;
        RawSocketPeer second;
        ConnectData(bad);
        ConnectData(first);
        ConnectData(second);
        c.before(bad);
        ServeTheOthers({&first, &second});
        c.after(bad);
        dripping = false;
        if (dripper.joinable()) {
            dripper.join();
        }
        // A newcomer is served too.
        RawSocketPeer third;
        ConnectData(third);
        bad.Close();
        world.reset();
    }
}

TEST_F(RawSocketIsolation, AnIndefiniteBlockEndsAtTheLineFeed)
{
    StartShared();
    RawSocketPeer peer;
    RawSocketPeer other;
    ConnectData(peer);
    ConnectData(other);
    ASSERT_TRUE(peer.Send("*DMC \"b\",#0xyz\n*OPC?\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "1\n");
    ASSERT_TRUE(peer.Send("*GMC? \"b\"\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "#13xyz\n");
    ServeTheOthers({&other});
}

TEST_F(RawSocketIsolation, AHalfClosedClientGetsItsReplyEveryTime)
{
    StartShared();
    RawSocketPeer other;
    ConnectData(other);
    for (int i = 0; i < 30; ++i) {
        RawSocketPeer peer(world->DataPort());
        ASSERT_TRUE(peer.Send("*OPC?\n"));
        ASSERT_TRUE(peer.ShutdownWrite());
        std::string received;
        EXPECT_TRUE(peer.WaitForClose(5000, &received)) << i;
        EXPECT_EQ(received, "1\n") << i;
    }
    ServeTheOthers({&other});
}

TEST_F(RawSocketIsolation, AControlPortClearDropsTheDataConnectionsInputAndUnsentReply)
{
    StartShared();
    RawSocketPeer data;
    ConnectData(data);
    RawSocketPeer control;
    ConnectControl(control);
    // A large reply the client does not read, and a half message behind it.
    ASSERT_TRUE(data.Send(kDefineBig + "*OPC?\n"));
    ASSERT_EQ(data.ReadUntil("\n"), "1\n");
    ASSERT_TRUE(data.Send(kBigQuery + "*ESE 5"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(control.Send("DCL\n"));
    EXPECT_EQ(control.ReadUntil("\n"), "DCL\n");
    // What the socket had taken still comes, cut short: the rest of the
    // reply is gone, and the half message with it.
    ASSERT_TRUE(data.Send("\n*ESE?\n"));
    const std::string received = data.ReadUntil("0\n", 30000);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received.substr(received.size() - 2), "0\n");
    EXPECT_LT(received.size(), kBigReply.size());
    EXPECT_EQ(received.find('\n'), received.size() - 1) << "no reply came whole before the answer";
}

TEST_F(RawSocketIsolation, AnotherClientIsAnsweredWhileALongMessageRuns)
{
    StartShared();
    RawSocketPeer busy;
    RawSocketPeer other;
    ConnectData(busy);
    ConnectData(other);
    // One short message of many units: 80 expansions of 5000 "*ESE 5", then
    // "*ESE 7" at its end.
    std::string body;
    for (int i = 0; i < 5000; ++i) {
        body += "*ESE 5;";
    }
    body.pop_back();
    ASSERT_TRUE(busy.Send("*EMC 1;*DMC \"m\",\"" + body + "\";*OPC?\n"));
    ASSERT_EQ(busy.ReadUntil("\n"), "1\n");
    std::string message;
    for (int i = 0; i < 80; ++i) {
        message += "m;";
    }
    ASSERT_TRUE(busy.Send(message + "*ESE 7;*OPC?\n"));
    // The enable is 0 before the long message, 5 while it runs and 7 after it:
    // a 5 in the other client's answer came between that message's units.
    std::string reply;
    for (int round = 0;
         round < 1000 && reply.find(";5\n") == std::string::npos && reply.find(";7\n") == std::string::npos; ++round) {
        ASSERT_TRUE(other.Send("SYST:VERS?;*ESE?\n"));
        reply = other.ReadUntil("\n", 10000);
        ASSERT_EQ(reply.rfind("1999.0;", 0), 0u) << reply;
    }
    EXPECT_NE(reply.find(";5\n"), std::string::npos) << "not answered while the long message ran: " << reply;
    EXPECT_EQ(busy.ReadUntil("\n", 60000), "1\n");
    ASSERT_TRUE(other.Send("*ESE?\n"));
    EXPECT_EQ(other.ReadUntil("\n"), "7\n") << "the long message ran to its end";
    ServeTheOthers({&busy, &other});
}
