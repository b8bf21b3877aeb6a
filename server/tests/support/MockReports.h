#pragma once
// GoogleMock fakes of the status and error management that the database reports to.

#include <gmock/gmock.h>

#include <QvScpiManagerInterfaces.h>

#include "NotCountedObject.h"

namespace TavironTest {

using namespace QvOrvane;

// The cast to Interface* comes before the conversion to void*, because a void* keeps no type and
// the caller casts it straight back to that interface. Any other id gets nullptr, so each mock
// answers for exactly one interface.
#define QV_FAKE_OBJECT_BASE(Interface)                                                 \
    QV_NOT_COUNTED_OBJECT                                                              \
    void* GetInterface(int32_t id) override                                            \
    {                                                                                  \
        return id == Interface::InterfaceId ? static_cast<Interface*>(this) : nullptr; \
    }

class MockErrorManagement : public IQVScpiErrorManagement {
public:
    QV_FAKE_OBJECT_BASE(IQVScpiErrorManagement)
    MOCK_METHOD(void, AddError, (int16_t code, const char* pDetail), (override));
    // Mocked apart from AddError: an action or expectation on one does not see calls to the other.
    // ReportRecorder hooks AddError only, so errors entered here do not show up in its list.
    MOCK_METHOD(void, AddErrorNoNotify, (int16_t code, const char* pDetail), (override));
    // By default neither the code nor the text is written, so a test that reads them needs an
    // action that fills both.
    MOCK_METHOD(void, GetNextError, (int16_t * pCode, Text& text), (override));
    MOCK_METHOD(void, ClearErrorQueue, (), (override));
    MOCK_METHOD(uint64_t, GetErrorCount, (), (override));
    MOCK_METHOD(int32_t, WriteErrorResponse, (bool, bool), (override));
    MOCK_METHOD(void, AddErrorEx, (int16_t, const char*, const QvUuid&, const char*), (override));
    MOCK_METHOD(void, GetNextErrorEx, (int16_t*, Text&, QvUuid&, Text&), (override));
    MOCK_METHOD(void, GetQueueSizes, (uint64_t*, uint64_t*), (override));
    MOCK_METHOD(void, SetQueueSizes, (uint64_t, uint64_t), (override));
    MOCK_METHOD(bool, IsLockWaitAllowed, (), (override));
    MOCK_METHOD(void, SetLockWaitAllowed, (bool), (override));
};

class MockStatusManagement : public IQVScpiStatusManagement {
public:
    QV_FAKE_OBJECT_BASE(IQVScpiStatusManagement)
    MOCK_METHOD(void, ClearStatus, (), (override));
    MOCK_METHOD(void, PresetStatus, (), (override));
    MOCK_METHOD(uint8_t, GetStatusByte, (), (override));
    MOCK_METHOD(uint8_t, GetServiceRequestEnable, (), (override));
    MOCK_METHOD(void, SetServiceRequestEnable, (uint8_t), (override));
    MOCK_METHOD(uint16_t, GetParallelPollEnable, (), (override));
    MOCK_METHOD(void, SetParallelPollEnable, (uint16_t), (override));
    MOCK_METHOD(bool, GetIndividualStatus, (), (override));
    MOCK_METHOD(uint8_t, ReadEventStatus, (), (override));
    MOCK_METHOD(uint8_t, GetEventStatusEnable, (), (override));
    MOCK_METHOD(void, SetEventStatusEnable, (uint8_t), (override));
    // The default answer is false with the register pointer left as the caller had it. A caller
    // must check the result before it uses the pointer.
    MOCK_METHOD(bool, GetRegisterInterface, (const char*, IQVScpiStatusRegister**), (override));
    MOCK_METHOD(bool, GetExtendedRegisterInterface, (const char*, IQVScpiStatusRegisterExtended**), (override));
    // ReportRecorder reads bit as a bit number, not a mask: bit 9 becomes 1u << 9, which is 512 in
    // the register. Its action returns true, while the mock alone returns false.
    MOCK_METHOD(bool, SetConditionBit, (const char* pRegister, uint32_t bit, bool bSet), (override));
    MOCK_METHOD(bool, ModifyCondition, (const char*, uint16_t, uint16_t), (override));
    MOCK_METHOD(bool, PulseCondition, (const char*, uint16_t), (override));
    MOCK_METHOD(bool, SetParentUpdate, (const char*, bool), (override));
    MOCK_METHOD(void, ClearPendingOperations, (), (override));
    MOCK_METHOD(void, AddPendingOperation, (uint64_t*), (override));
    MOCK_METHOD(bool, RemovePendingOperation, (uint64_t), (override));
    MOCK_METHOD(int32_t, WaitForPendingOperations, (), (override));
    MOCK_METHOD(void, OperationComplete, (), (override));
    MOCK_METHOD(int32_t, OperationCompleteQuery, (bool*), (override));
    MOCK_METHOD(void, GetPendingOperationState, (uint32_t*, uint64_t*, bool*, uint32_t*, uint32_t*), (override));
    MOCK_METHOD(bool, IsStatusQueryOverlapped, (), (override));
    MOCK_METHOD(int32_t, WaitForServiceRequest, (uint32_t), (override));
};

}  // namespace TavironTest
