#pragma once
// CEmbeddedRemote: the framework embedded in the server program. The constructor installs
// the program's device callbacks in the embedding shell (the first callbacks of the process
// win) and registers the component factories by class GUID. Start takes the shared root,
// creates the device manager and writes its properties, creates the channels "HiSlip" and
// "TcpSockets" (named kind + ".Inst" + instrument) and the two kernels, drives every
// component through PutReferences, FinishConstruct, InitializeOperation and Connect (each
// phase over all components before the next), registers the channels at the device manager
// and starts remote operation, which runs on the pool thread "StartRemote" (Start does not
// wait for it). Stop runs all of it backwards, deletes the components, drops the root and
// ends the framework's thread pool.
//
//   QvOrvane::CEmbeddedRemote remote(&callbacks);
//   remote.Start(settings);   // fatal framework reports throw CErrorObject*
//   ...
//   remote.Stop();            // once, before the destructor
//
// Failures: creation uses the stop-on-error factory, so a missing factory throws out of
// Start; a lifecycle step in the wrong state throws from the component; property writes and
// channel (un)registration make non-fatal reports and go on.
//
// Threading: Start and Stop run on one thread (the main thread); not thread-safe. The
// components start and end their own threads.

#include <QvEmbeddedShell.h>
#include <QvInterfaceBase.h>
#include <QvUuid.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace QvOrvane {

struct CEmbeddedRemoteSettings {
    bool bHiSlipChannel = true;          // create the HiSLIP channel component
    bool bTcpSocketsChannel = true;      // create the raw-socket channel component
    bool bKernel1174 = true;             // create the IEEE 1174 kernel
    bool bKernel4882 = true;             // create the IEEE 488.2 kernel
    uint32_t uVirtualInstruments = 1;    // 0 creates no component at all
    uint32_t uMaxRemoteConnections = 1;  // 0 creates no component at all
    bool bChildProcess = false;          // runs as child process of a main application
    uint16_t usChildInstance = 0;        // child instance number
};

class CEmbeddedRemote {
public:
    // The device-manager property dispatch ids written at start.
    enum EDeviceManagerProperty : int32_t {
        DISPID_VirtualInstrumentSet = 4,
        DISPID_VirtualInstrumentBoundary = 5,
        DISPID_IsMainApplication = 8,
        DISPID_ChildInstance = 9,
        DISPID_MaxRemoteConnections = 11,
        DISPID_MutlichannelMode = 12,
    };
    // "VirtualInstrumentSet"
    static constexpr int32_t kVirtualInstrumentSetSingle = 0;
    static constexpr int32_t kVirtualInstrumentSetBoundary = 2;

    explicit CEmbeddedRemote(CEmbeddedShell::CDeviceCallbacks* pDeviceCallbacks);
    virtual ~CEmbeddedRemote();
    CEmbeddedRemote(const CEmbeddedRemote&) = delete;
    CEmbeddedRemote& operator=(const CEmbeddedRemote&) = delete;

    void Start(const CEmbeddedRemoteSettings& settings);
    void Stop();

    // What Start created (empty before Start and after Stop).
    IQVInterfaceBase* GetScpiDeviceManager() const { return m_pScpiDeviceManager; }
    const std::vector<IQVInterfaceBase*>& GetComponents() const { return m_Components; }
    const std::vector<IQVInterfaceBase*>& GetChannels() const { return m_Channels; }
    const CEmbeddedRemoteSettings& GetSettings() const { return m_Settings; }

protected:
    // Hooks; they do nothing here.
    virtual void OnComponentsCreated() {}
    virtual void OnBeforeConstruct() {}
    virtual void OnComponentsConnected() {}
    virtual void OnBeforeStartRemote() {}
    virtual void OnRemoteStopped() {}
    virtual void OnBeforeDisconnect() {}
    virtual void OnReferencesReleased() {}

private:
    void StartRoot();
    void CreateScpiDeviceManager();
    void CreateHiSlipChannel();
    void CreateTcpSocketsChannel();
    void CreateScpiKernel1174();
    void CreateScpiKernel4882();
    void CreateScpiChannel(const char* pKindName, const QvUuid& classGuid, std::vector<IQVInterfaceBase*>& channels);
    IQVInterfaceBase* CreateChannelComponent(const char* pKindName, const QvUuid& classGuid, uint32_t instrument,
                                             std::vector<IQVInterfaceBase*>& channels);
    void Register_Channel(IQVInterfaceBase* pComponent);
    void Unregister_Channel(IQVInterfaceBase* pComponent);
    void PutProperty(IQVInterfaceBase* pComponent, int32_t dispid, const char* pValue);
    void PutProperty(IQVInterfaceBase* pComponent, int32_t dispid, int32_t value);
    void PutProperty(IQVInterfaceBase* pComponent, int32_t dispid, bool value);
    void DeleteComponents();

    CEmbeddedShell::CDeviceCallbacks* m_pDeviceCallbacks;  // the host's, not owned
    std::shared_ptr<void> m_pRoot;                         // the process-wide root, while started
    CEmbeddedRemoteSettings m_Settings;                    // copied at Start
    IQVInterfaceBase* m_pScpiDeviceManager = nullptr;      // owned
    std::vector<IQVInterfaceBase*> m_HiSlipChannels;       // owned, creation order
    std::vector<IQVInterfaceBase*> m_TcpSocketsChannels;   // owned, creation order
    IQVInterfaceBase* m_pScpiKernel1174 = nullptr;         // owned
    IQVInterfaceBase* m_pScpiKernel4882 = nullptr;         // owned
    std::vector<IQVInterfaceBase*> m_Components;           // all of the above, creation order
    std::vector<IQVInterfaceBase*> m_Channels;             // the channels, creation order
};

}  // namespace QvOrvane
