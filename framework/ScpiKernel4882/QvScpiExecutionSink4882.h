#pragma once
// CScpiExecutionSink4882: the execution sink of the IEEE 488.2 kernel's
// command tree. The standard parser of every SCPI manager calls Execute with
// a command number of the tree; the sink wraps the call into a command
// execution data, runs handler [number] (one per command number, bound to a
// template with its extra arguments) and completes the execution. It answers
// the reset, preset and identification hooks itself and hides the extended
// reset/preset forms from the help listings while they are switched off.
//
// It also keeps the *IDN? identification: a template whose placeholders
// ("@DeviceName", a serial number "0", a version "0" or "@Registry") are
// filled from the embedding shell, or a response text answered verbatim.
//
// Threading: Execute runs on the input threads of many managers at once. The
// handler table and the tree are read-only; the identification text and its
// template flag are guarded by m_IdentificationLock; the answer once no
// placeholder is left in it is kept aside (m_pIdnAnswer, read with no lock;
// stored and cleared under the lock), so *IDN? takes no lock; the extended switch is
// an atomic written by the kernel's property; the multichannel functionality
// pointer is set by Connect and cleared by Disconnect, outside remote operation.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Remote/QvScpiCommandTemplates.h"
#include "QvCritSection.h"
#include "QvObjectData.h"
#include "QvScpiKernel4882Tree.h"
#include "QvScpiParserInterfaces.h"

namespace QvOrvane {

class IQVScpiMultichannelFunctionality;

class CScpiExecutionSink4882 : public IQVScpiExecutionSink, public CObjectDataReference, public CScpiCommandTemplates {
public:
    // Command numbers 0..kCommandCount-1 have a handler.
    static constexpr uint32_t kCommandCount = Command4882_Count;
    static constexpr const char* kDefaultIdentification = "Ostrand,@DeviceName,0,0";

    CScpiExecutionSink4882();
    ~CScpiExecutionSink4882() override;

    // IQVScpiExecutionSink
    int32_t Execute(IQVScpiParser* pContext, uint32_t remotePath, uint32_t subInstrument, uint32_t command,
                    uint8_t bQuery, const uint32_t (&suffixes)[QvScpiSuffixCount], uint64_t parameterCount,
                    const SScpiParameter* pParameters, const char* pUnitText, IQVScpiOutputBuffer* pReply) override;

    // The kernel's Connect / Disconnect steps: find / forget -920 at the
    // root; a missing device manager is fatal.
    void ConnectSink();
    void DisconnectSink();
    IQVScpiMultichannelFunctionality* GetMultichannelFunctionality() const
    {
        return m_pIQVScpiMultichannelFunctionality;
    }

    // The extended reset/preset switch ("UseExtendedResetPresetCommands").
    bool GetExtendedResetPreset() const { return m_bExtendedResetPreset.load() != 0; }
    uint8_t* GetExtendedResetPresetField() { return &m_bExtendedResetPresetValue; }

    // A template needs exactly three commas in a non-empty text (else a
    // non-fatal report "Invalid IDN template (...)" and false, nothing changes).
    bool SetDeviceIdentification(const char* pText, bool bTemplate);
    // Fills the placeholders of the stored text from the embedding shell.
    bool UpdateIdnIdentification();
    // GetIdnResponse: the expansion whatever the template flag, then the text.
    std::string ExpandIdentification();

    // CScpiCommandTemplates hooks.
    int32_t ResetCommand(CCommandExecutionData& data) override;
    int32_t IdentificationQuery(CCommandExecutionData& data) override;
    int32_t SystemPreset(CCommandExecutionData& data) override;
    int32_t SystemPresetAll(CCommandExecutionData& data) override;
    int32_t SystemPresetBase(CCommandExecutionData& data) override;
    int32_t SystemReset(CCommandExecutionData& data) override;
    int32_t SystemResetAll(CCommandExecutionData& data) override;
    int32_t SystemResetBase(CCommandExecutionData& data) override;
    int32_t HelpHeaders(CCommandExecutionData& data) override;
    int32_t HelpSyntaxAll(CCommandExecutionData& data) override;
    int32_t HelpSyntax(CCommandExecutionData& data) override;

protected:
    // Reads the property field into the switch; the kernel calls it after a change.
    void SyncExtendedResetPreset() { m_bExtendedResetPreset.store(m_bExtendedResetPresetValue); }

private:
    using Handler = int32_t (*)(CScpiExecutionSink4882&, CCommandExecutionData&);
    static const std::array<Handler, kCommandCount> s_aHandlers;

    int32_t Preset(CCommandExecutionData& data);
    bool UpdateIdnIdentificationLocked() QV_REQUIRES(m_IdentificationLock);

    CCritSection m_IdentificationLock;
    std::string m_sIdentification QV_GUARDED_BY(m_IdentificationLock);
    bool m_bIdentificationIsTemplate QV_GUARDED_BY(m_IdentificationLock);
    // The *IDN? answer once it is final; null until then and after each new text.
    std::atomic<std::shared_ptr<const std::string>> m_pIdnAnswer;
    IQVScpiMultichannelFunctionality* m_pIQVScpiMultichannelFunctionality;
    uint8_t m_bExtendedResetPresetValue;  // the property's storage
    std::atomic<uint8_t> m_bExtendedResetPreset;
};

}  // namespace QvOrvane
