#pragma once
// Interfaces of the per-connection SCPI manager: its input and output buffers,
// error, device, channel and parser management, FORMat settings, traces,
// macros, the channel's service provider and the status registers. Slots that
// no caller outside the manager relies on are left to the manager to declare.

#include <cstdint>

#include "QvInterfaceBase.h"
#include "QvStringEx.h"

namespace QvOrvane {

class CQvEvent;
class IQVScpiChannel;
class IQVScpiStatusRegister;
class IQVScpiStatusRegisterExtended;

class IQVScpiInputBuffer : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiInputBuffer;

    // slot 1: waits until bytes at the offset are held or the message ended;
    // 0 with up to maxCount bytes, or count 0 with the end flag set; -10112,
    // -10111 or -10110 when a channel event breaks the wait.
    virtual int32_t Read(uint64_t offset, uint64_t maxCount, const char** ppData, uint64_t* pCount,
                         uint8_t* pEndOfMessage) = 0;
    // slot 2: drops that many bytes from the front; with the flag set and
    // nothing left, also the end-of-message mark.
    virtual void Discard(uint64_t count, uint8_t bMessageEnded) = 0;
    // slot 3
    virtual void ClearEndOfMessage() = 0;
    // slot 4
    virtual uint64_t GetCapacity() = 0;
    // slot 5
    virtual uint64_t GetBytesAvailable() = 0;
    // slot 8: Read with a bounded wait; count 0 when nothing came in time.
    virtual int32_t WaitingRead(uint64_t offset, uint64_t count, uint32_t waitMs, const char** ppData,
                                uint64_t* pCount) = 0;
    // slot 9: stores and commits the compound-header path (length + 1, text).
    virtual void StoreHeaderPath(uint64_t lengthPlusOne, const char* pText) = 0;
    // slot 10: the working compound-header path.
    virtual void GetHeaderPath(uint64_t* pLengthPlusOne, const char** ppText) = 0;

protected:
    ~IQVScpiInputBuffer() = default;
};

class IQVScpiOutputBuffer : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiOutputBuffer;

    // slot 0: the last part of the pending response; -10111 without channel.
    virtual int32_t Write(uint64_t count, const char* pBytes, uint64_t* pWritten) = 0;
    // slot 1: a part of the pending response with more to follow.
    virtual int32_t WriteText(uint64_t count, const char* pBytes, uint64_t* pWritten) = 0;
    // slot 4
    virtual void Flush() = 0;

protected:
    ~IQVScpiOutputBuffer() = default;
};

class IQVScpiErrorManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiErrorManagement;

    // slot 0: queues the error with its detail text and notifies observers.
    virtual void AddError(int16_t code, const char* pDetail) = 0;
    // slot 10: the lock-wait flag.
    virtual bool GetLockFlag() = 0;
    // slot 11
    virtual void SetLockFlag(bool bLockFlag) = 0;

protected:
    ~IQVScpiErrorManagement() = default;
};

class IQVScpiDeviceManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiDeviceManagement;

    // slot 7: set on device clear and abort.
    virtual CQvEvent* GetAbortEvent() = 0;
    // slot 8
    virtual CQvEvent* GetStopEvent() = 0;
    // slot 9
    virtual uint32_t GetRemotePath() = 0;
    // slot 10
    virtual void SetRemotePath(uint32_t remotePath) = 0;
    // slot 11: the sub-instrument the connection addresses.
    virtual uint32_t GetSubInstrument() = 0;
    // slot 12
    virtual void SetSubInstrument(uint32_t subInstrument) = 0;
    // slot 13: instrument-lock wait in milliseconds.
    virtual uint32_t GetLockTimeout() = 0;

protected:
    ~IQVScpiDeviceManagement() = default;
};

class IQVScpiChannelManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiChannelManagement;

    // slot 1: the channel serving as lock source, as a counted reference.
    virtual bool GetLockSource(IQVScpiChannel** ppChannel) = 0;

protected:
    ~IQVScpiChannelManagement() = default;
};

class IQVScpiChannelManagementInternal : public IQVScpiChannelManagement {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiChannelManagementInternal;

    // slot 4: drops the channel and its reference; the last one out queues
    // the connection-closed event.
    virtual void RemoveConnection(IQVScpiChannel* pChannel) = 0;

protected:
    ~IQVScpiChannelManagementInternal() = default;
};

class IQVScpiParserManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiParserManagement;

    // slot 11: the parser-table source and header texts of a set.
    virtual bool ExportParserTableSource(const char* pSetName, QvUtilityLib::CQvStringEx<64>* pSource,
                                         QvUtilityLib::CQvStringEx<64>* pHeader) = 0;

protected:
    ~IQVScpiParserManagement() = default;
};

class IQVScpiParserManagementInternal : public IQVScpiParserManagement {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiParserManagementInternal;

protected:
    ~IQVScpiParserManagementInternal() = default;
};

class IQVScpiSubsystemFormat : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiSubsystemFormat;

    // slot 13: a register value in the current register format.
    virtual int32_t WriteRegisterValue(uint32_t value) = 0;
    // slot 16: a double in the current data format.
    virtual int32_t WriteDouble(double value) = 0;
    // slot 20
    virtual int32_t WriteSeparator() = 0;
    // slot 21: the binary value layout of the current data format.
    virtual int32_t GetBinaryLayout(uint32_t* pValueSize, uint32_t* pSecondSize, bool* pBinary,
                                    bool* pSwap, uint16_t* pVarType) = 0;

protected:
    ~IQVScpiSubsystemFormat() = default;
};

class IQVScpiTraceManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiTraceManagement;

protected:
    ~IQVScpiTraceManagement() = default;
};

// Macros of the common commands.
class IQVScpiCommonCommands : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiCommonCommands;

protected:
    ~IQVScpiCommonCommands() = default;
};

// What a channel asks of its SCPI manager; no id. The channel passes itself
// first; every operation returns at once (the input thread does the work).
class IQVScpiChannelServiceProvider : public virtual IQVInterfaceBase {
public:
    // slot 0: input is waiting
    virtual void PostInput(IQVScpiChannel* pChannel) = 0;
    // slot 1
    virtual void PostGoToLocal(IQVScpiChannel* pChannel) = 0;
    // slot 2
    virtual void PostGoToRemote(IQVScpiChannel* pChannel) = 0;
    // slot 3
    virtual void PostDeviceClear(IQVScpiChannel* pChannel) = 0;
    // slot 4
    virtual void PostTrigger(IQVScpiChannel* pChannel) = 0;
    // slot 5: sets all eight condition bits of "STB"
    virtual void SetStatusByte(IQVScpiChannel* pChannel, uint8_t value) = 0;
    // slot 6: the input thread calls the channel's ReleaseLocks
    virtual void PostCallback(IQVScpiChannel* pChannel) = 0;
    // slot 7: code taken as a 16-bit signed SCPI error number
    virtual void PostError(IQVScpiChannel* pChannel, int32_t code, const char* pText) = 0;

protected:
    ~IQVScpiChannelServiceProvider() = default;
};

class IQVScpiStatusManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiStatusManagement;

    // slot 0
    virtual void ClearStatus() = 0;
    // slot 1
    virtual void Preset() = 0;
    // slot 2
    virtual uint8_t GetStatusByte() = 0;
    // slots 3, 4: service request enable
    virtual uint8_t GetServiceRequestEnable() = 0;
    virtual void SetServiceRequestEnable(uint8_t value) = 0;
    // slots 5, 6: parallel poll enable
    virtual uint16_t GetParallelPollEnable() = 0;
    virtual void SetParallelPollEnable(uint16_t value) = 0;
    // slot 7
    virtual bool GetIST() = 0;
    // slot 8
    virtual uint8_t ReadESR() = 0;
    // slots 9, 10: event status enable
    virtual uint8_t GetEventStatusEnable() = 0;
    virtual void SetEventStatusEnable(uint8_t value) = 0;
    // slot 11: by register name
    virtual IQVScpiStatusRegister* GetRegisterInterface(const char* pName) = 0;
    // slot 12
    virtual IQVScpiStatusRegisterExtended* GetExtendedRegisterInterface(const char* pName) = 0;
    // slot 13
    virtual void SetConditionBit(const char* pRegister, uint32_t bit, bool bSet) = 0;
    // slot 14
    virtual void ModifyCondition(const char* pRegister, uint32_t mask, uint32_t value) = 0;
    // slot 15
    virtual void PulseCondition(const char* pRegister, uint32_t mask) = 0;
    // slot 16
    virtual void SetParentUpdate(bool bUpdate) = 0;
    // slots 17 to 19: pending operations
    virtual void AddPendingOperation() = 0;
    virtual void RemovePendingOperation() = 0;
    virtual uint32_t GetPendingOperations() = 0;
    // slot 20
    virtual int32_t WaitForOperationComplete(uint32_t timeoutMs) = 0;
    // slot 21
    virtual void SetOperationComplete() = 0;
    // slot 22
    virtual bool QueryOperationComplete() = 0;
    // slot 23
    virtual uint32_t GetState() = 0;
    // slot 24: answers false
    virtual bool Query24() = 0;
    // slot 25
    virtual int32_t WaitForServiceRequest(uint32_t timeoutMs) = 0;

protected:
    ~IQVScpiStatusManagement() = default;
};

// One status register of a manager; no base, no id. Its slots (condition,
// enable, event, transitions, preset, parent link) belong to the manager.
class IQVScpiStatusRegister {
protected:
    ~IQVScpiStatusRegister() = default;
};

// A status register with per-instrument aspects and details; no base, no id.
class IQVScpiStatusRegisterExtended {
protected:
    ~IQVScpiStatusRegisterExtended() = default;
};

}  // namespace QvOrvane
