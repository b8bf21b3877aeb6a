#pragma once
// CQVScpiKernel4882: the framework component "ScpiKernel4882" that gives
// every SCPI manager the IEEE 488.2 common commands and the framework's
// SYSTem, STATus and DIAGnostic commands. Connect registers its command tree
// with its execution sink at the device manager (under the object name, for
// the standard parser); Disconnect withdraws it. IQVScpiKernel4882 (-915) is
// registered at the root from InitializeOperation to ReleaseOperation.
//
// Properties: "Device Identification" (4), the *IDN? template; and
// "UseExtendedResetPresetCommands" (5), which switches SYSTem:RESet[:ALL|:BASE]
// and SYSTem:PRESet:ALL|:BASE on.
//
// Lifecycle: created by CreateScpiKernel4882 after the device manager, driven
// through the component lifecycle, destroyed by ObjectFactoryDelete.
//
// Threading: the lifecycle and property calls come from the host's thread;
// IQVScpiKernel4882 from any thread (the identification is locked in the
// sink); Execute from the managers' input threads (see the sink).

#include <cstdint>

#include "QvBScalarPropertyAccess.h"
#include "QvComponentShell.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiExecutionSink4882.h"

namespace QvOrvane {

using CScpiKernel4882Shell = CComponentShellBase<CEComponentManagement, &sCoClassData_ScpiKernel4882>;

class CQVScpiKernel4882 : public CScpiKernel4882Shell,
                          public CScpiExecutionSink4882,
                          public CBScalarPropertyAccess,
                          public IQVScpiKernel4882 {
public:
    enum EPropertyId : int32_t {
        PropertyId_DeviceIdentification = 4,
        PropertyId_UseExtendedResetPresetCommands = 5,
    };

    CQVScpiKernel4882();
    ~CQVScpiKernel4882() override;

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override { delete this; }

    // IQVScpiKernel4882
    bool SetIdnTemplate(const char* pTemplate) override;
    bool GetIdnTemplate(Text& text) override;
    bool SetIdnResponse(const char* pResponse) override;
    bool GetIdnResponse(Text& text) override;
    int32_t ExecuteRst(uint32_t remotePath) override;

protected:
    void OnInitializeOperation() override;
    void OnReleaseOperation() override;
    void OnConnect() override;
    void OnDisconnect() override;
    bool ScalarPropValueChanged(int32_t id, const CQvVariant& oldValue) override;

private:
    void FillProperties();

    QvUtilityLib::CQvStringEx<64> m_szDeviceIdentification;
};

// The factory function registered under CLSID_ScpiKernel4882.
IQVInterfaceBase* CreateScpiKernel4882();

}  // namespace QvOrvane
