#pragma once
// GoogleMock doubles of what the remote transports ask of the device manager
// (administration -918, functionality -920, remote control -928) and of an
// SCPI manager (service provider with its channel management -20904), and a
// running root at which tests register them.

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NullMultichannelFunctionality.h"
#include "QvBComponentManagement.h"
#include "QvInterfaceRegistration.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"

#include "NotCountedObject.h"

namespace QvTest {

// IQVInterfaceBase of a double that is not reference counted and answers the
// base id and the ids of its interfaces.
#define QV_TEST_INTERFACE_BASE(Answer)      \
    QV_NOT_COUNTED_OBJECT                   \
    void* GetInterface(int32_t id) override \
    {                                       \
        return Answer(id);                  \
    }

class MockRemoteControl : public QvOrvane::IQVScpiRemoteControl {
public:
    QV_TEST_INTERFACE_BASE(Answer)
    MOCK_METHOD(void, SetRemoteHolder, (uint32_t remotePath, uint64_t holderKey, bool bRemoteEnabled), (override));
    MOCK_METHOD(void, SetLLO, (uint32_t remotePath, bool bLocalLockout), (override));
    bool RequestLocal() override { return true; }
    void GoToLocal(uint32_t, bool) override {}
    void GoToRemote(uint32_t) override {}
    void GetState(bool* pRemote, bool* pLocalLockout) override
    {
        *pRemote = false;
        *pLocalLockout = false;
    }
    void SetDisplayUpdate(bool) override {}
    bool GetDisplayUpdate() override { return true; }

private:
    void* Answer(int32_t id)
    {
        return id == QvOrvane::QvIID_IQVInterfaceBase || id == InterfaceId
                   ? static_cast<QvOrvane::IQVScpiRemoteControl*>(this)
                   : nullptr;
    }
};

class MockMultichannelFunctionality : public QvTest::NullMultichannelFunctionality {
public:
    QV_TEST_INTERFACE_BASE(Answer)
    MOCK_METHOD(bool, IsIPv6Enabled, (), (override));

private:
    void* Answer(int32_t id)
    {
        return id == QvOrvane::QvIID_IQVInterfaceBase || id == InterfaceId
                   ? static_cast<QvOrvane::IQVScpiMultichannelFunctionality*>(this)
                   : nullptr;
    }
};

class MockMultichannelAdministration : public QvOrvane::IQVScpiMultichannelAdministration {
public:
    QV_TEST_INTERFACE_BASE(Answer)
    MOCK_METHOD(bool, Connect, (QvOrvane::IQVScpiChannel * pChannel, QvOrvane::SConnectionInfo& info), (override));
    MOCK_METHOD(void, Disconnect, (QvOrvane::IQVScpiChannel * pChannel, const QvOrvane::SConnectionInfo& info),
                (override));
    void RegisterMultichannelEventObserver(QvOrvane::IQVScpiMultichannelEventObserver*) override {}
    void UnregisterMultichannelEventObserver(QvOrvane::IQVScpiMultichannelEventObserver*) override {}
    bool RegisterParser(QvOrvane::IQVScpiParser*, const char*, int32_t, bool) override { return true; }
    void UnregisterParser(const char*) override {}
    bool RegisterCmdSet(QvOrvane::IQVScpiExecutionSink*, uint64_t, const void*, const char*, int32_t, bool, bool, bool,
                        const char*) override
    {
        return true;
    }
    void UnregisterCmdSet(const char*) override {}
    void RegisterErrorText(int16_t, int16_t, const char*) override {}
    void UnregisterErrorText(int16_t) override {}
    std::string GetErrorText(int16_t) override { return {}; }
    void StartRemoteOperation() override {}
    void StopRemoteOperation() override {}
    bool RegisterExternalChannel(QvOrvane::IQVScpiChannel*) override { return true; }
    void UnregisterExternalChannel(QvOrvane::IQVScpiChannel*) override {}
    bool FindExternalChannel(const char*, QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel>&) override { return false; }
    bool FindParser(const char*, QvOrvane::IQVScpiParser**) override { return false; }
    bool FindCmdSetExecutionSink(const char*, QvOrvane::IQVScpiExecutionSink**) override { return false; }
    void GetExternalChannels(std::vector<QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel>>&) override {}
    bool HasConnections() override { return false; }
    uint64_t GetConnectionCount() override { return 0; }
    int32_t GetVirtualInstrumentBoundary() override { return 1; }
    void GetChildInstanceSettings(QvOrvane::SProcessRole& role) override { role = processRole; }
    bool SetChildInstanceSettings(const QvOrvane::SProcessRole&) override { return true; }

    QvOrvane::SProcessRole processRole;  // what GetChildInstanceSettings answers

private:
    void* Answer(int32_t id)
    {
        return id == QvOrvane::QvIID_IQVInterfaceBase || id == InterfaceId
                   ? static_cast<QvOrvane::IQVScpiMultichannelAdministration*>(this)
                   : nullptr;
    }
};

// An SCPI manager as its channels see it.
class MockServiceProvider : public QvOrvane::IQVScpiChannelServiceProvider,
                            public QvOrvane::IQVScpiChannelManagementInternal {
public:
    QV_TEST_INTERFACE_BASE(Answer)
    MOCK_METHOD(void, PostInput, (QvOrvane::IQVScpiChannel*), (override));
    MOCK_METHOD(void, PostGoToLocal, (QvOrvane::IQVScpiChannel*), (override));
    MOCK_METHOD(void, PostGoToRemote, (QvOrvane::IQVScpiChannel*), (override));
    MOCK_METHOD(void, PostDeviceClear, (QvOrvane::IQVScpiChannel*), (override));
    MOCK_METHOD(void, PostTrigger, (QvOrvane::IQVScpiChannel*), (override));
    MOCK_METHOD(void, SetStatusByte, (QvOrvane::IQVScpiChannel*, uint8_t), (override));
    MOCK_METHOD(void, PostCallback, (QvOrvane::IQVScpiChannel*), (override));
    MOCK_METHOD(void, PostError, (QvOrvane::IQVScpiChannel*, int32_t, const char*), (override));
    MOCK_METHOD(void, RemoveConnection, (QvOrvane::IQVScpiChannel*), (override));
    void AddConnection(QvOrvane::IQVScpiChannel*) override {}
    bool GetCurrentConnection(std::string& name, QvOrvane::IQVScpiChannel** ppChannel) override
    {
        name.clear();
        *ppChannel = nullptr;
        return false;
    }
    void GetConnections(std::vector<QvOrvane::CInterfacePtr<QvOrvane::IQVScpiChannel>>& channels) override
    {
        channels.clear();
    }

private:
    void* Answer(int32_t id)
    {
        if (id == QvOrvane::QvIID_IQVInterfaceBase) {
            return static_cast<QvOrvane::IQVScpiChannelServiceProvider*>(this);
        }
        if (id == QvOrvane::QvIID_IQVScpiChannelManagementInternal) {
            return static_cast<QvOrvane::IQVScpiChannelManagementInternal*>(this);
        }
        return nullptr;
    }
};

// A root in operation for the lifetime of the object.
class RunningRoot {
public:
    RunningRoot()
    {
        QvOrvane::QvStartupComponent(m_pRoot);
        m_pInterfaces = QvOrvane::QvQueryInterface<QvOrvane::IQVInterfaceRegistration>(m_pRoot);
    }
    ~RunningRoot()
    {
        QvOrvane::QvShutdownComponent(m_pRoot);
        QvOrvane::DeleteCreatedObject(m_pRoot);
    }
    RunningRoot(const RunningRoot&) = delete;
    RunningRoot& operator=(const RunningRoot&) = delete;

    void Register(int32_t id, QvOrvane::IQVInterfaceBase* pInterface)
    {
        m_pInterfaces->RegisterInterface(id, pInterface);
    }
    void Unregister(int32_t id) { m_pInterfaces->UnregisterInterface(id); }

private:
    QvOrvane::IQVInterfaceBase* m_pRoot = QvOrvane::CQVRoot::CreateInstance();
    QvOrvane::IQVInterfaceRegistration* m_pInterfaces = nullptr;
};

}  // namespace QvTest
