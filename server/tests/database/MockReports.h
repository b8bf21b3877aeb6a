/*
 * Lets a test hand the database objects that satisfy the SCPI manager interfaces without a real
 * manager behind them. A macro supplies the object plumbing that both interfaces share, and
 * MOCK_METHOD covers the calls a test may want to observe or answer. A call without an action of
 * its own returns GoogleMock's default: zero, false or a null pointer.
 */
#pragma once
// GoogleMock fakes of the status and error management that the database reports to.

#include <gmock/gmock.h>

#include <QvScpiManagerInterfaces.h>

namespace TavironTest {

using namespace QvOrvane;

// Expands to the common base methods inside a mock class. The interface lookup knows only the id
// of the given interface and answers nullptr for others. Reference counting is off: AddRef and
// Release return 0 and ObjectFactoryDelete does nothing, so the lifetime stays with whoever owns
// the mock, such as a shared_ptr. Each line but the last needs its trailing backslash.
#define QV_FAKE_OBJECT_BASE(Interface)                                                  \
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }        \
    void* GetInterface(int32_t id) override                                             \
    {                                                                                   \
        return id == Interface::InterfaceId ? static_cast<Interface*>(this) : nullptr; \
    }                                                                                   \
    uint32_t AddRef() override { return 0; }                                           \
    uint32_t Release() override { return 0; }                                          \
    bool IsReferenceCounted() override { return false; }                               \
    void ObjectFactoryDelete() override {}

class MockErrorManagement : public IQVScpiErrorManagement {
public:
    // The macro argument must be the interface the class derives from, since the lookup casts this
    // to it.
    QV_FAKE_OBJECT_BASE(IQVScpiErrorManagement)
    MOCK_METHOD(void, AddError, (int16_t code, const char* pDetail), (override));
    MOCK_METHOD(bool, GetLockFlag, (), (override));
    MOCK_METHOD(void, SetLockFlag, (bool), (override));
};

class MockStatusManagement : public IQVScpiStatusManagement {
public:
    QV_FAKE_OBJECT_BASE(IQVScpiStatusManagement)
    MOCK_METHOD(void, ClearStatus, (), (override));
    MOCK_METHOD(void, Preset, (), (override));
    MOCK_METHOD(uint8_t, GetStatusByte, (), (override));
    MOCK_METHOD(uint8_t, GetServiceRequestEnable, (), (override));
    MOCK_METHOD(void, SetServiceRequestEnable, (uint8_t), (override));
    MOCK_METHOD(uint16_t, GetParallelPollEnable, (), (override));
    MOCK_METHOD(void, SetParallelPollEnable, (uint16_t), (override));
    MOCK_METHOD(bool, GetIST, (), (override));
    MOCK_METHOD(uint8_t, ReadESR, (), (override));
    MOCK_METHOD(uint8_t, GetEventStatusEnable, (), (override));
    MOCK_METHOD(void, SetEventStatusEnable, (uint8_t), (override));
    // Without an action this returns a null pointer, so a test that reaches register objects has
    // to supply them.
    MOCK_METHOD(IQVScpiStatusRegister*, GetRegisterInterface, (const char*), (override));
    MOCK_METHOD(IQVScpiStatusRegisterExtended*, GetExtendedRegisterInterface, (const char*), (override));
    // Takes the register name, the bit number and the new state, so one method covers both raising
    // and clearing.
    MOCK_METHOD(void, SetConditionBit, (const char* pRegister, uint32_t bit, bool bSet), (override));
    MOCK_METHOD(void, ModifyCondition, (const char*, uint32_t, uint32_t), (override));
    MOCK_METHOD(void, PulseCondition, (const char*, uint32_t), (override));
    MOCK_METHOD(void, SetParentUpdate, (bool), (override));
    MOCK_METHOD(void, AddPendingOperation, (), (override));
    MOCK_METHOD(void, RemovePendingOperation, (), (override));
    MOCK_METHOD(uint32_t, GetPendingOperations, (), (override));
    MOCK_METHOD(int32_t, WaitForOperationComplete, (uint32_t), (override));
    MOCK_METHOD(void, SetOperationComplete, (), (override));
    MOCK_METHOD(bool, QueryOperationComplete, (), (override));
    MOCK_METHOD(uint32_t, GetState, (), (override));
    MOCK_METHOD(bool, Query24, (), (override));
    MOCK_METHOD(int32_t, WaitForServiceRequest, (uint32_t), (override));
};

} // namespace TavironTest
