/*
 * Lets tests run the front end without real components and read back as plain text what it did. A
 * factory function makes a FakeComponent of one kind, and GetInterface hands out the parts that
 * kind has. Lifecycle steps, notifications and settings are written as "name step" into
 * ComponentLog. The process shares that log, so a test clears it before the stretch it wants to
 * see. A component lives on the heap until ObjectFactoryDelete; reference counting plays no part.
 */
#pragma once
// Stand-ins for the six framework components, made by factory functions under the class
// GUIDs: each records its creation, name, instrument, property writes, lifecycle steps,
// event-control notifications, channel (un)registration and deletion in one process-wide
// log, so that tests can read the exact order the front end drives them in.
//
// Threading: single-threaded use by the test's thread; the log has its own lock.

#include "FakeChannel.h"
#include "MockDeviceManager.h"

#include <QvBFwManagementEventControl.h>
#include <QvComponentManagement.h>
#include <QvComponentServiceInterfaces.h>
#include <QvScpiChannelInterfaces.h>
#include <QvVariant.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace QvProgramTest {

using namespace QvOrvane;

// Needed ahead of its definition: NamedChannel points to its FakeComponent, while FakeComponent
// holds a NamedChannel by value.
class FakeComponent;

// Add, Clear and Matching take the lock themselves. The mutex is not recursive, so none of them
// may be called by code that already holds it.
struct ComponentLog {
    std::mutex lock;
    std::vector<std::string> events;
    // Keeps the last value for each property number, whereas events keeps a line for each write.
    std::map<std::string, std::map<int32_t, CQvVariant>> properties;  // by component name

    static ComponentLog& Get()
    {
        // Made at the first use and shared by all users in the process.
        static ComponentLog log;
        return log;
    }
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(event);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        events.clear();
        properties.clear();
    }
    // The events that end with the suffix, in order.
    std::vector<std::string> Matching(const std::string& suffix)
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> found;
        for (const std::string& e : events) {
            // The length is compared first, because the subtraction is unsigned and would wrap
            // round for an event shorter than the suffix.
            if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0) {
                // Drops the suffix and keeps what stands before it: "HiSlip.Inst10 delete" with "
                // delete" gives "HiSlip.Inst10".
                found.push_back(e.substr(0, e.size() - suffix.size()));
            }
        }
        return found;
    }
};

// The channel part of a fake channel component.
class NamedChannel : public QvTest::FakeChannel {
public:
    // Just stores the pointer. It is called while the owner is still being constructed, so the
    // owner must not be used here.
    explicit NamedChannel(FakeComponent* pOwner) : m_pOwner(pOwner) {}
    FakeComponent* Owner() const { return m_pOwner; }

private:
    FakeComponent* m_pOwner;
};

// The administration part of the fake device manager.
class RecordingAdministration : public QvTest::MockMultichannelAdministration {
public:
    // Both bodies stand below FakeComponent, as they need its complete type to ask for the name.
    bool RegisterExternalChannel(IQVScpiChannel* pChannel) override;
    void UnregisterExternalChannel(IQVScpiChannel* pChannel) override;
};

// One class plays all the roles. The kind does not change the class, just which interfaces
// GetInterface admits to.
class FakeComponent : public IQVComponentManagement,
                      public IQVScalarPropertyAccess,
                      public IQVChannelClass,
                      public CBFwManagementEventControl {
public:
    enum class Kind { DeviceManager, Channel, Kernel };

    // The event carries the name from the factory, such as "HiSlip create", because the name with
    // the instrument is set later through SetObjectName.
    FakeComponent(std::string name, Kind kind) : m_name(std::move(name)), m_kind(kind), m_channel(this)
    {
        Log("create");
    }
    ~FakeComponent() override = default;

    const std::string& Name() const { return m_name; }

    // IQVInterfaceBase
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    // The result is a void pointer, so each case has to cast to exactly the interface asked for;
    // with several bases their addresses can differ, and the caller casts back without a check.
    // Unknown ids, and interfaces the kind does not have, give null.
    void* GetInterface(int32_t id) override
    {
        switch (id) {
        // Goes by way of IQVComponentManagement, the same path AsBase takes, so both give the same
        // address for one component.
        case QvIID_IQVInterfaceBase: return static_cast<IQVInterfaceBase*>(static_cast<IQVComponentManagement*>(this));
        case QvIID_IQVComponentManagement: return static_cast<IQVComponentManagement*>(this);
        case QvIID_IQVScalarPropertyAccess: return static_cast<IQVScalarPropertyAccess*>(this);
        case QvIID_IQVChannelClass: return m_kind == Kind::Channel ? static_cast<IQVChannelClass*>(this) : nullptr;
        // The channel is a member, not a base, so the pointer is valid just as long as the
        // component.
        case QvIID_IQVScpiChannel: return m_kind == Kind::Channel ? static_cast<IQVScpiChannel*>(&m_channel) : nullptr;
        case QvIID_IQVScpiMultichannelAdministration:
            return m_kind == Kind::DeviceManager ? static_cast<IQVScpiMultichannelAdministration*>(&m_admin) : nullptr;
        case QvIID_IQVFwManagementEventControl:
            return m_kind == Kind::DeviceManager ? static_cast<IQVFwManagementEventControl*>(this) : nullptr;
        default: return nullptr;
        }
    }
    // Counts nothing, in line with IsReferenceCounted: releasing a reference does not end the
    // object's life.
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override
    {
        // Logged before the deletion, since the name is read from the object.
        Log("delete");
        // The object must have come from new, as it does in the factory functions, and must not be
        // touched after this call.
        delete this;
    }

    // IQVComponentManagement
    void PutReferences(IQVInterfaceBase* pOwner, IQVLinkage* pLinkage, uint32_t linkageKind,
                       uint32_t objectKind) override
    {
        // The front end is expected to pass four empty arguments. Anything else changes the text
        // of the event, so a comparison of the event order fails and the arguments are tested
        // along with it.
        const bool empty = pOwner == nullptr && pLinkage == nullptr && linkageKind == 0 && objectKind == 0;
        Log(empty ? "PutReferences" : "PutReferences(with references)");
    }
    IQVInterfaceBase* GetOwner() override { return nullptr; }
    IQVLinkage* GetLinkage() override { return nullptr; }
    uint32_t GetLinkageKind() override { return 0; }
    uint32_t GetObjectKind() override { return 0; }
    const char* GetObjectName() override { return m_name.c_str(); }
    const QvUuid* GetObjectGuid() override { return &m_guid; }
    void SetObjectName(const char* pName) override
    {
        // The name changes before the event is written, so the log shows the new one, as in
        // "HiSlip.Inst10 named". Later events and property entries use it too.
        m_name = pName;
        Log("named");
    }
    void SetObjectGuid(const QvUuid& guid) override { m_guid = guid; }
    void FinishConstruct() override { Log("FinishConstruct"); }
    void InitializeOperation() override { Log("InitializeOperation"); }
    void Connect() override { Log("Connect"); }
    void Disconnect() override { Log("Disconnect"); }
    void ReleaseOperation() override { Log("ReleaseOperation"); }
    void StartDestruct() override { Log("StartDestruct"); }
    void ReleaseReferences() override { Log("ReleaseReferences"); }
    bool PrepareStartup(int32_t*, const char**) override { return true; }
    bool CheckRegistration(int32_t*, const char**) override { return true; }
    bool NotifyLinkage(uint32_t) override { return true; }
    bool QueryLinkage(uint32_t, uint32_t, void*) override { return false; }
    const char* GetComponentName() override { return m_name.c_str(); }
    const QvUuid* GetClassGuid() override { return &m_guid; }
    int32_t GetClassTypeId() override { return 0; }
    bool IsOfClassType(int32_t) override { return false; }
    const char* GetBitmapName() override { return ""; }
    const CCoClassData* GetClassData() override { return nullptr; }
    int32_t GetInitializationState() override { return 0; }

    // IQVScalarPropertyAccess
    bool GetPropertyId(const char*, int32_t* pId) override
    {
        *pId = -1;
        return false;
    }
    bool GetPropertyName(int32_t, std::string& name) override
    {
        name.clear();
        return false;
    }
    bool GetScalarValue(int32_t, CQvVariant&) override { return false; }
    bool GetSecondScalarValue(int32_t, CQvVariant&) override { return false; }
    bool SetScalarValue(int32_t id, const CQvVariant& value) override
    {
        // Has to come before the lock below: Log takes the same mutex through Add, and calling it
        // while holding the lock would deadlock.
        Log("property " + std::to_string(id));
        ComponentLog& log = ComponentLog::Get();
        std::lock_guard<std::mutex> hold(log.lock);
        // Filed under the present name, so a component renamed later would start a new entry.
        log.properties[m_name][id] = value;
        return true;
    }
    bool ApplySecondScalarValue(int32_t) override { return false; }

    // IQVChannelClass
    void GetName(std::string& name) override { name = m_name; }
    bool SetName(const char*) override { return false; }
    uint32_t GetAssignedInstrument() override { return m_instrument; }
    // Accepts any number and records it, so the log shows which instrument the front end chose for
    // which channel.
    bool SetAssignedInstrument(uint32_t instrument) override
    {
        m_instrument = instrument;
        Log("instrument " + std::to_string(instrument));
        return true;
    }
    // The largest 32-bit value, so a caller that compares with it finds room for any instrument.
    uint32_t GetInstrumentCapacity() override { return 0xFFFFFFFFu; }

    void Log(const std::string& what) { ComponentLog::Get().Add(m_name + " " + what); }

protected:
    // These five record the notification and report 0 through Note, so that its order among the
    // other steps can be checked.
    int32_t OnPrepareStartRemote() override { return Note("PrepareStartRemote"); }
    int32_t OnBeginStartRemote() override { return Note("BeginStartRemote"); }
    int32_t OnStartRemote() override { return Note("StartRemote"); }
    int32_t OnStopRemote() override { return Note("StopRemote"); }
    int32_t OnFinishStopRemote() override { return Note("FinishStopRemote"); }

private:
    int32_t Note(const char* what)
    {
        Log(what);
        return 0;
    }

    std::string m_name;
    Kind m_kind;
    QvUuid m_guid{};
    // Stays at the largest value until SetAssignedInstrument is called, which keeps an unassigned
    // channel apart from instrument 0.
    uint32_t m_instrument = 0xFFFFFFFFu;
    // Holds a pointer back to this component, so the component has to stay at one address for its
    // whole life.
    NamedChannel m_channel;
    RecordingAdministration m_admin;
};

inline bool RecordingAdministration::RegisterExternalChannel(IQVScpiChannel* pChannel)
{
    // The cast is not checked: the channel must be a NamedChannel, which holds for one obtained
    // from a fake's GetInterface. The event is filed under the channel's owner and not the device
    // manager, as in "HiSlip.Inst10 registered".
    ComponentLog::Get().Add(static_cast<NamedChannel*>(pChannel)->Owner()->Name() + " registered");
    return true;
}

inline void RecordingAdministration::UnregisterExternalChannel(IQVScpiChannel* pChannel)
{
    // Reads the owner's name, so a channel has to be unregistered before its component is deleted.
    ComponentLog::Get().Add(static_cast<NamedChannel*>(pChannel)->Owner()->Name() + " unregistered");
}

inline IQVInterfaceBase* AsBase(FakeComponent* p)
{
    return static_cast<IQVComponentManagement*>(p);
}

// The factories return a raw pointer to a new object, which the receiver ends with
// ObjectFactoryDelete. This name is also the key under which the tests look up the device
// manager's properties.
inline IQVInterfaceBase* CreateFakeDeviceManager()
{
    return AsBase(new FakeComponent("ScpiDeviceManager", FakeComponent::Kind::DeviceManager));
}
inline IQVInterfaceBase* CreateFakeHiSlip()
{
    // Just the stem of the name; the tests expect the front end to extend it to "HiSlip.Inst10"
    // and the like.
    return AsBase(new FakeComponent("HiSlip", FakeComponent::Kind::Channel));
}
inline IQVInterfaceBase* CreateFakeTcpSockets()
{
    return AsBase(new FakeComponent("TcpSockets", FakeComponent::Kind::Channel));
}
inline IQVInterfaceBase* CreateFakeKernel1174()
{
    // A kernel offers component management and property access, but no channel, administration or
    // event control interface.
    return AsBase(new FakeComponent("Kernel1174", FakeComponent::Kind::Kernel));
}
inline IQVInterfaceBase* CreateFakeKernel4882()
{
    return AsBase(new FakeComponent("Kernel4882", FakeComponent::Kind::Kernel));
}

}  // namespace QvProgramTest
