/*
 * Records what the framework does to a component and to its linkage, so that tests can compare the
 * calls and their order. Each hook of the component writes its name and the current initialization
 * state into two parallel lists, and some hooks then pass on to the base class. The linkage keeps
 * GUIDs as text, refuses one it already holds, and stores the arguments of operation calls while
 * answering with a result the test sets beforehand. Nothing is locked, so calls must not overlap
 * between threads.
 */
#pragma once
// A component for the tests: it logs its hooks, and a linkage that keeps
// ObjectGuids unique the way a real one would.

#include <set>
#include <string>
#include <vector>

#include "QvComponentShell.h"
#include "QvLinkage.h"

namespace QvComponentTest {

inline const QvOrvane::QvUuid kTestClassGuid = {
    0xA1B2C3D4, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}};
// The class data below states the length of this list by hand, so its 2 must change along with the
// number of entries.
inline const int32_t kTestClassTypes[] = {7, 9};
inline const int32_t kOne[] = {0};
// The braces pair a count with the array it belongs to. The variable is inline, so all source
// files share one object, and its address, used as a template argument below, names the same
// component type everywhere.
inline QvOrvane::CCoClassData sCoClassData_Test = {
    &kTestClassGuid, "TestComponent", "Test.bmp", {1, kOne}, {2, kTestClassTypes},
    {1, kOne},       {1, kOne},       {1, kOne},  0,         1};

class CTestComponent : public QvOrvane::CEComponentManagement {
public:
    std::vector<std::string> hooks;
    // State seen by the hooks when they run.
    std::vector<int32_t> states;

protected:
    // Reads the state through m_pObjectData, so it may run only while the object data exists.
    void Log(const char* hook)
    {
        hooks.emplace_back(hook);
        states.push_back(m_pObjectData->m_eInitializationState);
    }
    // The entry is made before the base class does its work, so the log shows the state on entry
    // and keeps this hook ahead of anything the base call triggers.
    void OnPutReferences(QvOrvane::IQVInterfaceBase* pOwner, QvOrvane::IQVLinkage* pLinkage, uint32_t linkageKind,
                         uint32_t objectKind) override
    {
        Log("PutReferences");
        CEComponentManagement::OnPutReferences(pOwner, pLinkage, linkageKind, objectKind);
    }
    // Only logs. The base version is not called here, in contrast to the two operation hooks
    // below.
    void OnReleaseReferences() override { Log("ReleaseReferences"); }
    void OnInitializeOperation() override
    {
        Log("InitializeOperation");
        CEComponentManagement::OnInitializeOperation();
    }
    void OnReleaseOperation() override
    {
        Log("ReleaseOperation");
        CEComponentManagement::OnReleaseOperation();
    }
    void OnConnect() override { Log("Connect"); }
    void OnDisconnect() override { Log("Disconnect"); }
    void OnFinishConstruct() override { Log("FinishConstruct"); }
    void OnConstructed() override { Log("Constructed"); }
    void OnStartDestruct() override { Log("StartDestruct"); }
    void OnDestructStarted() override { Log("DestructStarted"); }
};

using CQVTestComponent = QvOrvane::CComponentShellBase<CTestComponent, &sCoClassData_Test>;

class CTestLinkage : public QvOrvane::IQVLinkage {
public:
    // Text forms of the GUIDs in the order they were accepted, without duplicates.
    std::vector<std::string> held;
    int registerCalls = 0;
    // The arguments of each CallOperation or CallRootOperation, and their answer.
    std::vector<std::vector<void*>> calls;
    int32_t callResult = 0;

    void Reserved0() override {}
    // Counts the attempt before the search, so refused ones are included: the same GUID twice
    // gives registerCalls 2, one held entry, and false the second time.
    bool RegisterObjectGuid(const QvOrvane::QvUuid& guid, uint32_t) override
    {
        ++registerCalls;
        const std::string key = QvOrvane::UuidToString(guid).c_str();
        for (const std::string& h : held) {
            if (h == key) {
                return false;
            }
        }
        held.push_back(key);
        return true;
    }
    // Returns right after the erase, because the iterator is no longer valid then. One match is
    // enough, as the list has no duplicates, and an unknown GUID is ignored.
    void UnregisterObjectGuid(const QvOrvane::QvUuid& guid) override
    {
        const std::string key = QvOrvane::UuidToString(guid).c_str();
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (*it == key) {
                held.erase(it);
                return;
            }
        }
    }
    int32_t CallOperation(void* pArgument) override
    {
        // One stored pointer marks this call; CallRootOperation stores four, so the length of an
        // entry tells the two apart in the common list.
        calls.push_back({pArgument});
        return callResult;
    }
    void Reserved4() override {}
    int32_t CallRootOperation(void* pFirst, void* pSecond, void* pThird, void* pFourth) override
    {
        calls.push_back({pFirst, pSecond, pThird, pFourth});
        return callResult;
    }
    void Reserved6() override {}
    void Reserved7() override {}
    void Notify(uint32_t, uint32_t, QvOrvane::CObjectData*) override {}
    // Agrees to each query without looking at it, so the linkage does not hold up a component.
    bool Query(uint32_t, QvOrvane::CObjectData*, void*) override { return true; }
};

}  // namespace QvComponentTest
