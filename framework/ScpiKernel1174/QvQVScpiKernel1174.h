#pragma once
// CQVScpiKernel1174: the framework component "ScpiKernel1174" that brings the
// IEEE 1174 control commands into every SCPI manager. Connect registers its
// own CParser1174 at the device manager as the permanent parser
// "ScpiKernel1174" (type 0); the device manager gives that parser to the
// first SCPI manager and asks the multichannel parser (-921) for a clone for
// every further one. Disconnect unregisters it.
//
// The component answers -10, -109, -921, -925 (its own parser) and -908 (the
// listings). It is not reference counted; the factory deletion destroys it.
// Clones answer -10 and -925 and are destroyed by ReleaseParserClone.
//
// Threading: the lifecycle hooks run on the lifecycle thread; clones are made
// and released under the device manager's manager-list lock; each parser
// instance runs on its manager's input thread.

#include <cstdint>

#include "QvCommands1174.h"
#include "QvComponentShell.h"
#include "QvParser1174.h"
#include "QvScpiDeviceManagerInterfaces.h"

namespace QvOrvane {

// Makes and destroys the parser clones for the further SCPI managers.
class CScpiMultichannelParser1174 : public IQVScpiMultichannelParser, public CObjectDataReference {
public:
    // A clone: a parser of its own that carries a copy of the kernel's
    // identity (name and ObjectGuid).
    class CParser1174Clone : public CParser1174 {
    public:
        explicit CParser1174Clone(const CObjectData* pKernelData);
        ~CParser1174Clone() override;
        void ObjectFactoryDelete() override { delete this; }

    private:
        CObjectData m_CloneData;
    };

    explicit CScpiMultichannelParser1174(IQVInterfaceBase* pOwner) : m_pOwner(pOwner) {}
    ~CScpiMultichannelParser1174() override = default;

    // IQVScpiMultichannelParser: a new clone bound to the remote path.
    IQVScpiParser* CreateParserClone(uint32_t remotePath) override;
    // Null is ignored.
    void ReleaseParserClone(IQVScpiParser* pClone) override;

    // IQVInterfaceBase: forwarded to the owner.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override { return m_pOwner != nullptr ? m_pOwner->GetInterface(id) : nullptr; }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

private:
    IQVInterfaceBase* m_pOwner;
};

using CScpiKernel1174Shell = CComponentShellBase<CEComponentManagement, &sCoClassData_ScpiKernel1174>;

class CQVScpiKernel1174 : public CScpiKernel1174Shell {
public:
    static constexpr const char* kParserName = "ScpiKernel1174";

    CQVScpiKernel1174();
    ~CQVScpiKernel1174() override = default;

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;

    CParser1174& GetParser() { return m_Parser; }
    CCommands1174& GetCommands() { return m_Commands; }
    CScpiMultichannelParser1174& GetMultichannelParser() { return m_MultichannelParser; }

protected:
    void OnConnect() override;
    void OnDisconnect() override;

private:
    IQVInterfaceBase* Self() { return static_cast<IQVInterfaceBase*>(static_cast<CScpiKernel1174Shell*>(this)); }

    CParser1174 m_Parser;
    CCommands1174 m_Commands;
    CScpiMultichannelParser1174 m_MultichannelParser;
};

// The factory function for CLSID_ScpiKernel1174: one new kernel per call.
IQVInterfaceBase* CreateScpiKernel1174();

}  // namespace QvOrvane
