#pragma once
// CBFwManagementEventControl: the default IQVFwManagementEventControl. Each
// public event forwards its arguments unchanged to a protected hook that does
// nothing (hook 33 writes -1, the others answer 0), so that a component
// overrides only the phases it cares about. Event k reaches hook k + 33,
// except that 14 and 15 reach 48 and 47, and 22 and 23 reach 56 and 55.
//
// The part can register itself at the object registry published at the root
// under -116 (RegisterAtRoot, from the component's OnConnect) and withdraw
// again (UnregisterAtRoot, from OnDisconnect).
//
// Threading: the events run on the caller's thread and take no lock; the
// host calls the phases of one component one after the other. RegisterAtRoot
// and UnregisterAtRoot are called from the component's lifecycle steps only.

#include <cstdint>

#include "QvComponentServiceInterfaces.h"
#include "QvObjectData.h"

namespace QvOrvane {

class IQVObjectRegistration;

class CBFwManagementEventControl : public IQVFwManagementEventControl, public CObjectDataReference {
public:
    CBFwManagementEventControl() = default;
    ~CBFwManagementEventControl() override = default;

    void Event0(int32_t* pValue) override { Hook33(pValue); }
    void Event1() override { Hook34(); }
    int32_t Event2() override { return Hook35(); }
    int32_t Event3() override { return Hook36(); }
    int32_t Event4() override { return Hook37(); }
    int32_t Event5() override { return Hook38(); }
    int32_t Event6() override { return Hook39(); }
    int32_t Event7() override { return Hook40(); }
    int32_t Event8() override { return Hook41(); }
    int32_t Event9() override { return Hook42(); }
    int32_t Event10() override { return Hook43(); }
    int32_t Event11() override { return Hook44(); }
    int32_t Event12() override { return Hook45(); }
    int32_t Event13() override { return Hook46(); }
    int32_t Event14() override { return Hook48(); }
    int32_t Event15() override { return Hook47(); }
    int32_t Event16() override { return Hook49(); }
    int32_t Event17() override { return Hook50(); }
    int32_t Event18() override { return Hook51(); }
    int32_t Event19() override { return Hook52(); }
    int32_t Event20() override { return Hook53(); }
    int32_t Event21() override { return Hook54(); }
    int32_t PrepareStartRemote() override { return OnPrepareStartRemote(); }
    int32_t Event23() override { return Hook55(); }
    int32_t Event24() override { return Hook57(); }
    int32_t BeginStartRemote() override { return OnBeginStartRemote(); }
    int32_t StartRemote() override { return OnStartRemote(); }
    int32_t StopRemote() override { return OnStopRemote(); }
    int32_t Event28() override { return Hook61(); }
    int32_t FinishStopRemote() override { return OnFinishStopRemote(); }
    int32_t Event30() override { return Hook63(); }
    // The hook gets a pointer to this call's own copy of the record.
    int32_t Event31(uint32_t first, uint32_t second, SFwEventRecord record) override
    {
        return Hook64(first, second, &record);
    }
    int32_t Event32() override { return Hook65(); }

    // Registers once at the root's object registry (-116); true while a
    // registration is held. Without such a registry nothing happens.
    bool RegisterAtRoot();
    // False without a held registration; else unregisters and clears it.
    bool UnregisterAtRoot();

    // The event control of a firmware component published at the root under
    // -932; null when there is none. A published object without -326 is a
    // fatal report.
    static IQVFwManagementEventControl* GetFirmwareEventControl();

protected:
    // Writes -1.
    virtual void Hook33(int32_t* pValue);
    virtual void Hook34() {}
    virtual int32_t Hook35() { return 0; }
    virtual int32_t Hook36() { return 0; }
    virtual int32_t Hook37() { return 0; }
    virtual int32_t Hook38() { return 0; }
    virtual int32_t Hook39() { return 0; }
    virtual int32_t Hook40() { return 0; }
    virtual int32_t Hook41() { return 0; }
    virtual int32_t Hook42() { return 0; }
    virtual int32_t Hook43() { return 0; }
    virtual int32_t Hook44() { return 0; }
    virtual int32_t Hook45() { return 0; }
    virtual int32_t Hook46() { return 0; }
    virtual int32_t Hook47() { return 0; }
    virtual int32_t Hook48() { return 0; }
    virtual int32_t Hook49() { return 0; }
    virtual int32_t Hook50() { return 0; }
    virtual int32_t Hook51() { return 0; }
    virtual int32_t Hook52() { return 0; }
    virtual int32_t Hook53() { return 0; }
    virtual int32_t Hook54() { return 0; }
    virtual int32_t Hook55() { return 0; }
    virtual int32_t OnPrepareStartRemote() { return 0; }
    virtual int32_t Hook57() { return 0; }
    virtual int32_t OnBeginStartRemote() { return 0; }
    virtual int32_t OnStartRemote() { return 0; }
    virtual int32_t OnStopRemote() { return 0; }
    virtual int32_t Hook61() { return 0; }
    virtual int32_t OnFinishStopRemote() { return 0; }
    virtual int32_t Hook63() { return 0; }
    virtual int32_t Hook64(uint32_t /*first*/, uint32_t /*second*/, SFwEventRecord* /*pRecord*/) { return 0; }
    virtual int32_t Hook65() { return 0; }

private:
    IQVObjectRegistration* m_pObjectRegistration = nullptr;
};

// The extension with two events: 0 reaches hook 2 (writes 0), 1 reaches hook 3 (answers 0).
class CBFwManagementEventControlExt : public IQVFwManagementEventControlExt {
public:
    void ExtEvent0(uint64_t* pValue) override { Hook2(pValue); }
    int32_t ExtEvent1() override { return Hook3(); }

protected:
    ~CBFwManagementEventControlExt() = default;
    virtual void Hook2(uint64_t* pValue);
    virtual int32_t Hook3() { return 0; }
};

}  // namespace QvOrvane
