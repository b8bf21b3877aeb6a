#pragma once
// Doubles and helpers of the HiSLIP tests: a raw HiSLIP peer that writes and
// reads single messages on 127.0.0.1, an SCPI manager that answers a few
// commands, clears and releases locks on its own thread, a device manager
// that counts connections against its maximum, the real instrument locking
// at the root, and a rig that runs HiSLIP channel components on a free port.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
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
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"
#include "ScpiChannelHiSlip/QvHiSlipServer.h"
#include "ScpiChannelHiSlip/QvScpiChannelHiSlip.h"
#include "ScpiDeviceManager/QvScpiInstrumentLocking.h"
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
    // As Connect, with the receive buffer set before the connection is made
    // (a small one lets a client that reads nothing stall the server soon).
    bool ConnectWithReceiveBuffer(uint16_t port, int bytes)
    {
        QvPlatform::CSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!socket.IsValid() || ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0 ||
            ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            return false;
        }
        m_Socket = std::move(socket);
        return true;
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
    // Exactly size bytes, as they come (no HiSLIP framing); false when fewer come in time.
    bool ReceiveRaw(std::string& bytes, size_t size, int timeoutMs = kWaitMs)
    {
        bytes.assign(size, '\0');
        return ReceiveBytes(bytes.data(), size, timeoutMs);
    }
    void Close() { m_Socket.Close(); }
    // Closes with a reset (RST), as a client that vanishes.
    void Reset()
    {
        const linger hard{1, 0};
        ::setsockopt(m_Socket.Get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        m_Socket.CloseWithoutShutdown();
    }
    bool IsValid() const { return m_Socket.IsValid(); }
    QvPlatform::CSocket& Socket() { return m_Socket; }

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

// The text repeated, with the separator between.
inline std::string Repeat(const std::string& text, int times, const std::string& separator)
{
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += (i > 0 ? separator : "") + text;
    }
    return all;
}

// Sends everything, each part within the wait; false when the peer took
// nothing for that long (it stopped reading for good) or the connection ended.
inline bool SendAll(RawPeer& peer, const std::string& bytes, int timeoutMs)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            QvPlatform::SendWithin(peer.Socket().Get(), bytes.data() + done, bytes.size() - done, timeoutMs);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A client session opened message by message: Initialize on the synchronous
// connection, AsyncInitialize with the returned ID on the asynchronous one.
struct RawSession {
    RawPeer sync;
    RawPeer async;
    Message initializeResponse;
    Message asyncInitializeResponse;

    bool Open(uint16_t port, const std::string& subaddress, uint16_t version = 0x0100)
    {
        if (!OpenSync(port, subaddress, version) || (!async.IsValid() && !async.Connect(port))) {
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
        return (sync.IsValid() || sync.Connect(port)) &&
               sync.Send(EHiSlipMessageType::Initialize, 0, parameter, subaddress) &&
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

// An SCPI manager: one thread that serves, in arrival order, the input,
// device clear, error and lock-release events of its channels.
//   "*IDN?"          -> kIdn
//   "RESP <n>?"      -> n bytes in one WriteOutputEnd
//   "PART?"          -> 500 bytes with WriteOutput, the response left open
//   "*SRE <n>"       -> SetStatusByte(0, n)
//   "SYST:ERR?"      -> the oldest posted error as "<code>,\"...\"", or 0
// An error -410 ends the interrupted response (ClearMessageAvailable), as
// the manager's output buffer does. HoldInput keeps input events waiting;
// HoldDeviceClear leaves device clears unacknowledged.
class FakeScpiManager : public ::testing::NiceMock<QvTest::MockServiceProvider> {
public:
    static constexpr const char* kIdn = "QV,HiSlipTest,0,1.0\n";
    static constexpr size_t kPartSize = 500;

    FakeScpiManager()
    {
        using ::testing::_;
        ON_CALL(*this, PostInput(_)).WillByDefault([this](IQVScpiChannel* p) { Post(EKind::Input, p); });
        ON_CALL(*this, PostDeviceClear(_)).WillByDefault([this](IQVScpiChannel* p) { Post(EKind::DeviceClear, p); });
        ON_CALL(*this, PostCallback(_)).WillByDefault([this](IQVScpiChannel* p) { Post(EKind::Callback, p); });
        // The trigger is taken at once, as the manager's turn tells the channel.
        ON_CALL(*this, PostTrigger(_)).WillByDefault([this](IQVScpiChannel* p) {
            ++triggers;
            if (auto* pTaken = static_cast<IQVScpiTriggerTaken*>(p->GetInterface(QvIID_IQVScpiTriggerTaken))) {
                pTaken->TriggerTaken();
            }
        });
        ON_CALL(*this, PostError(_, _, _)).WillByDefault([this](IQVScpiChannel* p, int32_t code, const char*) {
            Post(EKind::Error, p, code);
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
        for (const Event& e : m_Events) {
            e.pChannel->Release();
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
    std::vector<int32_t> Errors()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_AllErrors;
    }
    void HoldInput(bool bHold)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bHoldInput = bHold;
        m_Changed.notify_all();
    }
    void HoldDeviceClear(bool bHold)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bHoldDeviceClear = bHold;
    }
    int DeviceClears()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_nDeviceClears;
    }
    std::atomic<int> triggers{0};
    // Reads that ended short of the buffer without the message's end: a
    // message handed over before it was whole.
    std::atomic<int> partialReads{0};

private:
    enum class EKind { Input, DeviceClear, Callback, Error };
    struct Event {
        EKind kind;
        IQVScpiChannel* pChannel;  // one reference
        int32_t code;
    };

    void Post(EKind kind, IQVScpiChannel* p, int32_t code = 0)
    {
        p->AddRef();
        std::lock_guard<std::mutex> guard(m_Lock);
        if (kind == EKind::Error) {
            m_AllErrors.push_back(code);
        }
        m_Events.push_back({kind, p, code});
        m_Changed.notify_all();
    }
    // The next event to serve: a held input waits, everything else passes it.
    bool TakeNext(Event& e)
    {
        for (auto it = m_Events.begin(); it != m_Events.end(); ++it) {
            if (it->kind != EKind::Input || !m_bHoldInput) {
                e = *it;
                m_Events.erase(it);
                return true;
            }
        }
        return false;
    }
    void Run()
    {
        std::unique_lock<std::mutex> guard(m_Lock);
        for (;;) {
            Event e{};
            m_Changed.wait(guard, [&] { return m_bStop || TakeNext(e); });
            if (m_bStop) {
                if (e.pChannel != nullptr) {
                    e.pChannel->Release();
                }
                return;
            }
            guard.unlock();
            Serve(e);
            e.pChannel->Release();
            guard.lock();
        }
    }
    void Serve(const Event& e)
    {
        IQVScpiChannel* p = e.pChannel;
        switch (e.kind) {
        case EKind::Input: Read(p); return;
        case EKind::Callback: p->ReleaseLocks(); return;
        case EKind::Error: {
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                m_ErrorQueue.push_back(e.code);
            }
            // Outside the lock: the channel posts under its own locks.
            if (e.code == -410) {
                p->ClearMessageAvailable();
            }
            return;
        }
        case EKind::DeviceClear: {
            std::unique_lock<std::mutex> guard(m_Lock);
            ++m_nDeviceClears;
            // Input waiting for this channel goes with the clear.
            for (auto it = m_Events.begin(); it != m_Events.end();) {
                if (it->kind == EKind::Input && it->pChannel == p) {
                    it->pChannel->Release();
                    it = m_Events.erase(it);
                } else {
                    ++it;
                }
            }
            m_Pending.clear();
            const bool bHold = m_bHoldDeviceClear;
            guard.unlock();
            if (!bHold) {
                p->DeviceClearAcknowledge();
            }
            return;
        }
        }
    }
    // One message a turn, read up to its end; a read that ends short of the
    // buffer without the end leaves the rest for a later turn.
    void Read(IQVScpiChannel* p)
    {
        uint8_t buffer[256];
        for (;;) {
            size_t read = 0;
            bool bEnd = false;
            const int32_t result = p->ReadInput(sizeof buffer, buffer, &read, &bEnd);
            if (result != 0 && result != QvScpiInput_MessageCut && result != QvScpiInput_MessageTerminated) {
                return;
            }
            m_Pending.append(reinterpret_cast<char*>(buffer), read);
            if (bEnd) {
                break;
            }
            if (read < sizeof buffer) {
                partialReads += read > 0 ? 1 : 0;
                return;
            }
        }
        const std::string message = std::exchange(m_Pending, std::string());
        {
            // Listed before it is answered: whoever has the reply finds it here.
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Messages.push_back(message);
            m_Changed.notify_all();
        }
        Execute(p, message);
    }
    static void Reply(IQVScpiChannel* p, const std::string& text, bool bEnd = true)
    {
        size_t written = 0;
        const auto* pBytes = reinterpret_cast<const uint8_t*>(text.data());
        if (bEnd) {
            p->WriteOutputEnd(text.size(), pBytes, &written);
        } else {
            p->WriteOutput(text.size(), pBytes, &written);
        }
    }
    void Execute(IQVScpiChannel* p, const std::string& message)
    {
        if (message == "*IDN?\n") {
            Reply(p, kIdn);
        } else if (message.rfind("RESP ", 0) == 0) {
            const size_t size = std::strtoul(message.c_str() + 5, nullptr, 10);
            std::string text(size, '\0');
            for (size_t i = 0; i < size; ++i) {
                text[i] = static_cast<char>('A' + i % 26);
            }
            Reply(p, text);
        } else if (message == "PART?\n") {
            Reply(p, std::string(kPartSize, 'P'), false);
        } else if (message.rfind("*SRE ", 0) == 0) {
            p->SetStatusByte(0, static_cast<uint8_t>(std::strtoul(message.c_str() + 5, nullptr, 10)), false);
        } else if (message == "SYST:ERR?\n") {
            int32_t code = 0;
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                if (!m_ErrorQueue.empty()) {
                    code = m_ErrorQueue.front();
                    m_ErrorQueue.pop_front();
                }
            }
            Reply(p, code == -410 ? "-410,\"Query INTERRUPTED\"\n"
                                  : std::to_string(code) + (code == 0 ? ",\"No error\"\n" : ",\"Error\"\n"));
        }
    }

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<Event> m_Events;
    std::vector<std::string> m_Messages;
    std::vector<int32_t> m_AllErrors;  // every error posted
    std::deque<int32_t> m_ErrorQueue;  // the manager thread's error queue
    std::string m_Pending;             // the manager thread's only
    bool m_bStop = false;
    bool m_bHoldInput = false;
    bool m_bHoldDeviceClear = false;
    int m_nDeviceClears = 0;
    std::thread m_Thread;
};

// The instrument locking of the device manager, at the root under -914.
class RootLocking : public CScpiInstrumentLocking {
public:
    RootLocking() : CScpiInstrumentLocking(nullptr) {}
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        return id == QvIID_IQVInterfaceBase || id == QvIID_IQVScpiInstrumentLocking
                   ? static_cast<IQVScpiInstrumentLocking*>(this)
                   : nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}
    uint32_t State(uint32_t instrument)
    {
        uint32_t state = 0;
        PeekLockState(instrument, &state);
        return state;
    }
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
                    m_Order.push_back(pChannel);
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
                    m_Order.erase(std::find(m_Order.begin(), m_Order.end(), pChannel));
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

    // The n-th connected session that is still connected, null when none.
    CHiSlipConnection* Session(size_t n)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return n < m_Order.size() ? dynamic_cast<CHiSlipConnection*>(m_Order[n]) : nullptr;
    }

    SProcessRole role;
    int maximumConnections = 100;
    std::vector<std::string> interfaces;

private:
    FakeScpiManager& m_Manager;
    std::mutex m_Lock;
    int m_nConnections = 0;
    std::set<IQVScpiChannel*> m_Connected;
    std::vector<IQVScpiChannel*> m_Order;  // connection order
    std::atomic<uint32_t> m_nNextPath{0};
    CQvEvent m_DeviceClear{true, false};
    CQvEvent m_Shutdown{true, false};
};

class FakeFunctionality : public ::testing::NiceMock<QvTest::MockMultichannelFunctionality> {
public:
    bool IsRemoteDiagnoseModeEnabled() override { return diagnoseMode; }
    std::atomic<bool> diagnoseMode{false};
};

// Runs f on a thread of its own and waits for it with a bound; a deadlock
// cannot be undone, so one that does not end fails the test process.
template <class F>
void EndsWithin(int milliseconds, const char* what, F f)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([done, f]() mutable {
        f();
        done->store(true);
    }).detach();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done->load()) {
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "%s did not end: deadlock\n", what);
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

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
        root.Register(QvIID_IQVScpiInstrumentLocking, &locking);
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
        root.Unregister(QvIID_IQVScpiInstrumentLocking);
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
    RootLocking locking;
    ::testing::NiceMock<QvTest::MockRemoteControl> remoteControl;
    FakeScpiManager manager;
    FakeDeviceManager admin{manager};
    FakeFunctionality functionality;
    bool lastOpen = false;

private:
    std::vector<IQVInterfaceBase*> m_Components;
};

}  // namespace QvHiSlipTest
