// Locks shared by a HiSLIP session and a raw-socket client of one instrument,
// set up as the program sets itself up: child instance 10, one SCPI manager
// for every connection (single mode), both channels assigned instrument 10,
// on free ports of 127.0.0.1 with the real device manager and kernels.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "EndToEndSupport.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

// AsyncLockResponse control codes.
constexpr uint8_t kLockFailure = 0;
constexpr uint8_t kLockSuccess = 1;

// A raw-socket client: a program message out, one response line back.
class SocketClient {
public:
    bool Connect(uint16_t port) { return m_Peer.Connect(port); }
    bool Write(const std::string& message) { return m_Peer.SendBytes(message); }
    // The response line, line feed included; "" when none comes in time.
    std::string Query(const std::string& message)
    {
        if (!Write(message)) {
            return "";
        }
        std::string line;
        std::string c;
        while (m_Peer.ReceiveRaw(c, 1)) {
            line += c;
            if (c == "\n") {
                return line;
            }
        }
        return "";
    }

private:
    RawPeer m_Peer;  // the same connect and send as the HiSLIP peers, without framing
};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// DIAG:LOCK:STAT? names exactly one owner: the exclusive one of that type.
void ExpectOneExclusiveOwner(const std::string& state, const char* type)
{
    EXPECT_EQ(Occurrences(state, "<SOURCE>"), 1u) << state;
    EXPECT_EQ(Occurrences(state, "<MODE>EXCLUSIVE</MODE>"), 1u) << state;
    EXPECT_EQ(Occurrences(state, std::string("<TYPE>") + type + "</TYPE>"), 1u) << state;
}

class SharedInstrumentLocks : public HiSlipEndToEnd {
protected:
    void SetUp() override
    {
        QvTest::TransportWorldOptions options;
        options.instrument = 10;
        options.bIsMainApplication = false;
        options.childInstance = 10;
        options.maxRemoteConnections = 1;
        options.bMultichannel = false;
        options.bHiSlip = true;
        // No main application: the child reports that once and serves on.
        expectedReports = {"Registering at main HiSlip server failed."};
        StartWorld(options);
        ASSERT_TRUE(session.Open(world->HiSlipPort(), "hislip10"));
        ASSERT_TRUE(client.Connect(world->DataPort()));
        // One manager serves both: what one sets the other reads. The client
        // speaks last, so its channel is the manager's current one.
        EXPECT_EQ(Ask("*ESE 4;*ESE?\n"), "4\n");
        EXPECT_EQ(client.Query("*ESE?\n"), "4\n");
    }

    std::string Ask(const std::string& message)
    {
        std::string reply;
        uint32_t id = 0;
        EXPECT_TRUE(session.Query(message, reply, id)) << message;
        return reply;
    }
    // AsyncLock; the response's control code (0xFF when none came).
    uint8_t Lock(uint8_t control, uint32_t parameter, const std::string& lockString = {})
    {
        EXPECT_TRUE(session.async.Send(EHiSlipMessageType::AsyncLock, control, parameter, lockString));
        Message m;
        if (!session.async.Receive(m) || m.header.Type() != EHiSlipMessageType::AsyncLockResponse) {
            ADD_FAILURE() << "no AsyncLockResponse";
            return 0xFF;
        }
        return m.header.controlCode;
    }
    // AsyncLockInfo: the exclusive flag and the number of holders.
    std::pair<uint8_t, uint32_t> LockInfo()
    {
        EXPECT_TRUE(session.async.Send(EHiSlipMessageType::AsyncLockInfo, 0, 0));
        Message m;
        if (!session.async.Receive(m) || m.header.Type() != EHiSlipMessageType::AsyncLockInfoResponse) {
            ADD_FAILURE() << "no AsyncLockInfoResponse";
            return {0xFF, 0};
        }
        return {m.header.controlCode, m.header.messageParameter};
    }
    // The message ID of the session's last request.
    uint32_t LastMessageId() const { return session.messageId - 2; }

    RawSession session;
    SocketClient client;
};

TEST_F(SharedInstrumentLocks, HiSlipExclusiveLockShutsOutTheRawSocketClient)
{
    ASSERT_EQ(Lock(1, 0), kLockSuccess);
    EXPECT_EQ(LockInfo(), std::make_pair(uint8_t{1}, 1u));

    // The queries that need no lock answer the client at once.
    struct Case {
        const char* message;
        const char* reply;
    };
    const Case cases[] = {
        {"SYST:LOCK:REQ? 300\n", "0\n"},
        {"SYST:LOCK:REQ:SHAR? \"g\"\n", "0\n"},
        {"SYST:LOCK:OWN?\n", "\"HISLIP\"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.Query(c.message), c.reply) << c.message;
    }
    ExpectOneExclusiveOwner(client.Query("DIAG:LOCK:STAT?\n"), "PROTOCOL");

    // The client's setting waits the lock time-out and is refused.
    ASSERT_TRUE(client.Write("SYST:LOCK:TIM 200;*ESE 7\n"));
    EXPECT_EQ(Ask("*ESE?\n"), "4\n") << "the owner's value stays";

    // Released, the instrument is the client's again.
    ASSERT_EQ(Lock(0, LastMessageId()), kLockSuccess);
    EXPECT_EQ(client.Query("SYST:LOCK:OWN?\n"), "\"NONE\"\n");
    EXPECT_EQ(client.Query("*ESE 7;*ESE?\n"), "7\n");
    EXPECT_EQ(LockInfo(), std::make_pair(uint8_t{0}, 0u));
}

TEST_F(SharedInstrumentLocks, RawSocketExclusiveLockShutsOutTheHiSlipSession)
{
    ASSERT_EQ(client.Query("SYST:LOCK:REQ?\n"), "1\n");

    struct Case {
        uint8_t control;
        uint32_t timeoutMs;
        const char* lockString;
    };
    const Case requests[] = {{1, 0, ""}, {1, 200, ""}, {1, 0, "g"}};
    for (const Case& c : requests) {
        EXPECT_EQ(Lock(c.control, c.timeoutMs, c.lockString), kLockFailure)
            << "time-out " << c.timeoutMs << " lock string \"" << c.lockString << "\"";
    }
    EXPECT_EQ(LockInfo(), std::make_pair(uint8_t{1}, 1u)) << "the client's lock, seen by the session";
    EXPECT_EQ(client.Query("SYST:LOCK:OWN?\n"), "\"SOCKET\"\n");
    ExpectOneExclusiveOwner(client.Query("DIAG:LOCK:STAT?\n"), "SCPICOMMAND");

    // The session's setting does not reach the instrument.
    ASSERT_TRUE(session.sync.Send(EHiSlipMessageType::DataEnd, 1, session.messageId, "*ESE 6\n"));
    session.messageId += 2;
    EXPECT_EQ(client.Query("*ESE?\n"), "4\n");

    // Released, the session gets the lock.
    EXPECT_EQ(client.Query("SYST:LOCK:REL;:SYST:LOCK:OWN?\n"), "\"NONE\"\n");
    EXPECT_EQ(Lock(1, 0), kLockSuccess);
    EXPECT_EQ(client.Query("SYST:LOCK:OWN?\n"), "\"HISLIP\"\n");
}

// Both channels carry instrument 10, beyond the one sub-instrument there is.
TEST_F(SharedInstrumentLocks, DefaultSubInstrumentIsTheOnlyOneForBothChannels)
{
    struct Case {
        const char* message;
        const char* reply;
    };
    const Case cases[] = {{"*DEV? MAX;*DEV? DEF\n", "0;0\n"}, {"*DEV DEF;*DEV?\n", "0\n"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.message), c.reply) << "HiSLIP: " << c.message;
        EXPECT_EQ(client.Query(c.message), c.reply) << "raw socket: " << c.message;
    }
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
}

}  // namespace
