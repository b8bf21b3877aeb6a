/*
 * Connects SCPI channels to small line-based command interpreters, one thread for each connection.
 * Connect checks the limit, builds a FakeScpiManager and hands it to the channel through
 * SetRemotePath; from then on the channel's posts become events in that manager's queue. The
 * manager's thread takes them in order, pulls the bytes out of the channel, cuts them into lines
 * and writes replies straight back to the same channel. Disconnect takes the manager out of the
 * map and destroys it, which joins the thread. The managers refer to the device manager's
 * holdDeviceClear, so they have to be gone before it is, and its destructor sees to that.
 */
#pragma once
// FakeScpiDeviceManager: a hand-written stand-in for the SCPI device manager
// and its SCPI managers, for transport tests on real sockets until the
// device manager and the command kernels are on main (TransportTestWorld
// uses it behind its seam).
//
// It answers the administration (-918), the functionality (-920) and the
// remote control (-928). Connect refuses a counted connection beyond
// maxRemoteConnections and gives every other one a FakeScpiManager with its
// own remote path. A FakeScpiManager runs its own thread the way an SCPI
// manager runs its input thread: it reads whole lines from its channel and
// answers a few IEEE 488.2 commands itself:
//   "*IDN?" -> identity, "*SRE <n>" / "*SRE?", "*STB?", "*CLS", "*OPC?" -> "1";
//   every other line is counted in Lines() and not answered.
// Device clears are held while holdDeviceClear is set, then acknowledged.
//
// Threading: every operation is safe from any thread. The device manager's
// lock (m_lock) is never held while a channel is called; each manager's
// queue lock only around its queue.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QvEvent.h"
#include "QvInterfaceIds.h"
#include "QvScpiChannelInterfaces.h"
#include "NullMultichannelFunctionality.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"

namespace QvTest {

// Supplies the object plumbing for classes whose lifetime is not counted: AddRef and Release keep
// no count and ObjectFactoryDelete does nothing, so the owner (a unique_ptr or the test) decides
// when the object goes. The class using it must define GetInterface, to which ForwardGetInterface
// passes on. One set of overriders serves all interface bases of the class.
#define QV_FAKE_PLAIN_OBJECT                                                      \
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); } \
    uint32_t AddRef() override { return 0; }                                    \
    uint32_t Release() override { return 0; }                                   \
    bool IsReferenceCounted() override { return false; }                        \
    void ObjectFactoryDelete() override {}

// Serves one channel. Other threads only queue events or read the counters and Lines(); reading
// input, executing lines and finishing device clears happen on the manager's own thread, so the
// parsing state needs no lock.
class FakeScpiManager : public QvOrvane::IQVScpiChannelServiceProvider,
                        public QvOrvane::IQVScpiChannelManagementInternal {
public:
    // holdClear is kept as a reference, not copied, so that a change made by the test is seen by a
    // running manager. The flag must therefore outlive this object.
    FakeScpiManager(QvOrvane::IQVScpiChannel* pChannel, std::string identity, const std::atomic<bool>& holdClear)
        : m_pChannel(pChannel), m_identity(std::move(identity)), m_holdClear(holdClear)
    {
        // The reference is taken before the thread starts, because the thread calls the channel
        // without taking one of its own.
        m_pChannel->AddRef();
        m_thread = std::thread([this] { Run(); });
    }
    virtual ~FakeScpiManager()
    {
        // The thread has to be joined before the reference is given back; otherwise it could still
        // be reading from or writing to a channel that its owner has let go.
        Stop();
        m_pChannel->Release();
    }
    FakeScpiManager(const FakeScpiManager&) = delete;
    FakeScpiManager& operator=(const FakeScpiManager&) = delete;

    QV_FAKE_PLAIN_OBJECT
    void* GetInterface(int32_t id) override
    {
        if (id == QvOrvane::QvIID_IQVInterfaceBase) {
            return static_cast<QvOrvane::IQVScpiChannelServiceProvider*>(this);
        }
        // Each interface base can sit at a different address within the object, so the pointer is
        // cast to the requested interface before it becomes a void pointer. A caller turning it
        // back into that interface then gets the right address.
        if (id == QvOrvane::QvIID_IQVScpiChannelManagementInternal) {
            return static_cast<QvOrvane::IQVScpiChannelManagementInternal*>(this);
        }
        return nullptr;
    }

    // IQVScpiChannelServiceProvider
    void PostInput(QvOrvane::IQVScpiChannel*) override { Push(kInput); }
    void PostGoToLocal(QvOrvane::IQVScpiChannel*) override {}
    void PostGoToRemote(QvOrvane::IQVScpiChannel*) override {}
    void PostDeviceClear(QvOrvane::IQVScpiChannel*) override
    {
        // Counted before it is queued, so ClearsFinished() can't run ahead of ClearsRequested().
        ++m_clearsRequested;
        Push(kDeviceClear);
    }
    void PostTrigger(QvOrvane::IQVScpiChannel*) override {}
    void SetStatusByte(QvOrvane::IQVScpiChannel*, uint8_t) override {}
    void PostCallback(QvOrvane::IQVScpiChannel*) override {}
    void PostError(QvOrvane::IQVScpiChannel*, int32_t, const char*) override {}
    // IQVScpiChannelManagementInternal
    void AddConnection(QvOrvane::IQVScpiChannel*) override {}
    // Only asks the thread to end and does not wait for it. Events queued earlier are still
    // handled first; the join follows in Stop().
    void RemoveConnection(QvOrvane::IQVScpiChannel*) override { Push(kStop); }
    bool GetCurrentConnection(std::string& name, QvOrvane::IQVScpiChannel** ppChannel) override
    {
        // The name stays empty and the channel is lent: no reference is added for the caller.
        name.clear();
        *ppChannel = m_pChannel;
        return true;
    }
    void GetCurrentChannel(QvOrvane::IQVScpiChannel** ppChannel) override { *ppChannel = m_pChannel; }
    void GetConnections(std::vector<QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel>>& channels) override
    {
        channels.clear();
    }

    // Lines received that the manager does not answer.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    int ClearsRequested() const { return m_clearsRequested.load(); }
    int ClearsFinished() const { return m_clearsFinished.load(); }
    // Ends the thread; waits at most 10 s for it.
    void Stop()
    {
        // A second stop event does no harm: the thread returns at the first one and the rest stay
        // in the queue. The joinable test likewise lets the destructor call Stop() again after a
        // test has done so. Not to be called from the manager's own thread, which can't join
        // itself.
        Push(kStop);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    enum EEvent { kInput, kDeviceClear, kStop };

    void Push(EEvent e)
    {
        // This lock is not recursive, and Push can be reached from the manager's own thread:
        // FakeChannel::ReadInput, for one, calls PostInput again when chunks are left. Run
        // therefore must not hold the lock while it calls the channel.
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(e);
        m_changed.notify_all();
    }

    void Run()
    {
        // Handles one event per pass, in the order of posting. A pending device clear is looked at
        // only when the queue is empty, so once the hold is lifted, input that is already queued
        // is read first and then dropped by the clear if it did not make a whole line.
        for (;;) {
            EEvent e;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                // A held device clear is looked at again every 10 ms.
                m_changed.wait_for(guard, std::chrono::milliseconds(10), [this] { return !m_events.empty(); });
                if (m_events.empty()) {
                    if (m_clearPending && !m_holdClear.load()) {
                        // FinishClear calls the channel, which may post back into Push, so the
                        // lock has to be released first.
                        guard.unlock();
                        FinishClear();
                    }
                    continue;
                }
                e = m_events.front();
                m_events.pop_front();
            }
            // A device clear that is still held at this point is never acknowledged, and
            // ClearsFinished() stays behind ClearsRequested().
            if (e == kStop) {
                return;
            }
            if (e == kDeviceClear) {
                // A flag, not a count: two clears requested during one hold end in a single
                // acknowledgement, giving ClearsRequested() 2 and ClearsFinished() 1.
                m_clearPending = true;
                if (!m_holdClear.load()) {
                    FinishClear();
                }
                continue;
            }
            ReadAndAnswer();
        }
    }

    void FinishClear()
    {
        // The unfinished line is dropped and the counter raised before the channel is told, so
        // whoever wakes on the acknowledgement already finds the new count. Lines executed earlier
        // stay in Lines().
        m_clearPending = false;
        m_input.clear();
        ++m_clearsFinished;
        m_pChannel->DeviceClearAcknowledge();
    }

    // Like an input thread: each read's complete lines are executed before
    // the next read.
    void ReadAndAnswer()
    {
        uint8_t buffer[4096];
        // Reads until the channel reports nothing waiting. An input event that comes after its
        // bytes were already read finds a size of 0 and does nothing.
        while (m_pChannel->GetInputSize() != 0) {
            size_t read = 0;
            bool end = false;
            m_pChannel->ReadInput(sizeof buffer, buffer, &read, &end);
            // Without this, a channel that reports a size but delivers no bytes would keep the
            // loop running forever.
            if (read == 0) {
                break;
            }
            m_input.append(reinterpret_cast<const char*>(buffer), read);
            // Only a line feed completes a line; the end flag of the read is not used. After
            // "*IDN?\r\n*SR", the first line is trimmed to "*IDN?" and executed, while "*SR" waits
            // in m_input for the rest, even across events.
            size_t nl = 0;
            while ((nl = m_input.find('\n')) != std::string::npos) {
                std::string line = m_input.substr(0, nl);
                m_input.erase(0, nl + 1);
                while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
                    line.pop_back();
                }
                if (!line.empty()) {
                    Execute(line);
                }
            }
        }
    }

    void Answer(const std::string& text)
    {
        const std::string reply = text + "\n";
        size_t written = 0;
        m_pChannel->WriteOutputEnd(reply.size(), reinterpret_cast<const uint8_t*>(reply.data()), &written);
    }

    void Execute(const std::string& line)
    {
        // A new message: the previous response has been taken.
        m_pChannel->ClearMessageAvailable();
        // Matching is exact and case-sensitive: "*idn?" or two commands joined by a semicolon end
        // up in Lines() and get no reply.
        if (line == "*IDN?") {
            Answer(m_identity);
        } else if (line.rfind("*SRE ", 0) == 0) {
            // The number starts after the five characters of "*SRE ". "*SRE 32" stores 32; text
            // that is no number gives 0, and 256 wraps to 0 in the eight bits. The channel is told
            // at once, with the unchanged status byte.
            m_sre = static_cast<uint8_t>(std::atoi(line.c_str() + 5));
            m_pChannel->SetStatusByte(m_stb, m_sre, false);
        } else if (line == "*SRE?") {
            Answer(std::to_string(m_sre));
        } else if (line == "*STB?") {
            Answer(std::to_string(m_stb));
        } else if (line == "*CLS") {
            m_stb = 0;
            m_pChannel->SetStatusByte(m_stb, m_sre, true);
        } else if (line == "*OPC?") {
            Answer("1");
        } else {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines.push_back(line);
        }
    }

    QvOrvane::IQVScpiChannel* m_pChannel;  // one reference held
    const std::string m_identity;
    const std::atomic<bool>& m_holdClear;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<EEvent> m_events;  // GUARDED_BY(m_lock)
    std::vector<std::string> m_lines;  // GUARDED_BY(m_lock)
    std::atomic<int> m_clearsRequested{0};
    std::atomic<int> m_clearsFinished{0};
    // Used by the manager's thread only:
    std::string m_input;
    bool m_clearPending = false;
    // Starts at 0 and is only ever set to 0, by "*CLS", so "*STB?" answers "0".
    uint8_t m_stb = 0;
    uint8_t m_sre = 0;
    std::thread m_thread;
};

// Owns the managers of the connected channels and keeps a separate list of registered channels.
// Registering does not connect: StartRemoteOperation only opens a channel, and a manager comes
// into being when Connect is called.
class FakeScpiDeviceManager : public QvOrvane::IQVScpiMultichannelAdministration,
                              public QvTest::NullMultichannelFunctionality,
                              public QvOrvane::IQVScpiRemoteControl {
public:
    explicit FakeScpiDeviceManager(std::string identity = "Test Maker,Test Device,000000,1.0")
        : m_identity(std::move(identity))
    {
    }
    virtual ~FakeScpiDeviceManager()
    {
        // The managers are moved to a local map that is destroyed after the lock is released.
        // Their threads are joined there, while holdDeviceClear and the events still exist, and a
        // thread that needs m_lock on its way out can still get it.
        std::map<QvOrvane::IQVScpiChannel*, std::unique_ptr<FakeScpiManager>> managers;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            managers.swap(m_managers);
        }
    }

    QV_FAKE_PLAIN_OBJECT
    void* GetInterface(int32_t id) override
    {
        switch (id) {
        case QvOrvane::QvIID_IQVInterfaceBase:
            // Going through the administration interface picks one particular base, so every query
            // for IQVInterfaceBase gives the same pointer.
            return static_cast<QvOrvane::IQVInterfaceBase*>(
                static_cast<QvOrvane::IQVScpiMultichannelAdministration*>(this));
        case QvOrvane::QvIID_IQVScpiMultichannelAdministration:
            return static_cast<QvOrvane::IQVScpiMultichannelAdministration*>(this);
        case QvOrvane::QvIID_IQVScpiMultichannelFunctionality:
            return static_cast<QvOrvane::IQVScpiMultichannelFunctionality*>(this);
        case QvOrvane::QvIID_IQVScpiRemoteControl:
            return static_cast<QvOrvane::IQVScpiRemoteControl*>(this);
        default:
            return nullptr;
        }
    }

    // Administration
    bool Connect(QvOrvane::IQVScpiChannel* pChannel, QvOrvane::SConnectionInfo& info) override
    {
        FakeScpiManager* pManager = nullptr;
        uint32_t path = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Uncounted connections pass whatever the limit is. With the default of 10, the
            // eleventh counted connection finds m_counted at 10 and is refused; it gets no manager
            // and uses up no path number.
            if (info.m_bCountedConnection && m_counted >= maxRemoteConnections.load()) {
                ++m_refused;
                return false;
            }
            if (info.m_bCountedConnection) {
                ++m_counted;
            }
            // Path numbers start at 0 and are not given out again after a disconnect, so a later
            // connection can be told from an earlier one.
            path = m_nextPath++;
            auto manager = std::make_unique<FakeScpiManager>(pChannel, m_identity, holdDeviceClear);
            pManager = manager.get();
            m_managers[pChannel] = std::move(manager);
            m_counted_of[pChannel] = info.m_bCountedConnection;
        }
        // Called after the lock is released, so the channel may call back into the device manager
        // from here. The manager's thread is already running and can take whatever the channel
        // posts as soon as it has the pointer.
        pChannel->SetRemotePath(path, &m_deviceClearEvent, &m_shutdownEvent, pManager);
        return true;
    }
    void Disconnect(QvOrvane::IQVScpiChannel* pChannel, const QvOrvane::SConnectionInfo&) override
    {
        std::unique_ptr<FakeScpiManager> manager;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_managers.find(pChannel);
            // An unknown or already disconnected channel is ignored, so disconnecting twice does
            // not lower the count twice.
            if (it == m_managers.end()) {
                return;
            }
            manager = std::move(it->second);
            m_managers.erase(it);
            // The flag remembered at Connect decides, not the connection info passed in here, so
            // the count goes down exactly for those connections that raised it.
            if (m_counted_of[pChannel]) {
                --m_counted;
            }
            m_counted_of.erase(pChannel);
        }
        manager.reset();  // joins its thread without the device manager's lock
    }
    void RegisterMultichannelEventObserver(QvOrvane::IQVScpiMultichannelEventObserver*) override {}
    void UnregisterMultichannelEventObserver(QvOrvane::IQVScpiMultichannelEventObserver*) override {}
    bool RegisterParser(QvOrvane::IQVScpiParser*, const char*, int32_t, bool) override { return true; }
    void UnregisterParser(const char*) override {}
    bool RegisterCmdSet(QvOrvane::IQVScpiExecutionSink*, uint64_t, const void*, const char*, int32_t, bool, bool,
                        bool, const char*) override
    {
        return true;
    }
    void UnregisterCmdSet(const char*) override {}
    void RegisterErrorText(int16_t, int16_t, const char*) override {}
    void UnregisterErrorText(int16_t) override {}
    std::string GetErrorText(int16_t) override { return {}; }
    // Opens every registered channel, as the device manager does at StartRemote.
    void StartRemoteOperation() override
    {
        // Works on a copy of the list, because a channel that calls Connect or registers channels
        // from within Open would block on m_lock if it were held. The results are not looked at:
        // one channel failing to open does not keep the next from being tried.
        for (QvOrvane::IQVScpiChannel* pChannel : Channels()) {
            pChannel->Open();
        }
    }
    void StopRemoteOperation() override
    {
        for (QvOrvane::IQVScpiChannel* pChannel : Channels()) {
            pChannel->Close();
        }
    }
    bool RegisterExternalChannel(QvOrvane::IQVScpiChannel* pChannel) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only the pointer is stored and no reference is taken, so a channel must be unregistered
        // before it is destroyed. One registered twice is opened twice, and a single unregister
        // removes both entries.
        m_channels.push_back(pChannel);
        return true;
    }
    void UnregisterExternalChannel(QvOrvane::IQVScpiChannel* pChannel) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), pChannel), m_channels.end());
    }
    bool FindExternalChannel(const char*, QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel>&) override { return false; }
    bool FindParser(const char*, QvOrvane::IQVScpiParser**) override { return false; }
    bool FindCmdSetExecutionSink(const char*, QvOrvane::IQVScpiExecutionSink**) override { return false; }
    void GetExternalChannels(std::vector<QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel>>&) override {}
    // A fixed answer, like the count below it; neither follows the connected channels.
    // ConnectionCount() gives the real number to tests.
    bool HasConnections() override { return false; }
    uint64_t GetConnectionCount() override { return 0; }
    int32_t GetVirtualInstrumentBoundary() override { return 1; }
    // The role passed in is dropped; GetChildInstanceSettings reports the public processRole field
    // instead.
    bool SetChildInstanceSettings(const QvOrvane::SProcessRole&) override { return true; }
    void GetChildInstanceSettings(QvOrvane::SProcessRole& role) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        role = processRole;
    }


    // Remote control
    bool RequestLocal() override { return true; }
    void SetRemoteHolder(uint32_t, uint64_t, bool) override {}
    void GoToLocal(uint32_t, bool) override {}
    void GoToRemote(uint32_t) override {}
    void SetLLO(uint32_t, bool) override {}
    void GetState(bool* pRemote, bool* pLocalLockout) override
    {
        *pRemote = false;
        *pLocalLockout = false;
    }
    void SetDisplayUpdate(bool) override {}
    bool GetDisplayUpdate() override { return true; }

    // The manager of a connected channel, or null.
    FakeScpiManager* ManagerOf(QvOrvane::IQVScpiChannel* pChannel)
    {
        // The pointer still belongs to the map and is valid only until the channel is
        // disconnected; the lock protects the lookup, not the later use.
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_managers.find(pChannel);
        return it == m_managers.end() ? nullptr : it->second.get();
    }
    // The connected channels, in no particular order.
    std::vector<QvOrvane::IQVScpiChannel*> ConnectedChannels()
    {
        // A snapshot without added references: a channel may be disconnected as soon as the lock
        // is released.
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<QvOrvane::IQVScpiChannel*> channels;
        for (const auto& entry : m_managers) {
            channels.push_back(entry.first);
        }
        return channels;
    }
    size_t ConnectionCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_managers.size();
    }
    int RefusedCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_refused;
    }

    // Read at each Connect, so lowering it refuses new connections but leaves existing ones alone.
    std::atomic<uint32_t> maxRemoteConnections{10};  // "MaxRemoteConnections"
    // Shared by reference with every manager. After it is set back to false, an idle manager
    // finishes its pending clear at its next wake-up, about 10 ms later at most.
    std::atomic<bool> holdDeviceClear{false};         // managers keep device clears pending
    QvOrvane::SProcessRole processRole;               // GUARDED_BY(m_lock) once running

private:
    std::vector<QvOrvane::IQVScpiChannel*> Channels()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_channels;
    }

    const std::string m_identity;
    std::mutex m_lock;
    std::map<QvOrvane::IQVScpiChannel*, std::unique_ptr<FakeScpiManager>> m_managers;  // GUARDED_BY(m_lock)
    std::map<QvOrvane::IQVScpiChannel*, bool> m_counted_of;                            // GUARDED_BY(m_lock)
    std::vector<QvOrvane::IQVScpiChannel*> m_channels;                                  // GUARDED_BY(m_lock)
    uint32_t m_counted = 0;   // GUARDED_BY(m_lock)
    uint32_t m_nextPath = 0;  // GUARDED_BY(m_lock)
    int m_refused = 0;        // GUARDED_BY(m_lock)
    // Both events are handed to the channels by address in Connect and are not signalled by this
    // class, so it must outlive any channel that still waits on them.
    QvOrvane::CQvEvent m_deviceClearEvent{false, false};
    QvOrvane::CQvEvent m_shutdownEvent{false, false};
};

}  // namespace QvTest
