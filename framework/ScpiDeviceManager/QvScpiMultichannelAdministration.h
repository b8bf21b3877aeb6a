#pragma once
// CScpiMultichannelAdministration: the device manager's IQVScpiMultichannel-
// Administration (-918). Most operations forward to the device manager's
// members (connections list and channel layer, observer list, parser and
// command-set lists); of its own it keeps the error texts registered at run
// time and the remote-operation state, and while remote operation runs it has
// a handler in the system-error list that stops remote operation after a
// fatal framework error on the pool thread "YKT_SCPI_StopRemote".
//
// Threading: safe from any thread. m_AdminLock serialises start and stop of
// remote operation and comes before the manager-list lock and the channel
// layer's lock. m_ErrorTextLock (a leaf) guards m_ErrorTexts, which every
// SCPI manager's input thread reads. The remote-operation event is read
// without a lock.

#include <cstdint>
#include <map>
#include <string>

#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvObjectData.h"
#include "QvScpiDeviceManagerInterfaces.h"

namespace QvOrvane {

class CQVScpiDeviceManager;

class CScpiMultichannelAdministration : public IQVScpiMultichannelAdministration, public CObjectDataReference {
public:
    CScpiMultichannelAdministration();
    ~CScpiMultichannelAdministration() override;
    CScpiMultichannelAdministration(const CScpiMultichannelAdministration&) = delete;
    CScpiMultichannelAdministration& operator=(const CScpiMultichannelAdministration&) = delete;

    bool Connect(IQVScpiChannel* pChannel, SConnectionInfo& info) override;
    void Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info) override;
    void RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver) override;
    void UnregisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver) override;
    bool RegisterParser(IQVScpiParser* pParser, const char* csName, int32_t ParserType, bool bActive) override;
    void UnregisterParser(const char* csName) override;
    bool RegisterCmdSet(IQVScpiExecutionSink* pSink, uint64_t uParserTreeSize, const void* pParserTree,
                        const char* csName, int32_t ParserType, bool bActive, bool bScpiParser, bool bHpParser,
                        const char* pDefaultHeader) override;
    void UnregisterCmdSet(const char* csName) override;
    void RegisterErrorText(int16_t code, int16_t queueCode, const char* csErrorText) override;
    void UnregisterErrorText(int16_t code) override;
    std::string GetErrorText(int16_t code) override;
    void StartRemoteOperation() override;
    void StopRemoteOperation() override;
    // Waits, at most timeoutMs, until no stop started by a fatal error still runs.
    static bool WaitForSystemErrorStops(uint32_t timeoutMs);
    bool RegisterExternalChannel(IQVScpiChannel* pChannel) override;
    void UnregisterExternalChannel(IQVScpiChannel* pChannel) override;
    bool FindExternalChannel(const char* csName, CInterfacePtr<IQVScpiChannel>& channel) override;
    bool FindParser(const char* csName, IQVScpiParser** ppParser) override;
    bool FindCmdSetExecutionSink(const char* csName, IQVScpiExecutionSink** ppSink) override;
    void GetExternalChannels(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) override;
    bool HasConnections() override;
    uint64_t GetConnectionCount() override;
    int32_t GetVirtualInstrumentBoundary() override;
    void GetChildInstanceSettings(SProcessRole& settings) override;
    bool SetChildInstanceSettings(const SProcessRole& settings) override;

    bool IsRemoteOperationStarted();
    // Registered texts first, then the standard table; false when neither has the code.
    bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text);

private:
    struct SErrorText {
        int16_t m_iQueueCode;
        std::string m_sText;
    };

    CQVScpiDeviceManager& DeviceManager();

    CCritSection m_AdminLock;
    CQvEvent m_RemoteOperation{true, false};  // manual reset; set while remote operation runs
    CCritSection m_ErrorTextLock;
    std::map<int16_t, SErrorText> m_ErrorTexts QV_GUARDED_BY(m_ErrorTextLock);
};

}  // namespace QvOrvane
