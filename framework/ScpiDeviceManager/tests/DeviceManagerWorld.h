/*
 * Runs a real device manager through its public interfaces, from creation to deletion. A test
 * calls Create, then Start if it needs remote operation, and connects and closes channels with
 * ConnectChannel and CloseChannel; Destroy takes everything down, at the latest in the fixture's
 * destructor. Results come back as recorded events, channel logs and parser clone lists. Since
 * managers come and go in the background, tests wait with WaitFor or WaitForIdle instead of
 * reading a state at once. Connections and parsers belong to the fixture, because the device
 * manager keeps using them until it is gone.
 */
#pragma once
// A device manager in a running root, with FakeChannels that connect through
// its administration the way the channels do, an observer that records the
// manager and remote/local events, and a parser with and without the
// multichannel clone factory.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeChannel.h"
#include "MockDeviceManager.h"
#include "QvBComponentManagement.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiMultichannelEventObserver.h"
#include "ScpiDeviceManager/QvQVScpiDeviceManager.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvBScpiParser.h"
#include "TestHost.h"

namespace QvDeviceManagerTest {

using namespace QvOrvane;

// A FakeChannel that counts its GoToLocal, Open and Close calls into a shared log.
class CountingChannel : public QvTest::FakeChannel {
public:
    // The log may be null; then only the GoToLocal calls are counted.
    CountingChannel(std::string name, std::vector<std::string>* pLog) : FakeChannel(name), m_name(name), m_pLog(pLog) {}
    bool Open() override { return Log("open "); }
    bool Close() override { return Log("close "); }
    void GoToLocal() override { Log("local "); }
    int GoToLocalCalls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_goToLocal;
    }

private:
    // The text ends with a blank, so "open " and the name A give the entry "open A". The result is
    // always true, which makes Open and Close succeed.
    bool Log(const char* what)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Turned into a string to compare the characters, not the pointers. The blank is part of
        // the match.
        if (std::string(what) == "local ") {
            ++m_goToLocal;
        }
        if (m_pLog != nullptr) {
            m_pLog->push_back(what + m_name);
        }
        return true;
    }
    std::string m_name;
    std::vector<std::string>* m_pLog;
    std::mutex m_lock;
    int m_goToLocal = 0;
};

// Records events by name ("ManagerDestroyed 0", "LocalLockout 0", "GotoLocal").
class EventRecorder : public CBScpiMultichannelEventObserver {
public:
    // The manager pointer is not stored, so the recorder never keeps a manager alive.
    void ManagerCreated(uint32_t path, ScpiManagerPtr) override { Add("ManagerCreated " + std::to_string(path)); }
    void ManagerDestroyed(uint32_t path, ScpiManagerPtr) override { Add("ManagerDestroyed " + std::to_string(path)); }
    // Only the path goes into the entry; the second number is dropped.
    void ManagerActivated(uint32_t path, uint32_t, ScpiManagerPtr) override
    {
        Add("ManagerActivated " + std::to_string(path));
    }
    void ManagerDeactivated(uint32_t path, uint32_t, ScpiManagerPtr) override
    {
        Add("ManagerDeactivated " + std::to_string(path));
    }
    void LocalLockout(uint32_t, uint32_t, bool bLockout) override
    {
        // The digit is the lockout state and not a path, unlike in the manager events.
        Add(std::string("LocalLockout ") + (bLockout ? "1" : "0"));
    }
    void GotoLocal(uint32_t, uint32_t) override { Add("GotoLocal"); }
    void GotoRemote(uint32_t, uint32_t) override { Add("GotoRemote"); }
    void ErrorAdded(uint32_t, uint32_t, int16_t code, const char*, const char*, bool) override
    {
        Add("ErrorAdded " + std::to_string(code));
    }

    // Returns a copy and leaves the record as it is, so WaitFor can still find the same events.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    // Empties the record in the same step. WaitFor no longer finds an event that was taken here.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::exchange(m_events, {});
    }
    // Searches the whole record, so an event that came before the call counts and returns at once.
    // The text must match completely; false means that the bound has passed.
    bool WaitFor(const std::string& event, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, bound,
                                  [&] { return std::find(m_events.begin(), m_events.end(), event) != m_events.end(); });
    }

private:
    void Add(std::string event)
    {
        {
            // The inner block frees the lock before the notification, so that a woken waiter can
            // take it right away.
            std::lock_guard<std::mutex> guard(m_lock);
            m_events.push_back(std::move(event));
        }
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

// A parser that takes nothing; with a clone factory when asked.
class CloneableParser : public CBScpiParser, public IQVScpiMultichannelParser {
public:
    explicit CloneableParser(bool bMultichannel) : m_bMultichannel(bMultichannel) {}
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    // Each id is answered with a cast to its own interface, because the caller turns the void
    // pointer back into exactly that type. The class always derives from the multichannel
    // interface; the flag only decides whether it is shown.
    void* GetInterface(int32_t id) override
    {
        if (id == QvIID_IQVInterfaceBase || id == QvIID_IQVScpiParser) {
            return static_cast<IQVScpiParser*>(this);
        }
        if (id == QvIID_IQVScpiMultichannelParser && m_bMultichannel) {
            return static_cast<IQVScpiMultichannelParser*>(this);
        }
        return nullptr;
    }
    // Reference calls do nothing, since a unique_ptr owns the parser.
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}
    int32_t RunParser(IQVScpiInputBuffer*, IQVScpiOutputBuffer*) override { return QvScpiParser_NotTaken; }

    IQVScpiParser* CreateParserClone(uint32_t) override
    {
        // Clones have no factory of their own. The parser that made them owns them until it is
        // destroyed.
        m_clones.push_back(std::make_unique<CloneableParser>(false));
        return m_clones.back().get();
    }
    // Only notes the pointer and deletes nothing, so a test can still compare it with the entries
    // of m_clones.
    void ReleaseParserClone(IQVScpiParser* pClone) override { released.push_back(pClone); }

    std::vector<std::unique_ptr<CloneableParser>> m_clones;
    std::vector<IQVScpiParser*> released;

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }

private:
    bool m_bMultichannel;
};

// Waits, with a bound, until the idle pool holds count managers.
inline bool WaitForIdle(CQVScpiDeviceManager& dm, size_t count)
{
    // Up to 1000 looks, 10 ms apart, give a bound of about 10 seconds. The count must match
    // exactly, and one that holds only between two looks is missed.
    for (int i = 0; i < 1000; ++i) {
        if (dm.GetManagerList().GetIdleManagerCount() == count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One connection of a test.
struct Connection {
    explicit Connection(std::string name, std::vector<std::string>* pLog = nullptr) : channel(name, pLog) {}
    CountingChannel channel;
    // Filled by ConnectChannel and completed by Connect, which assigns the path. CloseChannel
    // passes the same record to Disconnect, so it must not be changed in between.
    SConnectionInfo info;
};

class DeviceManagerTest : public ::testing::Test {
protected:
    // The host is shared, so reports left from earlier are dropped before the test begins.
    DeviceManagerTest() { host.Take(); }
    ~DeviceManagerTest() override { Destroy(); }

    struct SOptions {
        bool multichannel = false;
        int32_t boundary = 1;
        uint32_t maxConnections = 10;
        std::chrono::nanoseconds idlePeriod = CManagerList::kDefaultIdlePeriod;
        bool setProperties = true;
    };

    // Created, properties set, lifecycle up to Connected.
    void Create(const SOptions& options)
    {
        dm = new CQVScpiDeviceManager(options.idlePeriod);
        if (!options.setProperties) {
            // A failed assertion leaves only Create, not the test. As dm is already set, the
            // destructor still cleans up.
            ASSERT_TRUE(QvStartupComponent(Base()));
            Admin().RegisterMultichannelEventObserver(&events);
            return;
        }
        // The properties must be written before the startup: it creates the pre-made managers,
        // whose number follows from the mode and the boundary.
        SetProperty(CQVScpiDeviceManager::PropertyId_MutlichannelMode, options.multichannel);
        CQvVariant boundary;
        boundary.vt = VT_I4;
        boundary.lVal = options.boundary;
        Properties().SetScalarValue(CQVScpiDeviceManager::PropertyId_VirtualInstrumentBoundary, boundary);
        CQvVariant maximum;
        maximum.vt = VT_UI4;
        maximum.ulVal = options.maxConnections;
        Properties().SetScalarValue(CQVScpiDeviceManager::PropertyId_MaxRemoteConnections, maximum);
        ASSERT_TRUE(QvStartupComponent(Base()));
        Admin().RegisterMultichannelEventObserver(&events);
    }
    void Start() { Admin().StartRemoteOperation(); }
    // May be called more than once: a test can call it to look at what is left, and the
    // destructor's call then finds dm null and returns.
    void Destroy()
    {
        if (dm == nullptr) {
            return;
        }
        Admin().StopRemoteOperation();
        // Taken out after the stop but before the shutdown: events of the stop are still recorded,
        // later ones are not.
        Admin().UnregisterMultichannelEventObserver(&events);
        QvShutdownComponent(Base());
        DeleteCreatedObject(Base());
        dm = nullptr;
    }

    void SetProperty(int32_t id, bool value)
    {
        CQvVariant v;
        v.vt = VT_QVBOOL;
        v.bVal = value ? 1 : 0;
        Properties().SetScalarValue(id, v);
    }

    // Connects the way a channel does; the channel's SetRemotePath has run on success.
    bool ConnectChannel(Connection& c, bool bCounted = true, uint32_t instrument = 0)
    {
        // Must come first, because it fills the record whose fields are then overwritten.
        c.channel.GetConnectionInfo(c.info);
        c.info.m_bCountedConnection = bCounted;
        c.info.m_iAssignedInstrument = instrument;
        // Connect insists on an unassigned path. Setting it here also lets a connection that was
        // refused or closed try again.
        c.info.m_iRemotePath = 0xFFFFFFFFu;
        return Admin().Connect(&c.channel, c.info);
    }
    // Detaches the way a channel does: from its manager, then at the device manager.
    void CloseChannel(Connection& c)
    {
        // A connection that was refused has no provider, so only the device manager is told.
        if (IQVScpiChannelServiceProvider* pProvider = c.channel.Provider()) {
            static_cast<IQVScpiChannelManagementInternal*>(
                pProvider->GetInterface(QvIID_IQVScpiChannelManagementInternal))
                ->RemoveConnection(&c.channel);
        }
        Admin().Disconnect(&c.channel, c.info);
    }

    // Goes through the shell class so that one particular IQVInterfaceBase of the object is used
    // throughout.
    IQVInterfaceBase* Base() { return static_cast<IQVInterfaceBase*>(static_cast<CScpiDeviceManagerShell*>(dm)); }
    // This and the other accessors dereference dm, so they may be used only between Create and
    // Destroy.
    IQVScpiMultichannelAdministration& Admin() { return *dm; }
    IQVScpiMultichannelFunctionality& Functionality() { return *dm; }
    IQVScpiRemoteControl& Remote() { return *dm; }
    IQVScalarPropertyAccess& Properties() { return *dm; }
    // Null when nothing is registered at the root under the id.
    IQVInterfaceBase* AtRoot(int32_t id) { return QvGetRegisteredInterface(nullptr, id); }
    // Lives until the device manager is gone.
    Connection& NewConnection(const std::string& name)
    {
        // The vector holds pointers, so the returned reference stays valid when later connections
        // make it grow.
        m_connections.push_back(std::make_unique<Connection>(name));
        return *m_connections.back();
    }

    QvTest::TestHost& host = QvTest::TestHost::Installed();
    // Parsers registered at the device manager live until it is gone.
    CloneableParser& NewParser(bool bMultichannel)
    {
        m_parsers.push_back(std::make_unique<CloneableParser>(bMultichannel));
        return *m_parsers.back();
    }

    // Declared before the other members that follow and therefore destroyed after them; the device
    // manager needs it for its whole life.
    QvTest::RunningRoot root;
    std::vector<std::unique_ptr<CloneableParser>> m_parsers;
    std::vector<std::unique_ptr<Connection>> m_connections;
    // Owned by the fixture through Create and Destroy; null means that there is no device manager.
    CQVScpiDeviceManager* dm = nullptr;
    EventRecorder events;
};

}  // namespace QvDeviceManagerTest
