#pragma once
// Helpers of the management and hand-over tests: a session double for the
// management interpreter, a TCP connection pair whose server ends the test
// hands over like a main application, and the record of such a hand-over.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "HiSlipTestSupport.h"
#include "Platform/QvPlatformLocalSocket.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipHandOverChannel.h"
#include "ScpiChannelHiSlip/QvHiSlipInterfaces.h"
#include "ScpiChannelHiSlip/QvHiSlipSessionRecord.h"

namespace QvHiSlipTest {

// One message's worth of a management session: the payload it hands over
// with the header, the peer it names, and what the interpreter sent back.
class FakeHiSlipSession : public IHiSlipSession {
public:
    FakeHiSlipSession(std::string payloadIn, std::string peerIn = "127.0.0.1:40000")
        : payload(std::move(payloadIn)), peer(std::move(peerIn))
    {
    }
    void GetPeerAddress(std::string& text) override { text = peer; }
    bool SendMessage(SHiSlipMessageHeader& header, const char* pPayload, size_t length) override
    {
        sent.push_back({header, std::string(pPayload, length)});
        return true;
    }
    void SendError(uint8_t, const char*) override {}
    void SendFatalError(uint8_t code, const char* pText) override
    {
        fatalCode = code;
        fatalText = pText;
    }
    SHiSlipMessageHeader Header(uint32_t messageId = 0xFFFFFF00u) const
    {
        SHiSlipMessageHeader h = SHiSlipMessageHeader::Make(EHiSlipMessageType::DataEnd, 1, messageId);
        h.payloadLength = payload.size();
        return h;
    }

    std::string payload;
    std::string peer;
    std::vector<Message> sent;
    int fatalCode = -1;
    std::string fatalText;
};

// The reply of the server's interpreter to one text ("" when none was sent).
inline std::string Ask(CHiSlipServer* pServer, const std::string& text, const std::string& peer = "127.0.0.1:40000")
{
    FakeHiSlipSession session(text, peer);
    EXPECT_TRUE(pServer->HandleMessage(&session, session.Header(), session.payload)) << text;
    return session.sent.empty() ? std::string() : session.sent.back().payload;
}

// A client's two connections to a listener of the test: the test holds the
// server ends as plain descriptors, as a main application does.
struct ClientPair {
    RawPeer sync;
    RawPeer async;
    int syncFd = -1;   // server end of sync
    int asyncFd = -1;  // server end of async

    bool Open()
    {
        QvPlatform::CSocket listener = QvPlatform::CSocket::CreateTcp(AF_INET, false);
        if (!listener.BindAny(AF_INET, 0) || !listener.Listen()) {
            return false;
        }
        const uint16_t port = listener.GetLocalPort();
        if (!sync.Connect(port)) {
            return false;
        }
        syncFd = listener.Accept().Release();
        if (!async.Connect(port)) {
            return false;
        }
        asyncFd = listener.Accept().Release();
        return syncFd >= 0 && asyncFd >= 0;
    }
    // This process's copies go without shutdown, as after a hand-over.
    void CloseServerEnds()
    {
        QvPlatform::CloseDescriptor(syncFd);
        QvPlatform::CloseDescriptor(asyncFd);
        syncFd = asyncFd = -1;
    }
    ~ClientPair() { CloseServerEnds(); }
    // The server ends as the kernel passes them: new descriptors of the same sockets.
    std::vector<int> Passed() const { return {::dup(syncFd), ::dup(asyncFd)}; }
};

inline SHiSlipSessionRecord RecordFor(uint32_t instrument, uint16_t sessionId)
{
    SHiSlipSessionRecord r;
    r.processId = static_cast<uint32_t>(::getpid());
    r.syncHandle = 0;
    r.asyncHandle = 1;
    r.instrument = instrument;
    r.versionMajor = 1;
    r.versionMinor = 0;
    r.clientVendorId = 0x5445;
    r.sessionId = sessionId;
    return r;
}

}  // namespace QvHiSlipTest
