// Several clients of one instrument (single mode: one SCPI manager serves
// raw-socket connections and HiSLIP sessions alike), over real sockets: each
// client's device clear is its own, a waiting *WAI, *OPC? or *SRQ? holds up
// nobody else, and a query is interrupted only by its own connection's next
// message.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EndToEndSupport.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

// Beyond the session's own wait for the manager's clear (10 s).
constexpr int kClearWaitMs = 15000;

QvTest::TransportWorldOptions Shared()
{
    QvTest::TransportWorldOptions options;
    options.bEthernet = true;
    options.bHiSlip = true;
    options.bMultichannel = false;  // one manager serves every client
    options.maxRemoteConnections = 20;
    options.identity = "Shared Maker,Shared Path,5,1.0";
    return options;
}

const std::string kIdn = "Shared Maker,Shared Path,5,1.0\n";

// A raw-socket client that reads line by line.
class LineClient {
public:
    bool Connect(uint16_t port) { return m_Peer.Connect(port); }
    bool Send(const std::string& text) { return m_Peer.SendBytes(text); }
    // The next line with its LF; "" when none comes in time.
    std::string ReadLine(int timeoutMs = kWaitMs)
    {
        std::string line;
        std::string byte;
        while (m_Peer.ReceiveRaw(byte, 1, timeoutMs)) {
            line += byte;
            if (byte == "\n") {
                return line;
            }
        }
        return "";
    }
    std::string Ask(const std::string& text, int timeoutMs = kWaitMs) { return Send(text) ? ReadLine(timeoutMs) : ""; }

private:
    RawPeer m_Peer;
};

// The reply to a DataEnd of the session; "" when none comes in time.
std::string Ask(RawSession& s, const std::string& text, int timeoutMs = kWaitMs)
{
    if (!s.sync.Send(EHiSlipMessageType::DataEnd, 1, s.messageId, text)) {
        return "";
    }
    s.messageId += 2;
    Message m;
    if (!s.sync.Receive(m, timeoutMs) || m.header.Type() != EHiSlipMessageType::DataEnd) {
        return "";
    }
    return m.payload;
}

// The whole device-clear transaction of a session; "" when it was
// acknowledged on both channels, else what went wrong.
std::string Clear(RawSession& s)
{
    if (!s.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0)) {
        return "AsyncDeviceClear not sent";
    }
    Message m;
    do {
        if (!s.async.Receive(m, kClearWaitMs)) {
            return "no AsyncDeviceClearAcknowledge";
        }
    } while (m.header.Type() == EHiSlipMessageType::AsyncServiceRequest);
    if (m.header.Type() != EHiSlipMessageType::AsyncDeviceClearAcknowledge) {
        return "async: message type " + std::to_string(static_cast<int>(m.header.Type()));
    }
    if (!s.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0)) {
        return "DeviceClearComplete not sent";
    }
    if (!s.sync.Receive(m, kClearWaitMs)) {
        return "no DeviceClearAcknowledge";
    }
    if (m.header.Type() != EHiSlipMessageType::DeviceClearAcknowledge) {
        return "sync: message type " + std::to_string(static_cast<int>(m.header.Type())) + " " + m.payload;
    }
    s.messageId = kHiSlipFirstClientMessageId;
    return "";
}

// Runs the bodies at once, each on its thread, and reports each one's failure.
void RunAtOnce(const std::vector<std::pair<std::string, std::function<std::string()>>>& bodies)
{
    std::vector<std::string> failures(bodies.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < bodies.size(); ++i) {
        threads.emplace_back([&, i] { failures[i] = bodies[i].second(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(failures[i], "") << bodies[i].first;
    }
}

// A well-behaved client's rounds of *OPC? beside the others: "" when each
// was answered.
std::string AskRounds(const std::function<std::string(const std::string&)>& ask, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        const std::string reply = ask("*OPC?\n");
        if (reply != "1\n") {
            return "round " + std::to_string(round) + ": '" + reply + "'";
        }
    }
    return "";
}

class SharedInstrument : public HiSlipEndToEnd {
protected:
    void SetUp() override { StartWorld(Shared()); }
    void OpenSession(RawSession& s) { ASSERT_TRUE(s.Open(world->HiSlipPort(), "hislip0")); }
    void ConnectData(LineClient& c) { ASSERT_TRUE(c.Connect(world->DataPort())); }
    void ConnectControl(LineClient& c) { ASSERT_TRUE(c.Connect(world->ControlPort())); }
    // The oldest error of the instrument's queue, its code and text up to the comma.
    static std::string NextErrorCode(LineClient& c) { return c.Ask("SYST:ERR?\n").substr(0, 5); }
};

}  // namespace

TEST_F(SharedInstrument, ClearsOfSeveralSessionsAtOnceAreEachAcknowledged)
{
    constexpr int kSessions = 6;
    constexpr int kClears = 6;
    std::vector<std::unique_ptr<RawSession>> sessions;
    for (int i = 0; i < kSessions; ++i) {
        sessions.push_back(std::make_unique<RawSession>());
        OpenSession(*sessions.back());
    }
    LineClient raw;
    ConnectData(raw);
    std::vector<std::pair<std::string, std::function<std::string()>>> bodies;
    for (int i = 0; i < kSessions; ++i) {
        bodies.emplace_back("session " + std::to_string(i), [&, i] {
            RawSession& s = *sessions[static_cast<size_t>(i)];
            for (int clear = 0; clear < kClears; ++clear) {
                const std::string failure = Clear(s);
                if (!failure.empty()) {
                    return "clear " + std::to_string(clear) + ": " + failure;
                }
                if (const std::string reply = Ask(s, "*OPC?\n"); reply != "1\n") {
                    return "after clear " + std::to_string(clear) + ": '" + reply + "'";
                }
            }
            return std::string();
        });
    }
    bodies.emplace_back("raw client", [&] { return AskRounds([&](const std::string& t) { return raw.Ask(t); }, 30); });
    RunAtOnce(bodies);
}

// The control port's DCL clears every raw data connection: the well-behaved
// clients beside are sessions.
TEST_F(SharedInstrument, AControlPortClearLoopLeavesAClearingSessionBesideItAlive)
{
    LineClient data;
    ConnectData(data);
    LineClient control;
    ConnectControl(control);
    RawSession victim;
    OpenSession(victim);
    RawSession other;
    OpenSession(other);
    RawSession third;
    OpenSession(third);
    RunAtOnce({
        {"control port",
         [&] {
             for (int round = 0; round < 20; ++round) {
                 if (const std::string reply = control.Ask("DCL\n", kClearWaitMs); reply != "DCL\n") {
                     return "DCL " + std::to_string(round) + ": '" + reply + "'";
                 }
             }
             return std::string();
         }},
        {"victim session",
         [&] {
             for (int round = 0; round < 20; ++round) {
                 if (const std::string failure = Clear(victim); !failure.empty()) {
                     return "clear " + std::to_string(round) + ": " + failure;
                 }
                 if (const std::string reply = Ask(victim, "*OPC?\n"); reply != "1\n") {
                     return "round " + std::to_string(round) + ": '" + reply + "'";
                 }
             }
             return std::string();
         }},
        {"other session", [&] { return AskRounds([&](const std::string& t) { return Ask(other, t); }, 30); }},
        {"third session", [&] { return AskRounds([&](const std::string& t) { return Ask(third, t); }, 30); }},
    });
    EXPECT_EQ(Ask(victim, "*IDN?\n"), kIdn);
    EXPECT_EQ(data.Ask("*OPC?\n"), "1\n");
}

// Client C starts an operation of 2 s and asks *OPC? (or arms *OPC); another
// client clears meanwhile. C's answer (its ESR bit 0) still comes.
TEST_F(SharedInstrument, AnotherClientsClearLeavesThisClientsOperationComplete)
{
    LineClient control;
    ConnectControl(control);
    LineClient data;
    ConnectData(data);
    RawSession clearer;
    OpenSession(clearer);
    RawSession c;
    OpenSession(c);
    struct SCase {
        const char* name;
        std::function<std::string()> clear;
    };
    const SCase cases[] = {
        {"a session's clear", [&] { return Clear(clearer); }},
        {"a control-port DCL",
         [&] { return control.Ask("DCL\n", kClearWaitMs) == "DCL\n" ? std::string() : std::string("no DCL"); }},
    };
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(Ask(c, "*CLS;*OPC?\n"), "1\n");
        // The query waits; the clear comes meanwhile and is answered.
        ASSERT_TRUE(c.sync.Send(EHiSlipMessageType::DataEnd, 1, c.messageId, "SYST:TIME:HRT:REL 2000;*OPC?\n"));
        const uint32_t queryId = c.messageId;
        c.messageId += 2;
        EXPECT_EQ(k.clear(), "");
        EXPECT_EQ(data.Ask("*IDN?\n"), kIdn) << "served while C waits";
        Message m;
        ASSERT_TRUE(c.sync.Receive(m));
        EXPECT_EQ(m.header.Type(), EHiSlipMessageType::DataEnd);
        EXPECT_EQ(m.payload, "1\n");
        EXPECT_EQ(m.header.messageParameter, queryId);

        // *OPC armed, then another client's clear: ESR bit 0 is set all the same.
        ASSERT_EQ(Ask(c, "*ESR?\n"), "0\n");
        ASSERT_TRUE(c.sync.Send(EHiSlipMessageType::DataEnd, 1, c.messageId, "SYST:TIME:HRT:REL 2000;*OPC\n"));
        c.messageId += 2;
        EXPECT_EQ(k.clear(), "");
        EXPECT_TRUE(Eventually([&] { return (std::stoi("0" + Ask(c, "*ESR?\n")) & 1) != 0; }))
            << "*OPC never set ESR bit 0";
    }
}

// A unit that waits (*WAI, *OPC? behind an operation, *SRQ?) waits in its
// connection: a raw and a HiSLIP client are served meanwhile, and the wait
// ends by its condition, its time-out, its client's clear or its close.
TEST_F(SharedInstrument, AWaitingUnitHoldsUpNobodyAndEndsByItsConditionTimeOutClearOrClose)
{
    LineClient raw;
    ConnectData(raw);
    RawSession session;
    OpenSession(session);
    enum class EEnd { Reply, Clear, Close };
    struct SCase {
        const char* name;
        bool bHiSlip;
        const char* message;
        EEnd end;
        std::string reply;  // EEnd::Reply: the waiter's answer
    };
    const SCase cases[] = {
        {"*OPC? behind a minute's operation, cleared", true, "SYST:TIME:HRT:REL 60000;*OPC?\n", EEnd::Clear, ""},
        {"*WAI behind a minute's operation, cleared", true, "SYST:TIME:HRT:REL 60000;*WAI;*IDN?\n", EEnd::Clear, ""},
        {"*SRQ? without a time-out, closed", true, "*SRQ?\n", EEnd::Close, ""},
        {"*SRQ? without a time-out, cleared", true, "*SRQ?\n", EEnd::Clear, ""},
        {"*SRQ? with its time-out", false, "*SRQ? 1500\n", EEnd::Reply, "0\n"},
        {"*WAI behind an operation that ends", false, "SYST:TIME:HRT:REL 1500;*WAI;*OPC?\n", EEnd::Reply, "1\n"},
        {"*SRQ? woken by its service request", true, "*CLS;*ESE 1;*SRE 32;SYST:TIME:HRT:REL 1500;*OPC;*SRQ?\n",
         EEnd::Reply, "1\n"},
        // Behind a response written already: the response waits with the unit. (No query may
        // follow *IDN?'s arbitrary ASCII response in its message.)
        {"*SRQ? behind a reply, without a time-out, closed", true, "*ESE?;*SRQ?\n", EEnd::Close, ""},
        {"*SRQ? behind a reply, without a time-out, cleared", true, "*ESE?;*SRQ?\n", EEnd::Clear, ""},
        {"*WAI behind a reply and an operation that ends", false, "*ESE?;SYST:TIME:HRT:REL 1500;*WAI;*OPC?\n",
         EEnd::Reply, "0;1\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineClient rawWaiter;
        RawSession sessionWaiter;
        if (c.bHiSlip) {
            OpenSession(sessionWaiter);
            ASSERT_TRUE(sessionWaiter.sync.Send(EHiSlipMessageType::DataEnd, 1, sessionWaiter.messageId, c.message));
            sessionWaiter.messageId += 2;
        } else {
            ConnectData(rawWaiter);
            ASSERT_TRUE(rawWaiter.Send(c.message));
        }
        RunAtOnce({
            {"raw client",
             [&] {
                 for (int round = 0; round < 5; ++round) {
                     if (const std::string reply = raw.Ask("*IDN?\n"); reply != kIdn) {
                         return "round " + std::to_string(round) + ": '" + reply + "'";
                     }
                 }
                 return std::string();
             }},
            {"session",
             [&] {
                 for (int round = 0; round < 5; ++round) {
                     if (const std::string reply = Ask(session, "*IDN?\n"); reply != kIdn) {
                         return "round " + std::to_string(round) + ": '" + reply + "'";
                     }
                 }
                 return std::string();
             }},
        });
        switch (c.end) {
        case EEnd::Reply: {
            std::string reply;
            if (c.bHiSlip) {
                Message m;
                ASSERT_TRUE(sessionWaiter.sync.Receive(m));
                reply = m.payload;
            } else {
                reply = rawWaiter.ReadLine();
            }
            EXPECT_EQ(reply, c.reply);
            break;
        }
        case EEnd::Clear:
            ASSERT_EQ(Clear(sessionWaiter), "");
            EXPECT_EQ(Ask(sessionWaiter, "*OPC?\n"), "1\n") << "its own operation went with its clear";
            break;
        case EEnd::Close: break;
        }
        ASSERT_EQ(raw.Ask("*CLS;*SRE 0;*ESE 0;*ESE?\n"), "0\n");
    }
    // The waiters that closed left no place taken.
    ASSERT_TRUE(Eventually([&] { return world->ConnectionCount() == 2; }));
    EXPECT_EQ(Ask(session, "*IDN?\n"), kIdn);
}

// While query-interrupted detection is on, a response not yet begun is
// dropped with -410 when its own connection already holds a next message.
TEST_F(SharedInstrument, AQueryIsInterruptedByItsOwnConnectionsNextMessageOnly)
{
    LineClient raw;
    ConnectData(raw);
    RawSession session;
    OpenSession(session);
    LineClient errors;
    ConnectData(errors);
    ASSERT_EQ(raw.Ask("*DMC \"twice\",\"*OPC?\"\n*EMC 1;*OPC?\n"), "1\n");
    struct SCase {
        const char* name;
        bool bHiSlip;
        const char* message;  // in one write, or one DataEnd
        std::vector<std::string> replies;
        const char* error;  // the first error queued, "0,\"No" for none
    };
    const SCase cases[] = {
        {"raw, two queries", false, "*IDN?\n*IDN?\n", {kIdn}, "-410,"},
        {"raw, a query and another", false, "*IDN?\n*OPC?\n", {"1\n"}, "-410,"},
        {"raw, white space after", false, "*IDN?\n \r\n", {kIdn}, "0,\"No"},
        {"raw, a macro's expansion", false, "twice\n*OPC?\n", {"1\n", "1\n"}, "0,\"No"},
        {"HiSLIP, two messages in one DataEnd", true, "*IDN?\n*OPC?\n", {"1\n"}, "-410,"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(errors.Ask("*CLS;*OPC?\n"), "1\n");
        if (c.bHiSlip) {
            ASSERT_TRUE(session.sync.Send(EHiSlipMessageType::DataEnd, 1, session.messageId, c.message));
            session.messageId += 2;
            for (const std::string& expected : c.replies) {
                Message m;
                ASSERT_TRUE(session.sync.Receive(m));
                EXPECT_EQ(m.payload, expected);
            }
            // Nothing more: the next reply is this one's.
            EXPECT_EQ(Ask(session, "*ESE?\n"), "0\n");
        } else {
            ASSERT_TRUE(raw.Send(c.message));
            for (const std::string& expected : c.replies) {
                EXPECT_EQ(raw.ReadLine(), expected);
            }
            EXPECT_EQ(raw.Ask("*ESE?\n"), "0\n");
        }
        EXPECT_EQ(errors.Ask("SYST:ERR?\n").substr(0, 5), c.error);
    }
}

// Each connection's message keeps its own header path across its turns: a
// long raw message that lets the others run between its units goes on under
// its path, whatever path their messages set meanwhile.
TEST_F(SharedInstrument, ALongMessageKeepsItsHeaderPathWhileOthersRunBetweenItsUnits)
{
    LineClient busy;
    ConnectData(busy);
    RawSession session;
    OpenSession(session);
    std::string body;
    for (int i = 0; i < 5000; ++i) {
        body += "*ESE 5;";
    }
    body.pop_back();
    ASSERT_EQ(busy.Ask("*EMC 1;*DMC \"m\",\"" + body + "\";*OPC?\n"), "1\n");
    std::string message = "STAT:OPER:ENAB 1";
    for (int i = 0; i < 80; ++i) {
        message += ";m";
    }
    ASSERT_TRUE(busy.Send(message + ";PTR 3;*ESE 7;*OPC?\n"));
    // The session's own path, set and used while the long message runs: the
    // enable is 5 only between the long message's units.
    std::string reply;
    for (int round = 0; round < 1000 && reply != "5\n" && reply != "7\n"; ++round) {
        reply = Ask(session, "STAT:QUES:ENAB 2;PTR 4;*ESE?\n");
        ASSERT_FALSE(reply.empty());
    }
    EXPECT_EQ(reply, "5\n") << "not answered while the long message ran";
    EXPECT_EQ(busy.ReadLine(60000), "1\n");
    EXPECT_EQ(busy.Ask("STAT:OPER:PTR?;:STAT:QUES:PTR?\n"), "3;4\n");
}
