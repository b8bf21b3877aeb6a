#pragma once
// Doubles and helpers of the HiSLIP tests: a raw HiSLIP peer that writes and
// reads single messages on 127.0.0.1, an SCPI manager that answers "*IDN?",
// a device manager that counts connections against its maximum, and a rig
// that runs one HiSLIP channel component on a free port.

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MockDeviceManager.h"
#include "Platform/QvPlatformSocket.h"
#include "QvBComponentManagement.h"
#include "QvObjectFactory.h"
#include "QvVariant.h"
#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"
#include "ScpiChannelHiSlip/QvHiSlipServer.h"
#include "ScpiChannelHiSlip/QvScpiChannelHiSlip.h"
#include "TestHost.h"

namespace QvHiSlipTest {

using namespace QvOrvane;

constexpr int kWaitMs = 5000;

struct Message {
    SHiSlipMessageHeader header;
    std::string payload;
};

// One TCP connection that speaks HiSLIP message by message.
class RawPeer {
public:
    bool Connect(uint16_t port)
    {
        for (const auto& a : QvPlatform::ResolveStreamAddresses("127.0.0.1", port)) {
            m_Socket = QvPlatform::ConnectWithin(a, kWaitMs);
            if (m_Socket.IsValid()) {
                return true;
            }
        }
        return false;
    }
    bool SendBytes(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = QvPlatform::SendWithin(m_Socket.Get(), bytes.data() + done, bytes.size() - done, kWaitMs);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    static std::string Encode(EHiSlipMessageType type, uint8_t control, uint32_t parameter,
                              const std::string& payload = {})
    {
        SHiSlipMessageHeader h = SHiSlipMessageHeader::Make(type, control, parameter);
        h.payloadLength = payload.size();
        uint8_t wire[kHiSlipHeaderSize];
        EncodeHiSlipHeader(h, wire);
        return std::string(reinterpret_cast<char*>(wire), sizeof wire) + payload;
    }
    bool Send(EHiSlipMessageType type, uint8_t control, uint32_t parameter, const std::string& payload = {})
    {
        return SendBytes(Encode(type, control, parameter, payload));
    }
    // The next message; false when the connection ends or nothing comes in time.
    bool Receive(Message& m, int timeoutMs = kWaitMs)
    {
        uint8_t wire[kHiSlipHeaderSize];
        if (!ReceiveBytes(reinterpret_cast<char*>(wire), sizeof wire, timeoutMs)) {
            return false;
        }
        DecodeHiSlipHeader(wire, m.header);
        m.payload.assign(static_cast<size_t>(m.header.payloadLength), '\0');
        return ReceiveBytes(m.payload.data(), m.payload.size(), timeoutMs);
    }
    // True when the peer closed the connection (within the wait) and sent nothing more.
    bool WaitClosed(int timeoutMs = kWaitMs)
    {
        char c = 0;
        const ssize_t n = QvPlatform::ReceiveWithin(m_Socket.Get(), &c, 1, timeoutMs);
        return n == 0 || (n < 0 && QvPlatform::LastSocketError() == ECONNRESET);
    }
    void Close() { m_Socket.Close(); }
    bool IsValid() const { return m_Socket.IsValid(); }

private:
    bool ReceiveBytes(char* p, size_t size, int timeoutMs)
    {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = QvPlatform::ReceiveWithin(m_Socket.Get(), p + done, size - done, timeoutMs);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    QvPlatform::CSocket m_Socket;
};

// A client session opened message by message: Initialize on the synchronous
// connection, AsyncInitialize with the returned ID on the asynchronous one.
struct RawSession {
    RawPeer sync;
    RawPeer async;
    Message initializeResponse;
    Message asyncInitializeResponse;

    bool Open(uint16_t port, const std::string& subaddress, uint16_t version = 0x0100)
    {
        if (!OpenSync(port, subaddress, version) || !async.Connect(port)) {
            return false;
        }
        const uint16_t id = static_cast<uint16_t>(initializeResponse.header.messageParameter & 0xFFFF);
        return async.Send(EHiSlipMessageType::AsyncInitialize, 0, id) && async.Receive(asyncInitializeResponse) &&
               asyncInitializeResponse.header.Type() == EHiSlipMessageType::AsyncInitializeResponse;
    }
    // Only the synchronous channel, up to its InitializeResponse.
    bool OpenSync(uint16_t port, const std::string& subaddress, uint16_t version = 0x0100)
    {
        const uint32_t parameter = (static_cast<uint32_t>(version) << 16) | 0x5445;
        return sync.Connect(port) && sync.Send(EHiSlipMessageType::Initialize, 0, parameter, subaddress) &&
               sync.Receive(initializeResponse) &&
               initializeResponse.header.Type() == EHiSlipMessageType::InitializeResponse;
    }
    // DataEnd with the text; the reply's payload and message ID.
    bool Query(const std::string& text, std::string& reply, uint32_t& replyId)
    {
        if (!sync.Send(EHiSlipMessageType::DataEnd, 1, messageId, text)) {
            return false;
        }
        messageId += 2;
        Message m;
        if (!sync.Receive(m) || m.header.Type() != EHiSlipMessageType::DataEnd) {
            return false;
        }
        reply = m.payload;
        replyId = m.header.messageParameter;
        return true;
    }
    uint32_t messageId = kHiSlipFirstClientMessageId;
    uint16_t Id() const { return static_cast<uint16_t>(initializeResponse.header.messageParameter & 0xFFFF); }
};

// An SCPI manager: reads each program message through the channel on its own
// thread and answers "*IDN?" with kIdn.
class FakeScpiManager : public ::testing::NiceMock<QvTest::MockServiceProvider> {
public:
    static constexpr const char* kIdn = "QV,HiSlipTest,0,1.0\n";

    FakeScpiManager()
    {
        ON_CALL(*this, PostInput(::testing::_)).WillByDefault([this](IQVScpiChannel* p) {
            p->AddRef();
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Posts.push_back(p);
            m_Changed.notify_all();
        });
        m_Thread = std::thread([this] { Run(); });
    }
    ~FakeScpiManager()
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_bStop = true;
            m_Changed.notify_all();
        }
        m_Thread.join();
        for (IQVScpiChannel* p : m_Posts) {
            p->Release();
        }
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Messages;
    }
    bool WaitForMessages(size_t count)
    {
        std::unique_lock<std::mutex> guard(m_Lock);
        return m_Changed.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                                  [&] { return m_Messages.size() >= count; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> guard(m_Lock);
        for (;;) {
            m_Changed.wait(guard, [&] { return m_bStop || !m_Posts.empty(); });
            if (m_bStop) {
                return;
            }
            IQVScpiChannel* p = m_Posts.front();
            m_Posts.pop_front();
            guard.unlock();
            Serve(p);
            p->Release();
            guard.lock();
        }
    }
    void Serve(IQVScpiChannel* p)
    {
        uint8_t buffer[256];
        size_t read = 0;
        bool bEnd = false;
        if (p->ReadInput(sizeof buffer, buffer, &read, &bEnd) != 0) {
            return;
        }
        m_Pending.append(reinterpret_cast<char*>(buffer), read);
        if (!bEnd) {
            return;
        }
        const std::string message = std::exchange(m_Pending, std::string());
        if (message == "*IDN?\n") {
            size_t written = 0;
            p->WriteOutputEnd(std::strlen(kIdn), reinterpret_cast<const uint8_t*>(kIdn), &written);
        }
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Messages.push_back(message);
        m_Changed.notify_all();
    }

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<IQVScpiChannel*> m_Posts;  // one reference each
    std::vector<std::string> m_Messages;
    std::string m_Pending;                // the manager thread's only
    bool m_bStop = false;
    std::thread m_Thread;
};

// A device manager that hands every connection the fake SCPI manager and
// refuses counted connections beyond its maximum.
class FakeDeviceManager : public ::testing::NiceMock<QvTest::MockMultichannelAdministration> {
public:
    explicit FakeDeviceManager(FakeScpiManager& manager) : m_Manager(manager)
    {
        ON_CALL(*this, Connect(::testing::_, ::testing::_))
            .WillByDefault([this](IQVScpiChannel* pChannel, SConnectionInfo& info) {
                {
                    std::lock_guard<std::mutex> guard(m_Lock);
                    if (info.m_bCountedConnection && m_nConnections >= maximumConnections) {
                        return false;
                    }
                    ++m_nConnections;
                    m_Connected.insert(pChannel);
                    interfaces.push_back(info.m_sInterface);
                }
                pChannel->SetRemotePath(m_nNextPath++, &m_DeviceClear, &m_Shutdown, &m_Manager);
                return true;
            });
        // Channels that never connected (the listening channel) are ignored.
        ON_CALL(*this, Disconnect(::testing::_, ::testing::_))
            .WillByDefault([this](IQVScpiChannel* pChannel, const SConnectionInfo&) {
                std::lock_guard<std::mutex> guard(m_Lock);
                if (m_Connected.erase(pChannel) != 0) {
                    --m_nConnections;
                }
            });
    }
    void GetChildInstanceSettings(SProcessRole& r) override { r = role; }
    int Connections()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_nConnections;
    }
    bool WaitForConnections(int count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (Connections() != count) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    SProcessRole role;
    int maximumConnections = 100;
    std::vector<std::string> interfaces;

private:
    FakeScpiManager& m_Manager;
    std::mutex m_Lock;
    int m_nConnections = 0;
    std::set<IQVScpiChannel*> m_Connected;
    std::atomic<uint32_t> m_nNextPath{0};
    CQvEvent m_DeviceClear{true, false};
    CQvEvent m_Shutdown{true, false};
};

class FakeFunctionality : public ::testing::NiceMock<QvTest::MockMultichannelFunctionality> {
public:
    bool IsRemoteDiagnoseModeEnabled() override { return diagnoseMode; }
    std::atomic<bool> diagnoseMode{false};
};

// Polls a condition with a bound.
template <class F>
bool Eventually(F condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A root with the device-manager doubles and HiSLIP channel components.
class Rig {
public:
    Rig()
    {
        QvTest::TestHost::Installed().Take();
        root.Register(QvIID_IQVScpiRemoteControl, &remoteControl);
        root.Register(QvIID_IQVScpiMultichannelAdministration, &admin);
        root.Register(QvIID_IQVScpiMultichannelFunctionality, &functionality);
    }
    ~Rig()
    {
        for (auto it = m_Components.rbegin(); it != m_Components.rend(); ++it) {
            Channel(*it)->Close();
        }
        for (auto it = m_Components.rbegin(); it != m_Components.rend(); ++it) {
            QvShutdownComponent(*it);
            DeleteCreatedObject(*it);
        }
    }

    // A started component for the instrument (port 0: any free port).
    IQVInterfaceBase* AddChannel(uint32_t instrument, uint16_t port = 0, bool bOpen = true)
    {
        IQVInterfaceBase* p = CreateScpiChannelHiSlip();
        QvQueryInterface<IQVChannelClass>(p)->SetAssignedInstrument(instrument);
        QvQueryInterface<IQVScalarPropertyAccess>(p)->SetScalarValue(QvScpiChannelHiSlip::DISPID_PAR_HislipPort,
                                                                     CQvVariant(port));
        QvStartupComponent(p);
        m_Components.push_back(p);
        if (bOpen) {
            lastOpen = Channel(p)->Open();
        }
        return p;
    }
    static IQVScpiChannel* Channel(IQVInterfaceBase* p) { return QvQueryInterface<IQVScpiChannel>(p); }
    static CHiSlipScpiChannel* Listening(IQVInterfaceBase* p)
    {
        return static_cast<CHiSlipScpiChannel*>(static_cast<CBScpiChannel*>(Channel(p)));
    }
    static std::string VisaResource(IQVInterfaceBase* p)
    {
        std::string text;
        Channel(p)->GetVisaResource(text);
        return text;
    }
    // The process's server, without a reference of its own.
    CHiSlipServer* Server()
    {
        CHiSlipServer* p = CHiSlipServer::GetServer(nullptr);
        p->Release();
        return p;
    }
    uint16_t Port() { return Server()->GetPort(); }

    QvTest::RunningRoot root;
    ::testing::NiceMock<QvTest::MockRemoteControl> remoteControl;
    FakeScpiManager manager;
    FakeDeviceManager admin{manager};
    FakeFunctionality functionality;
    bool lastOpen = false;

private:
    std::vector<IQVInterfaceBase*> m_Components;
};

}  // namespace QvHiSlipTest
