// The HiSLIP client against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <functional>
#include <string>
#include <thread>

#include "HiSlipTestSupport.h"
#include "ScpiChannelHiSlip/QvHiSlipClient.h"

using namespace QvOrvane;
using QvHiSlipTest::Message;
using QvHiSlipTest::RawPeer;

namespace {

// Accepts the synchronous and the asynchronous connection and runs a script on them.
class ScriptedServer {
public:
    using Script = std::function<void(QvPlatform::CSocket& sync, QvPlatform::CSocket& async)>;

    explicit ScriptedServer(Script script)
    {
        m_Listener = QvPlatform::CSocket::CreateTcp(AF_INET, false);
        EXPECT_TRUE(m_Listener.BindAny(AF_INET, 0));
        EXPECT_TRUE(m_Listener.Listen());
        m_iPort = m_Listener.GetLocalPort();
        m_Thread = std::thread([this, script] {
            QvPlatform::CSocket sync = m_Listener.Accept();
            QvPlatform::CSocket async = m_Listener.Accept();
            script(sync, async);
        });
    }
    ~ScriptedServer() { m_Thread.join(); }
    uint16_t Port() const { return m_iPort; }

private:
    QvPlatform::CSocket m_Listener;
    uint16_t m_iPort = 0;
    std::thread m_Thread;
};

bool SendAll(QvPlatform::CSocket& s, const std::string& bytes)
{
    return QvPlatform::SendWithin(s.Get(), bytes.data(), bytes.size(), 5000) == static_cast<ssize_t>(bytes.size());
}

bool ReadAll(QvPlatform::CSocket& s, std::string& bytes, size_t size)
{
    bytes.assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t n = QvPlatform::ReceiveWithin(s.Get(), bytes.data() + done, size - done, 5000);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadMessage(QvPlatform::CSocket& s, Message& m)
{
    std::string wire;
    if (!ReadAll(s, wire, kHiSlipHeaderSize)) {
        return false;
    }
    DecodeHiSlipHeader(reinterpret_cast<const uint8_t*>(wire.data()), m.header);
    return ReadAll(s, m.payload, static_cast<size_t>(m.header.payloadLength));
}

// Answers Initialize and AsyncInitialize for session 7; the sync Initialize bytes go to pInitialize.
void Handshake(QvPlatform::CSocket& sync, QvPlatform::CSocket& async, std::string* pInitialize = nullptr)
{
    Message m;
    ASSERT_TRUE(ReadMessage(sync, m));
    if (pInitialize != nullptr) {
        uint8_t wire[kHiSlipHeaderSize];
        EncodeHiSlipHeader(m.header, wire);
        *pInitialize = std::string(reinterpret_cast<char*>(wire), sizeof wire) + m.payload;
    }
    ASSERT_TRUE(SendAll(sync, RawPeer::Encode(EHiSlipMessageType::InitializeResponse, 0, 0x01000007)));
    ASSERT_TRUE(ReadMessage(async, m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::AsyncInitialize);
    EXPECT_EQ(m.header.messageParameter, 7u);
    ASSERT_TRUE(SendAll(async, RawPeer::Encode(EHiSlipMessageType::AsyncInitializeResponse, 0, 0x5156)));
}

}  // namespace

TEST(HiSlipClient, OpenSendsInitializeForTheSubaddress)
{
    std::string initialize;
    ScriptedServer server(
        [&](QvPlatform::CSocket& sync, QvPlatform::CSocket& async) { Handshake(sync, async, &initialize); });
    CHiSlipClient client;
    ASSERT_TRUE(client.OpenSubaddress(server.Port()));
    EXPECT_EQ(client.GetSessionId(), 7);
    const std::string expected =
        std::string("\x48\x53\x00\x00\x01\x00\x51\x56\x00\x00\x00\x00\x00\x00\x00\x0C", 16) + "HISLIPSERVER";
    EXPECT_EQ(initialize, expected);
}

TEST(HiSlipClient, QueryJoinsDataDataAndDataEnd)
{
    Message request;
    ScriptedServer server([&](QvPlatform::CSocket& sync, QvPlatform::CSocket& async) {
        Handshake(sync, async);
        ASSERT_TRUE(ReadMessage(sync, request));
        // The first header arrives in two segments of 10 and 6 bytes.
        const std::string first = RawPeer::Encode(EHiSlipMessageType::Data, 0, request.header.messageParameter, "ab");
        ASSERT_TRUE(SendAll(sync, first.substr(0, 10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(SendAll(sync, first.substr(10)));
        ASSERT_TRUE(SendAll(
            sync, RawPeer::Encode(EHiSlipMessageType::Data, 0, request.header.messageParameter, "cd") +
                      RawPeer::Encode(EHiSlipMessageType::DataEnd, 0, request.header.messageParameter, "ef\n")));
    });
    CHiSlipClient client;
    ASSERT_TRUE(client.OpenSubaddress(nullptr, server.Port(), "hislip0"));
    std::string response;
    ASSERT_TRUE(client.Query("SYST:COMM:HISL:INFO?", response));
    EXPECT_EQ(response, "abcdef\n");
    EXPECT_EQ(request.header.Type(), EHiSlipMessageType::DataEnd);
    EXPECT_EQ(request.header.controlCode, 1);
    EXPECT_EQ(request.header.messageParameter, kHiSlipFirstClientMessageId);
    EXPECT_EQ(request.payload, "SYST:COMM:HISL:INFO?");
}

TEST(HiSlipClient, QueryFailsOnBadReplies)
{
    std::string badPrologue = RawPeer::Encode(EHiSlipMessageType::DataEnd, 0, 0, "1");
    badPrologue[0] = 'X';
    std::string highLength = RawPeer::Encode(EHiSlipMessageType::DataEnd, 0, 0);
    highLength[8] = 0x01;  // a length of 2^56
    const std::pair<const char*, std::string> cases[] = {
        {"Error", RawPeer::Encode(EHiSlipMessageType::Error, 1, 0, "")},
        {"FatalError", RawPeer::Encode(EHiSlipMessageType::FatalError, 0, 0, "internal server error")},
        {"bad prologue", badPrologue},
        {"length with high bits", highLength},
        {"length of 2^31", RawPeer::Encode(EHiSlipMessageType::DataEnd, 0, 0).replace(12, 1, "\x80")},
    };
    for (const auto& [name, reply] : cases) {
        ScriptedServer server([&, reply = reply](QvPlatform::CSocket& sync, QvPlatform::CSocket& async) {
            Handshake(sync, async);
            Message m;
            ASSERT_TRUE(ReadMessage(sync, m));
            SendAll(sync, reply);
            // Hold the connection until the client has closed it.
            std::string rest;
            ReadAll(sync, rest, 1);
        });
        CHiSlipClient client;
        ASSERT_TRUE(client.OpenSubaddress(nullptr, server.Port(), "hislip0")) << name;
        std::string response;
        EXPECT_FALSE(client.Query("*IDN?\n", response)) << name;
        EXPECT_FALSE(client.IsOpen()) << name;
    }
}

TEST(HiSlipClient, InitializeResponseWithPayloadFailsTheOpen)
{
    ScriptedServer server([&](QvPlatform::CSocket& sync, QvPlatform::CSocket&) {
        Message m;
        ASSERT_TRUE(ReadMessage(sync, m));
        SendAll(sync, RawPeer::Encode(EHiSlipMessageType::InitializeResponse, 0, 0x01000001, "x"));
        std::string rest;
        ReadAll(sync, rest, 1);
    });
    CHiSlipClient client;
    EXPECT_FALSE(client.OpenSubaddress(server.Port()));
    EXPECT_FALSE(client.IsOpen());
}

TEST(HiSlipClient, SilentServerEndsTheOpenAtTheTimeout)
{
    ScriptedServer server([&](QvPlatform::CSocket& sync, QvPlatform::CSocket&) {
        // Reads the Initialize and answers nothing until the client gives up.
        std::string rest;
        ReadAll(sync, rest, kHiSlipHeaderSize + 12 + 1);
    });
    CHiSlipClient client;
    client.SetTimeout(200);
    EXPECT_FALSE(client.OpenSubaddress(server.Port()));
    EXPECT_FALSE(client.IsOpen());
}

TEST(HiSlipClient, NothingListeningFailsTheOpen)
{
    QvPlatform::CSocket probe = QvPlatform::CSocket::CreateTcp(AF_INET, false);
    ASSERT_TRUE(probe.BindAny(AF_INET, 0));
    const uint16_t port = probe.GetLocalPort();
    probe.Close();
    CHiSlipClient client;
    EXPECT_FALSE(client.OpenSubaddress(nullptr, port, "hislip0"));
}
