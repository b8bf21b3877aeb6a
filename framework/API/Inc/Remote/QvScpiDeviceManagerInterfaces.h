#pragma once
// Interfaces of the SCPI device manager (administration of connections,
// parsers and command sets, per-instrument status, remote control, instrument
// locking, parser-language settings, traces) and of the command kernels. Slots
// that no caller outside the device manager relies on are left to it.

#include <cstdint>

#include "QvInterfaceBase.h"
#include "QvScpiChannelInterfaces.h"
#include "QvStringEx.h"

namespace QvOrvane {

class CQvEvent;
class IQVScpiChannel;
class IQVScpiExecutionSink;
class IQVScpiMultichannelEventObserver;
class IQVScpiParser;

class IQVScpiMultichannelAdministration : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiMultichannelAdministration;

    // slot 0: assigns a remote path and an SCPI manager, whose channel
    // management calls the channel's SetRemotePath before this returns; false
    // when the connection is refused.
    virtual bool Connect(IQVScpiChannel* pChannel, SConnectionInfo& info) = 0;
    // slot 1
    virtual void Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info) = 0;
    // slot 2: hands the observer a new random id.
    virtual bool RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver) = 0;
    // slot 3
    virtual void UnregisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver) = 0;
    // slot 4
    virtual bool RegisterParser(IQVScpiParser* pParser, const char* csName, uint32_t ParserType,
                                bool bActive) = 0;
    // slot 5
    virtual bool UnregisterParser(const char* csName) = 0;
    // slot 6: a nonzero parser type registers a switchable set, 0 an always
    // active one; a name already registered is reported and ignored.
    virtual bool RegisterCmdSet(IQVScpiExecutionSink* pSink, uint64_t uParserTreeSize,
                                const void* pParserTree, const char* csName, uint32_t ParserType,
                                bool bActive, bool bScpiParser, bool bHpParser,
                                const char* pExtraText) = 0;
    // slot 7
    virtual bool UnregisterCmdSet(const char* csName) = 0;
    // slot 8
    virtual bool RegisterErrorText(int32_t code, const char* pText) = 0;
    // slot 9
    virtual bool UnregisterErrorText(int32_t code) = 0;
    // slot 10
    virtual bool GetErrorText(int32_t code, QvUtilityLib::CQvStringEx<64>& text) = 0;
    // slot 11
    virtual void StartRemoteOperation() = 0;
    // slot 12
    virtual void StopRemoteOperation() = 0;
    // slot 13
    virtual bool RegisterExternalChannel(IQVScpiChannel* pChannel) = 0;
    // slot 14
    virtual bool UnregisterExternalChannel(IQVScpiChannel* pChannel) = 0;

protected:
    ~IQVScpiMultichannelAdministration() = default;
};

// Per remote path: status, error, device and channel management, the SCPI
// manager, subsystem format and trace management (slots 7 to 13), the lists of
// managers (14 to 16).
class IQVScpiMultichannelFunctionality : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiMultichannelFunctionality;

    // slot 23: the device manager's "EnableIPv6"
    virtual bool IsIPv6Enabled() = 0;

protected:
    ~IQVScpiMultichannelFunctionality() = default;
};

class IQVScpiMultichannelStatusManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiMultichannelStatusManagement;

protected:
    ~IQVScpiMultichannelStatusManagement() = default;
};

class IQVScpiRemoteControl : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiRemoteControl;

    // slot 1: adds the holder (a channel's address) to the connections that
    // assert remote enable, or removes it.
    virtual void SetRemoteHolder(uint32_t remotePath, uint64_t holderKey, bool bRemoteEnabled) = 0;
    // slot 4
    virtual void SetLLO(uint32_t remotePath, bool bLocalLockout) = 0;

protected:
    ~IQVScpiRemoteControl() = default;
};

// A lock source: a channel and a kind (255 for the parsers' checks).
struct SQvLockSource {
    IQVScpiChannel* m_pChannel;
    uint32_t m_nKind;
};

enum EQvLockResult : uint32_t {
    LockResult_Undefined = 0,
    LockResult_Granted = 1,
    LockResult_Refused = 2,
    LockResult_Timeout = 3,
    LockResult_Aborted = 4,
    LockResult_Disconnected = 5,
};

class IQVScpiInstrumentLocking : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiInstrumentLocking;

    // slot 5: an event set when another source's lock is released, or null
    // when the instrument is free for this source.
    virtual void GetUnlockEvents(uint32_t instrument, const SQvLockSource& source,
                                 CQvEvent** ppUnlockEvent) = 0;

protected:
    ~IQVScpiInstrumentLocking() = default;
};

// The device manager's parser-language settings; all 0 when built.
class IQVScpiParserLanguage : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiParserLanguage;

    // slot 7: length of a block announced by the HP block token.
    virtual uint64_t GetHpBlockLength() = 0;
    // slots 10, 12: a numeric suffix taken from the settings, and its value.
    virtual bool GetUseDefaultSuffix() = 0;
    virtual uint32_t GetDefaultSuffix() = 0;
    // slot 14: "#A" block lengths come high byte first.
    virtual bool GetBlockLengthHighFirst() = 0;
    // slots 18, 20: a parameter list may continue in the next input block.
    virtual bool GetParameterContinuation() = 0;
    virtual uint32_t GetParameterContinuationWait() = 0;
    // slot 22: an HP command may continue in the next unit.
    virtual bool GetHpCommandContinuation() = 0;
    // slot 24: extra message terminators of the HP-syntax parser.
    virtual const char* GetHpTerminators() = 0;
    // slot 28: header and parameter waits of the HP-syntax parser.
    virtual void GetHpReadWaits(uint32_t* pHeaderWait, uint32_t* pParameterWait) = 0;
    // slot 30
    virtual bool GetAgilentSyntax() = 0;
    // slot 32: white space and LF after a terminator are consumed.
    virtual bool GetConsumeTrailingWhiteSpace() = 0;
    // slot 34: block data is streamed while the command executes.
    virtual bool GetStreamBlockData() = 0;
    // slot 36: any abbreviation of a long mnemonic is accepted.
    virtual bool GetAbbreviation() = 0;
    // slot 48: true when any of the bits is set in the mode mask.
    virtual bool IsModeSet(uint32_t mask) = 0;

protected:
    ~IQVScpiParserLanguage() = default;
};

class IQVScpiTraceConfiguration : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiTraceConfiguration;

protected:
    ~IQVScpiTraceConfiguration() = default;
};

// The execution-time notice of one command.
struct SQvCommandTiming {
    uint32_t m_nReserved;
    uint32_t m_nSubInstrument;
    const char* m_pUnitText;
    double m_dElapsedMs;
};

// Notifications of traced events (slots 0 to 14) and the trace configuration
// (slot 15); no IQVInterfaceBase base.
class IQVScpiTraceNotificationSink {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiTraceNotificationSink;

    // slot 11
    virtual void CommandExecuted(uint32_t reserved, const SQvCommandTiming& timing) = 0;

protected:
    ~IQVScpiTraceNotificationSink() = default;
};

class IQVScpiKernel4882 : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiKernel4882;
    using Text = QvUtilityLib::CQvStringEx<64>;

    // slot 0
    virtual void SetIdnTemplate(const char* pTemplate) = 0;
    // slot 1
    virtual Text GetIdnTemplate() = 0;
    // slot 2
    virtual void SetIdnResponse(const char* pResponse) = 0;
    // slot 3
    virtual Text GetIdnResponse() = 0;
    // slot 4
    virtual void ResetRemotePath(uint32_t remotePath) = 0;

protected:
    ~IQVScpiKernel4882() = default;
};

class IQVScpiMultichannelParser : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiMultichannelParser;

    // slot 0
    virtual IQVScpiParser* CreateParserClone(uint32_t remotePath) = 0;
    // slot 1
    virtual void ReleaseParserClone(IQVScpiParser* pClone) = 0;

protected:
    ~IQVScpiMultichannelParser() = default;
};

}  // namespace QvOrvane
