// The firmware-management event control: the forwarding of its events to
// their hooks, its registration at the root, and the device manager's part.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../component/FatalReport.h"
#include "../support/TestHost.h"
#include "QvBComponentManagement.h"
#include "QvFwManagementEventControl.h"
#include "QvInterfaceRegistration.h"
#include "QvObjectFactory.h"
#include "QvObjectRegistration.h"
#include "QvRoot.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvThreadPool.h"

#include "NotCountedObject.h"

using namespace QvOrvane;
using QvTest::TestHost;

namespace {

// Answers -10 and -326 only; without overrides.
class PlainControl : public CBFwManagementEventControl {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        // Both ids lead to the same pointer. The caller gets a bare void* and reads it as the
        // interface, so the cast must come before the conversion; a plain "this" could give
        // another address where a class has several bases.
        return id == QvIID_IQVInterfaceBase || id == QvIID_IQVFwManagementEventControl
                   ? static_cast<IQVFwManagementEventControl*>(this)
                   : nullptr;
    }
};

// Records the number of every hook that runs.
class RecordingControl : public PlainControl {
public:
    // The hooks in the order they ran. Tests compare the whole list, so a hook that runs twice or
    // a stray extra hook fails them as well as a missing one.
    std::vector<int> hooks;
    // The record as it reached Hook64, taken before the hook changes its own argument.
    SFwEventRecord seen{};
    uint32_t first = 0;
    uint32_t second = 0;

protected:
    // Returns the number it logs, so a caller of the public event can also see that the hook's
    // result was passed back: Event31 must answer 64.
    int32_t Hit(int hook)
    {
        hooks.push_back(hook);
        return hook;
    }
    // This hook has no return value, so its number goes out through pValue instead.
    void Hook33(int32_t* pValue) override
    {
        Hit(33);
        *pValue = 33;
    }
    void Hook34() override { Hit(34); }
    int32_t Hook64(uint32_t a, uint32_t b, SFwEventRecord* pRecord) override
    {
        // The arguments and the record are saved first. Writing word 0 before the copy into seen
        // would put 0xDEAD into the saved record too.
        first = a;
        second = b;
        seen = *pRecord;
        pRecord->m_nWords[0] = 0xDEAD;  // changes the copy only
        return Hit(64);
    }
    int32_t Hook35() override { return Hit(35); }
    int32_t Hook36() override { return Hit(36); }
    int32_t Hook37() override { return Hit(37); }
    int32_t Hook38() override { return Hit(38); }
    int32_t Hook39() override { return Hit(39); }
    int32_t Hook40() override { return Hit(40); }
    int32_t Hook41() override { return Hit(41); }
    int32_t Hook42() override { return Hit(42); }
    int32_t Hook43() override { return Hit(43); }
    int32_t Hook44() override { return Hit(44); }
    int32_t Hook45() override { return Hit(45); }
    int32_t Hook46() override { return Hit(46); }
    int32_t Hook47() override { return Hit(47); }
    int32_t Hook48() override { return Hit(48); }
    int32_t Hook49() override { return Hit(49); }
    int32_t Hook50() override { return Hit(50); }
    int32_t Hook51() override { return Hit(51); }
    int32_t Hook52() override { return Hit(52); }
    int32_t Hook53() override { return Hit(53); }
    int32_t Hook54() override { return Hit(54); }
    int32_t Hook55() override { return Hit(55); }
    // The hooks with names belong to the same numbering as the others: 56, 58, 59, 60 and 62 fill
    // the gaps between Hook55 and Hook63.
    int32_t OnPrepareStartRemote() override { return Hit(56); }
    int32_t Hook57() override { return Hit(57); }
    int32_t OnBeginStartRemote() override { return Hit(58); }
    int32_t OnStartRemote() override { return Hit(59); }
    int32_t OnStopRemote() override { return Hit(60); }
    int32_t Hook61() override { return Hit(61); }
    int32_t OnFinishStopRemote() override { return Hit(62); }
    int32_t Hook63() override { return Hit(63); }
    int32_t Hook65() override { return Hit(65); }
};

// Pairs a slot number with a call to the public event in that slot. The call takes the interface,
// so one table can drive both the recording control and the plain one.
struct SlotCall {
    int slot;
    std::function<void(IQVFwManagementEventControl&)> call;
};

// One entry for each slot from 0 to 32, built on the first call and then shared by reference.
// Results of the events are dropped here, so tests that care about a return value must call the
// event themselves.
const std::vector<SlotCall>& AllSlots()
{
    static const std::vector<SlotCall> slots = {
        {0,
         [](IQVFwManagementEventControl& c) {
             // Event0 answers through its pointer and needs a real place to write to.
             int32_t v = 0;
             c.Event0(&v);
         }},
        {1, [](IQVFwManagementEventControl& c) { c.Event1(); }},
        {2, [](IQVFwManagementEventControl& c) { c.Event2(); }},
        {3, [](IQVFwManagementEventControl& c) { c.Event3(); }},
        {4, [](IQVFwManagementEventControl& c) { c.Event4(); }},
        {5, [](IQVFwManagementEventControl& c) { c.Event5(); }},
        {6, [](IQVFwManagementEventControl& c) { c.Event6(); }},
        {7, [](IQVFwManagementEventControl& c) { c.Event7(); }},
        {8, [](IQVFwManagementEventControl& c) { c.Event8(); }},
        {9, [](IQVFwManagementEventControl& c) { c.Event9(); }},
        {10, [](IQVFwManagementEventControl& c) { c.Event10(); }},
        {11, [](IQVFwManagementEventControl& c) { c.Event11(); }},
        {12, [](IQVFwManagementEventControl& c) { c.Event12(); }},
        {13, [](IQVFwManagementEventControl& c) { c.Event13(); }},
        {14, [](IQVFwManagementEventControl& c) { c.Event14(); }},
        {15, [](IQVFwManagementEventControl& c) { c.Event15(); }},
        {16, [](IQVFwManagementEventControl& c) { c.Event16(); }},
        {17, [](IQVFwManagementEventControl& c) { c.Event17(); }},
        {18, [](IQVFwManagementEventControl& c) { c.Event18(); }},
        {19, [](IQVFwManagementEventControl& c) { c.Event19(); }},
        {20, [](IQVFwManagementEventControl& c) { c.Event20(); }},
        {21, [](IQVFwManagementEventControl& c) { c.Event21(); }},
        {22, [](IQVFwManagementEventControl& c) { c.PrepareStartRemote(); }},
        {23, [](IQVFwManagementEventControl& c) { c.Event23(); }},
        {24, [](IQVFwManagementEventControl& c) { c.Event24(); }},
        {25, [](IQVFwManagementEventControl& c) { c.BeginStartRemote(); }},
        {26, [](IQVFwManagementEventControl& c) { c.StartRemote(); }},
        {27, [](IQVFwManagementEventControl& c) { c.StopRemote(); }},
        {28, [](IQVFwManagementEventControl& c) { c.Event28(); }},
        {29, [](IQVFwManagementEventControl& c) { c.FinishStopRemote(); }},
        {30, [](IQVFwManagementEventControl& c) { c.Event30(); }},
        {31, [](IQVFwManagementEventControl& c) { c.Event31(1, 2, SFwEventRecord{}); }},
        {32, [](IQVFwManagementEventControl& c) { c.Event32(); }},
    };
    return slots;
}

// The hook number is the slot plus 33: slot 0 gives 33 and slot 32 gives 65. Two neighbouring
// pairs are crossed. Slot 14 goes to 48 and slot 15 to 47, where the sum would give 47 and 48;
// slot 22 goes to 56 and slot 23 to 55, where it would give 55 and 56.
int ExpectedHook(int slot)
{
    switch (slot) {
    case 14: return 48;
    case 15: return 47;
    case 22: return 56;
    case 23: return 55;
    default: return slot + 33;
    }
}

}  // namespace

TEST(FwManagementEventControl, EachPublicEventReachesItsHook)
{
    // Without this check a slot dropped from the table would go unnoticed, since the loop only
    // covers what the table holds.
    ASSERT_EQ(AllSlots().size(), 33u);
    for (const SlotCall& s : AllSlots()) {
        // A new control for each slot keeps the list down to the hooks of this one call.
        RecordingControl control;
        s.call(control);
        EXPECT_EQ(control.hooks, std::vector<int>{ExpectedHook(s.slot)}) << "slot " << s.slot;
    }
}

TEST(FwManagementEventControl, DefaultsDoNothingAndSlotZeroWritesMinusOne)
{
    PlainControl control;
    // Starts at a value other than -1, so the check fails if the default leaves it untouched.
    int32_t value = 5;
    control.Event0(&value);
    EXPECT_EQ(value, -1);
    for (const SlotCall& s : AllSlots()) {
        s.call(control);  // no effect, no crash
    }
    // The table throws results away, so the default answer 0 is checked here on two events called
    // directly.
    EXPECT_EQ(control.StartRemote(), 0);
    EXPECT_EQ(control.Event31(1, 2, SFwEventRecord{}), 0);

    // Adds nothing of its own, so the calls below run the defaults of the extended control.
    class PlainExt : public CBFwManagementEventControlExt {};
    PlainExt ext;
    // The extended event clears its output to 0, unlike Event0, whose default writes -1. The 99
    // shows that the write took place.
    uint64_t wide = 99;
    ext.ExtEvent0(&wide);
    EXPECT_EQ(wide, 0u);
    EXPECT_EQ(ext.ExtEvent1(), 0);
}

TEST(FwManagementEventControl, EventThirtyOneHandsTheHookACopyOfTheRecord)
{
    RecordingControl control;
    SFwEventRecord record = {{1, 2, 3, 4, 5}};
    IQVFwManagementEventControl& events = control;
    // The 64 comes from Hit in the hook and passes through Event31 unchanged.
    EXPECT_EQ(events.Event31(7, 8, record), 64);
    EXPECT_EQ(control.first, 7u);
    EXPECT_EQ(control.second, 8u);
    EXPECT_EQ(control.seen.m_nWords[4], 5u);
    // Hook64 wrote 0xDEAD into word 0 of the record it was given. The caller still reads 1, so the
    // two records are separate memory.
    EXPECT_EQ(record.m_nWords[0], 1u) << "the caller's record is not the hook's";
}

namespace {

// An object registry published at the root under -116.
class FakeObjectRegistry : public IQVObjectRegistration {
public:
    // Each call as one line of text, so a test can check order, number and arguments in a single
    // comparison.
    std::vector<std::string> calls;

    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == QvIID_IQVInterfaceBase || id == InterfaceId ? static_cast<IQVObjectRegistration*>(this) : nullptr;
    }
    bool RegisterObject(const SObjectRegistrationData& record) override
    {
        // A null name is logged as empty text, because a std::string must not be built from a null
        // pointer. Name "ScpiDeviceManager" with kind 6 becomes "register ScpiDeviceManager 6".
        calls.push_back(std::string("register ") + (record.m_pName != nullptr ? record.m_pName : "") + " " +
                        std::to_string(record.m_nObjectKind));
        return true;
    }
    bool UnregisterObject(const QvUuid& guid, uint32_t kind) override
    {
        calls.push_back("unregister " + std::string(UuidToString(guid).c_str()) + " " + std::to_string(kind));
        return true;
    }
    IQVInterfaceBase* GetObject(const QvUuid&, uint32_t) override { return nullptr; }
    bool FindObject(const QvUuid&, uint32_t, SObjectRegistrationData*) override { return false; }
    uint32_t GetObjectCount() override { return 0; }
    void GetObjects(int32_t, std::vector<SObjectRegistrationData>&) override {}
    void GetObjectInterfaces(int32_t, std::vector<IQVInterfaceBase*>&) override {}
    IQVInterfaceBase* GetFirstObjectOfType(int32_t) override { return nullptr; }
    bool FindObjectByName(const char*, SObjectRegistrationData*) override { return false; }
    IQVInterfaceBase* GetObjectByName(const char*) override { return nullptr; }
};

// Stands in for the device manager's administration and the device manager
// that carries the event control part.
class FakeAdministration : public IQVScpiMultichannelAdministration {
public:
    // Atomic because starts is raised on the pool thread, and stops may be raised on a helper
    // thread, while the test thread reads them.
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    // A plain string shared by two threads: it is written before started is set, so a test may
    // read it only after its wait for started has succeeded.
    std::string startThread;
    CQvEvent started{true, false};
    // A test that wants the start to stay open calls Reset before StartRemote and Set when the
    // start may end.
    CQvEvent release{false, false};  // signalled: the start returns at once

    bool Connect(IQVScpiChannel*, SConnectionInfo&) override { return true; }
    void Disconnect(IQVScpiChannel*, const SConnectionInfo&) override {}
    void RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver*) override {}
    void UnregisterMultichannelEventObserver(IQVScpiMultichannelEventObserver*) override {}
    bool RegisterParser(IQVScpiParser*, const char*, int32_t, bool) override { return true; }
    void UnregisterParser(const char*) override {}
    bool RegisterCmdSet(IQVScpiExecutionSink*, uint64_t, const void*, const char*, int32_t, bool, bool, bool,
                        const char*) override
    {
        return true;
    }
    void UnregisterCmdSet(const char*) override {}
    void RegisterErrorText(int16_t, int16_t, const char*) override {}
    void UnregisterErrorText(int16_t) override {}
    std::string GetErrorText(int16_t) override { return {}; }
    // Runs on the thread that carries out the start. The name and the count are stored before
    // started is set, so whoever sees the event also finds both. The wait on release has a limit,
    // so a test that stops early does not block the thread for ever.
    void StartRemoteOperation() override
    {
        // Off the pool there is no current pool thread. The substitute text then makes the name
        // comparison fail readably instead of following a null pointer.
        CThread* pThread = CThread::GetCurrentPoolThread();
        startThread = pThread != nullptr ? pThread->GetName() : "not a pool thread";
        ++starts;
        started.Set();
        release.Wait(10000);
    }
    void StopRemoteOperation() override { ++stops; }
    bool RegisterExternalChannel(IQVScpiChannel*) override { return true; }
    void UnregisterExternalChannel(IQVScpiChannel*) override {}
    bool FindExternalChannel(const char*, CInterfacePtr<IQVScpiChannel>&) override { return false; }
    bool FindParser(const char*, IQVScpiParser**) override { return false; }
    bool FindCmdSetExecutionSink(const char*, IQVScpiExecutionSink**) override { return false; }
    void GetExternalChannels(std::vector<CInterfacePtr<IQVScpiChannel>>&) override {}
    bool HasConnections() override { return false; }
    uint64_t GetConnectionCount() override { return 0; }
    int32_t GetVirtualInstrumentBoundary() override { return 1; }
    void GetChildInstanceSettings(SProcessRole&) override {}
    bool SetChildInstanceSettings(const SProcessRole&) override { return true; }
};

// Joins the event control part under test with the faked administration in one object, and
// GetInterface hands out either side. The start runs on another thread and uses this object, so a
// test has to let the start end, as StopRemote does by waiting, before the object goes out of
// scope.
class FakeDeviceManager : public CFwManagementEventControl, public FakeAdministration {
public:
    // The limit after which a stop reports a start that is still running. A test passes 1 to get
    // that report quickly.
    explicit FakeDeviceManager(uint32_t overstayReportMs = kStartWaitMs) : CFwManagementEventControl(overstayReportMs)
    {
    }
    void StopRemoteOperation() override
    {
        // A wait of 0 only asks whether the start has ended. The flag becomes true if the stop
        // arrives too early, and it is set before the count goes up.
        stoppedWhileStarting = !WaitForStartRemote(0);
        FakeAdministration::StopRemoteOperation();
    }
    std::thread::id stopThread;
    std::atomic<bool> stoppedWhileStarting{false};

    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        if (id == QvIID_IQVInterfaceBase) {
            // The way to the base interface is spelled out through the event control side. A
            // direct cast would be ambiguous where both bases carry that interface, and one fixed
            // way gives the same pointer for each query.
            return static_cast<IQVInterfaceBase*>(static_cast<IQVFwManagementEventControl*>(this));
        }
        if (id == QvIID_IQVFwManagementEventControl) {
            return static_cast<IQVFwManagementEventControl*>(this);
        }
        // The administration is a different base of this object, so its pointer differs from the
        // ones above and needs its own cast.
        return id == QvIID_IQVScpiMultichannelAdministration ? static_cast<IQVScpiMultichannelAdministration*>(this)
                                                             : nullptr;
    }
};

// A running root; the registry and the firmware control are published on demand.
class EventControlAtRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Discards reports left by earlier tests, because the tests here count what they find.
        TestHost::Installed().Take();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a root that
        // did not start.
        ASSERT_TRUE(QvStartupComponent(root));
    }
    void TearDown() override
    {
        // The component is shut down before the object behind it is deleted.
        QvShutdownComponent(root);
        DeleteCreatedObject(root);
    }

    // gtest builds a new fixture for each test, so each one gets its own root. This member must
    // stay above interfaces, whose initializer already queries it.
    IQVInterfaceBase* root = CQVRoot::CreateInstance();
    IQVInterfaceRegistration* interfaces = QvQueryInterface<IQVInterfaceRegistration>(root);
};

}  // namespace

TEST_F(EventControlAtRoot, RegistersOnceAndUnregistersOnlyWhatItHolds)
{
    PlainControl control;
    EXPECT_FALSE(control.UnregisterAtRoot()) << "nothing held yet";
    EXPECT_FALSE(control.RegisterAtRoot()) << "no registry at -116";

    FakeObjectRegistry registry;
    // The root now knows the address of a local object, so the entry has to be taken out again
    // before the test returns.
    interfaces->RegisterInterface(QvIID_ObjectRegistryLookup, &registry);
    CObjectData data(nullptr);
    data.m_ObjectName.Assign("ScpiDeviceManager");
    // The first two of the eight single bytes form the fourth group of the text, 0405, and the
    // other six the last group, 060708090A0B.
    data.m_ObjectGuid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    data.m_nObjectKind = 6;
    control.SetObjectData(&data, nullptr);

    EXPECT_TRUE(control.RegisterAtRoot());
    EXPECT_TRUE(control.RegisterAtRoot()) << "a held registration answers true at once";
    EXPECT_TRUE(control.UnregisterAtRoot());
    EXPECT_FALSE(control.UnregisterAtRoot());
    // Just two entries for four calls: the repeated register and the repeated unregister were
    // answered by the control without reaching the registry.
    EXPECT_EQ(registry.calls, (std::vector<std::string>{"register ScpiDeviceManager 6",
                                                        "unregister {00000001-0002-0003-0405-060708090A0B} 6"}));
    // The control is declared first and therefore destroyed last. Clearing its data here keeps it
    // from holding on to data, which is gone before it.
    control.SetObjectData(nullptr, nullptr);
    interfaces->UnregisterInterface(QvIID_ObjectRegistryLookup);
}

TEST_F(EventControlAtRoot, StartRemoteRunsOnThePoolThreadNamedStartRemote)
{
    FakeDeviceManager manager;
    // Holds the start open, so the checks up to release.Set see it while it is running.
    manager.release.Reset();
    IQVFwManagementEventControl& events = manager;
    events.PrepareStartRemote();
    events.BeginStartRemote();  // no firmware component: nothing
    EXPECT_EQ(events.StartRemote(), 0);
    // Stops the test if the start never began, since startThread may not be read before this
    // event.
    ASSERT_EQ(manager.started.Wait(10000), CQvEvent::WaitResult_Signaled);
    EXPECT_EQ(manager.startThread, "StartRemote");
    // The start is parked on release, so asking with 0 must answer false although StartRemote has
    // already returned.
    EXPECT_FALSE(manager.WaitForStartRemote(0)) << "StartRemote returned before the start ended";
    // Has to come before StopRemote: that call waits for the start on this same thread, and nobody
    // else would release it.
    manager.release.Set();

    events.StopRemote();  // waits for the start, then stops on this thread
    EXPECT_EQ(manager.starts.load(), 1);
    EXPECT_EQ(manager.stops.load(), 1);
    EXPECT_TRUE(manager.WaitForStartRemote(0));
    events.FinishStopRemote();
    // The start ended within the default limit, so the stop had nothing to report.
    EXPECT_TRUE(TestHost::Installed().Take().empty());
}

TEST_F(EventControlAtRoot, StopWaitsForAStartThatOverstaysAndReportsIt)
{
    // With a limit of 1 the held start is overdue almost at once.
    FakeDeviceManager manager(1);
    manager.release.Reset();
    IQVFwManagementEventControl& events = manager;
    EXPECT_EQ(events.StartRemote(), 0);
    ASSERT_EQ(manager.started.Wait(10000), CQvEvent::WaitResult_Signaled);
    // StopRemote blocks until the start has ended, so it needs a thread of its own; this one must
    // stay free to release the start.
    std::thread stopper([&] { events.StopRemote(); });
    // The stop reports the start that is still running, then waits on.
    decltype(TestHost::Installed().Take()) reports;
    // Polls for up to 10000 rounds with a pause of 1 ms each and leaves as soon as a report
    // arrives, since its moment depends on the other thread.
    for (int i = 0; i < 10000 && reports.empty(); ++i) {
        reports = TestHost::Installed().Take();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].nonFatal);
    EXPECT_EQ(reports[0].function, "QvOrvane::CFwManagementEventControl::OnStopRemote");
    EXPECT_EQ(manager.stops.load(), 0) << "no stop while the start runs";
    manager.release.Set();
    stopper.join();
    EXPECT_EQ(manager.stops.load(), 1);
    // Read after the join, so the stop is complete. False means that the start had already ended
    // when the stop reached the administration.
    EXPECT_FALSE(manager.stoppedWhileStarting.load());
    events.FinishStopRemote();
}

TEST_F(EventControlAtRoot, BeginAndStopPassToAFirmwareComponent)
{
    RecordingControl firmware;
    interfaces->RegisterInterface(QvIID_FirmwareEventControlLookup,
                                  static_cast<IQVFwManagementEventControl*>(&firmware));
    FakeDeviceManager manager;
    manager.BeginStartRemote();
    manager.StopRemote();
    // Hook 58 is OnBeginStartRemote and 60 is OnStopRemote. No start was made here, so the stop
    // has nothing to wait for, and the manager still stops its own administration once.
    EXPECT_EQ(firmware.hooks, (std::vector<int>{58, 60}));
    EXPECT_EQ(manager.stops.load(), 1);
    interfaces->UnregisterInterface(QvIID_FirmwareEventControlLookup);
}

TEST_F(EventControlAtRoot, AFirmwareComponentWithoutTheInterfaceIsFatal)
{
    // This object answers only for the base and the registry interface, so the query for the event
    // control gives null. That differs from an empty lookup, where BeginStartRemote does nothing.
    FakeObjectRegistry notAControl;
    interfaces->RegisterInterface(QvIID_FirmwareEventControlLookup, &notAControl);
    FakeDeviceManager manager;
    EXPECT_FATAL_REPORT(manager.BeginStartRemote(), "Component doesn't provide IQVFwManagementEventControl interface.",
                        "pIFwMEC != NULL", -3);
    interfaces->UnregisterInterface(QvIID_FirmwareEventControlLookup);
}
