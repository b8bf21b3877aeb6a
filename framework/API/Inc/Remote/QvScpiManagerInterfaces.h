#pragma once
// Interfaces of the per-connection SCPI manager: its input and output buffers,
// error, device, channel and parser management, FORMat settings, traces,
// macros, the channel's service provider and the status registers. Slots that
// no caller outside the manager relies on are left to the manager to declare.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "QvInterfaceBase.h"
#include "QvInterfacePtr.h"
#include "QvStringEx.h"
#include "QvUuid.h"

namespace QvOrvane {

class CQvVariant;
class CQvEvent;
class IQVScpiChannel;
class IQVScpiParser;
class IQVScpiStatusRegister;
class IQVScpiStatusRegisterExtended;

// Results of the input buffer's reads and of the output buffer's writes are
// 0 or one of the input results of QvScpiResultCodes.h (QvScpiInput_DeviceClear,
// _Closed, _Stopping). Offsets count from the first unconsumed byte.
class IQVScpiInputBuffer : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiInputBuffer;

    // slot 0: copies up to count bytes from the offset on; waits without limit
    // until they are there or the message ended.
    virtual int32_t Read(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead) = 0;
    // slot 1: like Read, but hands out a pointer into the buffer instead of
    // copying; it stays valid until the next Discard or Insert.
    virtual int32_t GetPointer(uint64_t offset, uint64_t count, const char** ppData, uint64_t* pRead,
                               uint8_t* pEndOfMessage) = 0;
    // slot 2: drops count bytes from the front; all ones drops everything,
    // pending bytes included. With the flag set and nothing left, END is cleared.
    virtual void Discard(uint64_t count, uint8_t bClearEnd) = 0;
    // slot 3
    virtual void ClearEnd() = 0;
    // slot 4: reads may begin below this offset.
    virtual uint64_t GetMaxSize() = 0;
    // slot 5: bytes held.
    virtual uint64_t GetFillLevel() = 0;
    // slot 6: like Read, but stops behind the first line feed; the reset flag
    // is set when the result is QvScpiInput_Closed.
    virtual int32_t ReadLine(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead,
                             uint8_t* pEndOfMessage, uint8_t* pReset) = 0;
    // slot 7: puts a program message (a macro expansion) at the offset,
    // followed by ';'.
    virtual bool Insert(uint64_t offset, const char* pData, uint64_t length) = 0;
    // slot 8: Read with a bounded wait (all ones: no limit); 0 with what came in time.
    virtual int32_t ReadTimeout(uint64_t offset, uint64_t count, uint32_t timeoutMs, char* pDestination,
                                uint64_t* pRead) = 0;
    // slot 9: sets the header path and the unit-start path (length + 1, text).
    virtual void SetHeaderPath(uint64_t lengthPlusOne, const char* pText) = 0;
    // slot 10: the header path; the text stays valid until the path changes.
    virtual void GetHeaderPath(uint64_t* pLengthPlusOne, const char** ppText) = 0;

protected:
    ~IQVScpiInputBuffer() = default;
};

// Writes take (length, bytes, out bytes written); without a current channel
// they write nothing and return QvScpiInput_Closed.
class IQVScpiOutputBuffer : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiOutputBuffer;

    // slot 0: one response message unit; the next write starts a new unit.
    virtual int32_t WriteUnit(uint64_t count, const char* pBytes, uint64_t* pWritten) = 0;
    // slot 1: continues the current unit.
    virtual int32_t WriteData(uint64_t count, const char* pBytes, uint64_t* pWritten) = 0;
    // slot 2: WriteUnit straight to the channel (unbuffered) when possible.
    virtual int32_t WriteUnitDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) = 0;
    // slot 3: WriteData straight to the channel when possible.
    virtual int32_t WriteDataDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) = 0;
    // slot 4: ends the response message: sends it with the terminator.
    virtual int32_t EndMessage() = 0;
    // slot 5: sends what is collected as a non-final part.
    virtual int32_t FlushPartial() = 0;
    // slot 6: drops what is collected.
    virtual void Clear() = 0;
    // slot 7
    virtual uint64_t GetCapacity() = 0;
    // slot 8
    virtual uint64_t GetFreeSpace() = 0;
    // slot 9: at most 5 characters; false keeps the old terminator.
    virtual bool SetTerminator(const char* pTerminator) = 0;
    // slot 10: the current response goes without terminator unless a second unit follows.
    virtual void SuppressTerminator() = 0;
    // slot 11: where a caller may write directly (see SetWritePointer).
    virtual char* GetWritePointer(char** ppPointer) = 0;
    // slot 12: moves the write position to the pointer behind directly written bytes.
    virtual void SetWritePointer(char* pPointer) = 0;
    // slot 13
    virtual bool HasData() = 0;

protected:
    ~IQVScpiOutputBuffer() = default;
};

// The response message under way, as the commands that write it and the
// parsers see it: arbitrary ASCII response data carries its own end (IEEE
// 488.2), so nothing may follow it in the same response message, and a later
// query of the same program message is refused with -440 "Query
// UNTERMINATED after indefinite response". Input thread only.
class IQVScpiResponseMessage {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiResponseMessage;

    // slot 0: the unit just written is arbitrary ASCII response data; the
    // response message ends with it (a unit sent as a reply of its own ends
    // nothing).
    virtual void EndWithArbitraryAscii() = 0;
    // slot 1: the response message under way has ended so.
    virtual bool IsEndedByArbitraryAscii() = 0;

protected:
    ~IQVScpiResponseMessage() = default;
};

class IQVScpiErrorManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiErrorManagement;
    using Text = QvUtilityLib::CQvStringEx<64>;

    // slot 0: queues the error with its info text; observers may filter it
    // and learn of it.
    virtual void AddError(int16_t code, const char* pInfo) = 0;
    // slot 1: as AddError, without the observer filter and the added signal.
    virtual void AddErrorNoNotify(int16_t code, const char* pInfo) = 0;
    // slot 2: takes the oldest entry; its code and its response form
    // (code,"text;info"); 0,"No error" when the queue is empty.
    virtual void GetNextError(int16_t* pCode, Text& text) = 0;
    // slot 3
    virtual void ClearErrorQueue() = 0;
    // slot 4
    virtual uint64_t GetErrorCount() = 0;
    // slot 5: the reply of the SYSTem:ERRor queries as one response message
    // unit; the output buffer's result.
    virtual int32_t WriteErrorResponse(bool bCodesOnly, bool bAll) = 0;
    // slot 6: as AddError, with an identifier and an extra text kept in the entry.
    virtual void AddErrorEx(int16_t code, const char* pInfo, const QvUuid& identifier, const char* pExtra) = 0;
    // slot 7: takes the oldest entry; the text is the entry text, then "," and
    // the info when there is one.
    virtual void GetNextErrorEx(int16_t* pCode, Text& text, QvUuid& identifier, Text& extra) = 0;
    // slot 8
    virtual void GetQueueSizes(uint64_t* pQueueSize, uint64_t* pInfoLength) = 0;
    // slot 9: values below the minimums (5 entries, 30 bytes) are reported and raised.
    virtual void SetQueueSizes(uint64_t queueSize, uint64_t infoLength) = 0;
    // slot 10: true while the switch is on, or while no entry is -200
    // "Instrument locked".
    virtual bool IsLockWaitAllowed() = 0;
    // slot 11
    virtual void SetLockWaitAllowed(bool bAllowed) = 0;
    // slot 12: the switch of slots 10 and 11 as a word read with no call, or
    // null; a caller that finds it on leaves SetLockWaitAllowed(true) uncalled.
    virtual const std::atomic<bool>* GetLockWaitWord() { return nullptr; }

protected:
    ~IQVScpiErrorManagement() = default;
};

// What the parser does with a command that another connection's lock shuts out.
enum class ELockWaitMode : uint32_t {
    Wait = 0,    // waits for the lock to go, up to the lock time-out
    Refuse = 1,  // -200 "Instrument locked" at once
    Park = 2,    // leaves the unit unread (QvScpiParser_LockParked): the manager
                 // serves others meanwhile and runs it again later
};

// What becomes of a lock request while another client's message is part-way
// through (IQVScpiDeviceManagement::DeferLockRequest).
enum class ELockDeferral : uint32_t {
    Proceed = 0,  // no other message is part-way: the request goes on
    Parked = 1,   // the unit waits aside until none is (QvScpiParser_LockParked)
    Expired = 2,  // its wait for them passed its time-out: the lock is not granted
};

// The identity of a manager and its device-level operations.
class IQVScpiDeviceManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiDeviceManagement;

    // slot 0: true carries the trigger out at once, false posts it.
    virtual void Trigger(bool bImmediate) = 0;
    // slot 1: acknowledges the device clear; then executes it at once (true) or posts it.
    virtual void DeviceClear(bool bImmediate) = 0;
    // slot 2: the observers' answer; 0 without remote path or instrument.
    virtual int32_t Calibrate() = 0;
    // slot 3: the observers' answer; true without remote path or instrument.
    virtual bool Selftest() = 0;
    // slot 4: the device-wide options text, into text and returned.
    virtual std::string& GetOptions(std::string& text) = 0;
    // slot 5: null stores an empty text.
    virtual void SetText(const char* pText) = 0;
    // slot 6
    virtual std::string& GetText(std::string& text) = 0;
    // slot 7: set from a device clear's acknowledgement until its execution ends.
    virtual CQvEvent* GetDeviceClearEvent() = 0;
    // slot 8: the input thread's stop event.
    virtual CQvEvent* GetStopEvent() = 0;
    // slot 9
    virtual uint32_t GetRemotePath() = 0;
    // slot 10: hands a changed value to the table parsers.
    virtual void SetRemotePath(uint32_t remotePath) = 0;
    // slot 11: the sub-instrument the manager serves.
    virtual uint32_t GetInstrument() = 0;
    // slot 12
    virtual void SetInstrument(uint32_t instrument) = 0;
    // slot 13: instrument-lock wait in milliseconds; all ones waits without limit.
    virtual uint32_t GetLockTimeout() = 0;
    // slot 14
    virtual void SetLockTimeout(uint32_t timeoutMs) = 0;
    // slot 15: tells the observers of *RST.
    virtual void NotifyReset() = 0;
    // slot 16: tells the observers of a preset.
    virtual void NotifyPreset() = 0;
    // slot 17: how a locked-out command is handled on this manager's input thread.
    virtual ELockWaitMode GetLockWaitMode() { return ELockWaitMode::Wait; }
    // Lock requests (SYSTem:LOCK:REQuest?) that wait parked where the input
    // thread serves other connections too (GetLockWaitMode() not Wait); all
    // on the input thread, about the unit being executed.
    // slot 18: the event to give a queued lock request (QueueLockRequest);
    // null where requests wait on their thread.
    virtual CQvEvent* GetLockRequestEvent() { return nullptr; }
    // slot 19: the ticket of the unit's request parked before, now tried
    // again; 0 for none.
    virtual uint64_t GetLockRequestTicket() { return 0; }
    // slot 20: whether that request's time-out has passed.
    virtual bool IsLockRequestExpired() { return false; }
    // slot 21: parks the unit with its queued request until the request may
    // be granted or the time-out (CQvEvent::Infinite: none; a request parked
    // before keeps its first deadline) passes; the handler then returns
    // QvScpiParser_LockParked. False when the unit cannot wait aside.
    virtual bool ParkLockRequest(uint64_t /*ticket*/, uint32_t /*timeoutMs*/) { return false; }
    // slot 22: the unit's request was granted or withdrawn.
    virtual void EndLockRequest() {}
    // slot 23: before a lock request is tried: while another client's
    // message is part-way through, the unit waits aside, at most timeoutMs
    // (CQvEvent::Infinite: no limit), so that message runs whole under the
    // lock state it began with.
    virtual ELockDeferral DeferLockRequest(uint32_t /*timeoutMs*/) { return ELockDeferral::Proceed; }

protected:
    ~IQVScpiDeviceManagement() = default;
};

// The channels attached to a manager. Channels handed out carry a reference
// the caller releases.
class IQVScpiChannelManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiChannelManagement;

    // slot 0: the current channel and its connection name; false and an empty
    // name without one.
    virtual bool GetCurrentConnection(std::string& name, IQVScpiChannel** ppChannel) = 0;
    // slot 1: the current channel (the running turn's), or null.
    virtual void GetCurrentChannel(IQVScpiChannel** ppChannel) { *ppChannel = nullptr; }
    // slot 2: every attached channel, in attachment order.
    virtual void GetConnections(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) = 0;

protected:
    ~IQVScpiChannelManagement() = default;
};

class IQVScpiChannelManagementInternal : public IQVScpiChannelManagement {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiChannelManagementInternal;

    // slot 3: attaches a channel; a second call for it does nothing.
    virtual void AddConnection(IQVScpiChannel* pChannel) = 0;
    // slot 4: detaches it; the last one leaving posts the connection-closed event.
    virtual void RemoveConnection(IQVScpiChannel* pChannel) = 0;

protected:
    ~IQVScpiChannelManagementInternal() = default;
};

// The parsers and command sets of a manager's parser chain and the command
// listings over all of them. A measurement parser name is a switchable
// command set of the table parsers (asked first, standard parser before the
// HP parser) or an external parser of type 1. Null names count as empty.
class IQVScpiParserManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiParserManagement;
    using Text = QvUtilityLib::CQvStringEx<64>;

    // slot 0: activates the set, or puts the type-1 parser at the head of the
    // measurement-parser chain. False for an unknown name or a type-0 parser.
    virtual bool ActivateMeasParser(const char* pName) = 0;
    // slot 1: deactivates every measurement parser and switchable set, then
    // activates the named one; an empty name only deactivates (true).
    virtual bool SelectMeasParser(const char* pName) = 0;
    // slot 2: false for an unknown name or a type-0 parser.
    virtual bool DeactivateMeasParser(const char* pName) = 0;
    // slot 3: the switchable sets of both table parsers, then the active
    // measurement parsers; the count is that of the active parsers only.
    virtual void GetMeasParserNames(uint64_t* pCount, std::vector<std::string>& names) = 0;
    // slot 4: the first of GetMeasParserNames, or empty.
    virtual void GetMeasParserName(std::string& name) = 0;
    // slot 5: the named set's tree as a block reply into the output buffer;
    // "*" lists every set and external parser name as "k <name>" units; a
    // name nobody knows is answered "***ERROR***".
    virtual void WriteParserTableBlock(const char* pName) = 0;
    // slot 6: the external parsers in registration order.
    virtual void GetExternalParsers(std::vector<IQVScpiParser*>& parsers) = 0;
    // slot 7: the set names of both table parsers and the external parser names.
    virtual void GetCmdSetNames(std::set<std::string>& names) = 0;
    // slot 8
    virtual uint64_t GetExternalParserCount() = 0;
    // slot 9: the merged header listing of every source (an empty name) or
    // of the named one, one line feed after each line.
    virtual bool GetCommandHeaders(const char* pName, Text& text) = 0;
    // slot 10: the merged syntax listing, or with a header (leading ':' and
    // trailing '?' ignored) the syntax of that header; empty when unknown.
    virtual bool GetCommandSyntax(const char* pName, const char* pHeader, Text& text) = 0;
    // slot 11: the parser-table source and header texts of a set.
    virtual bool ExportParserTableSource(const char* pSetName, Text* pSource, Text* pHeader) = 0;
    // slots 12, 13: as 9 and 10 for the diagnostic commands.
    virtual bool GetDiagCommandHeaders(const char* pName, Text& text) = 0;
    virtual bool GetDiagCommandSyntax(const char* pName, const char* pHeader, Text& text) = 0;

protected:
    ~IQVScpiParserManagement() = default;
};

class IQVScpiParserManagementInternal : public IQVScpiParserManagement {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiParserManagementInternal;

    // slot 14: the standard parser's set only.
    virtual void SetCmdSetDisabled(const char* pName, bool bDisabled) = 0;
    // slot 15: true also for a name the standard parser does not hold.
    virtual bool IsCmdSetDisabled(const char* pName) = 0;

protected:
    ~IQVScpiParserManagementInternal() = default;
};

// The FORMat settings of a connection (data format with one length per
// format, byte order, register number format, a boolean option) and the
// writers of typed reply values.
struct FormatSettings {
    uint32_t m_eByteOrder;
    uint32_t m_eDataFormat;
    uint64_t m_iLength;
    uint8_t m_bBooleanOption;
    uint32_t m_eRegisterFormat;
};

class IQVScpiSubsystemFormat : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiSubsystemFormat;
    using Text = QvUtilityLib::CQvStringEx<64>;

    // slots 0, 1: 1 NORMal (least significant byte first), 2 SWAPped
    virtual uint32_t GetByteOrder() = 0;
    virtual void SetByteOrder(uint32_t order) = 0;
    // slots 2, 3: 1 ASCii to 8 PACKed; each format keeps its own length
    virtual uint32_t GetDataFormat() = 0;
    virtual void SetDataFormat(uint32_t format) = 0;
    // slots 4, 5: the length of the current data format; a refused length
    // records -222, an unknown format -200
    virtual uint64_t GetDataLength() = 0;
    virtual bool SetDataLength(uint64_t length) = 0;
    // slots 6, 7
    virtual uint8_t GetBooleanOption() = 0;
    virtual void SetBooleanOption(uint8_t value) = 0;
    // slots 8, 9: 1 ASCii, 2 BINary, 3 HEXadecimal, 4 OCTal
    virtual uint32_t GetRegisterFormat() = 0;
    virtual void SetRegisterFormat(uint32_t format) = 0;
    // slot 10: the default settings; the output state of a reply stays
    virtual int32_t Reset() = 0;
    // slots 11, 12
    virtual void GetSettings(FormatSettings& settings) = 0;
    virtual bool SetSettings(const FormatSettings& settings) = 0;
    // slot 13: a register value in the register format, as a complete unit.
    virtual int32_t WriteRegisterValue(uint32_t value) = 0;
    // slot 14: the same with at least minimumBits digits' worth; above 64 refused.
    virtual int32_t WriteRegisterValueBits(uint32_t value, uint64_t minimumBits) = 0;
    // slot 16: WriteValueAs with the current data format and its length.
    virtual int32_t WriteValue(const CQvVariant& value, uint64_t defaultDigits) = 0;
    // slot 17: one typed value in the given data format and length.
    virtual int32_t WriteValueAs(const CQvVariant& value, uint64_t defaultDigits, uint32_t format, uint64_t length) = 0;
    // slot 20: "," unless binary values are being collected or written
    // without a header of their own.
    virtual int32_t WriteSeparator() = 0;
    // slot 21: the binary element layout of the current data format and the
    // header-less count.
    virtual int32_t GetBinaryElementFormat(int64_t* pElementSize, int64_t* pHeaderlessCount, uint8_t* pBinary,
                                           uint8_t* pSwap, uint16_t* pVarType) = 0;
    // slots 22, 23
    virtual void SetHeaderlessCount(uint64_t count) = 0;
    virtual void ClearHeaderlessCount() = 0;
    // slot 24: a definite-length block header for count x size bytes plus the
    // collected ones, then the collected bytes.
    virtual int32_t WriteBlockHeader(uint64_t count, uint64_t elementSize) = 0;
    // slot 25: appends e.g. "REAL,64;SWAP NORM"; empties the text for
    // settings out of range.
    virtual void GetSettingsText(Text& text) = 0;
    // slots 28, 29: collect binary values into one block.
    virtual void BeginBlock() = 0;
    virtual int32_t EndBlock() = 0;
    // slots 30 to 33: whole one-dimensional arrays, several interleaved
    // element by element; kind chooses the element conversion (1: none).
    virtual int32_t WriteArray(uint8_t separatorFirst, const CQvVariant& array, uint32_t kind) = 0;
    virtual int32_t WriteArrayAs(uint8_t separatorFirst, const CQvVariant& array, uint32_t kind, uint32_t format,
                                 uint64_t length) = 0;
    virtual int32_t WriteArrays(uint8_t separatorFirst, uint64_t count, const CQvVariant* pArrays,
                                const uint32_t* pKinds) = 0;
    virtual int32_t WriteArraysAs(uint8_t separatorFirst, uint64_t count, const CQvVariant* pArrays,
                                  const uint32_t* pKinds, uint32_t format, uint64_t length) = 0;
    // slot 34: the number and detail text of the last refusal.
    virtual void GetLastError(int16_t* pCode, Text& text) = 0;

protected:
    ~IQVScpiSubsystemFormat() = default;
};

class IQVScpiTraceManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiTraceManagement;

    // slot 0: stores the raw input trace switch and file and hands them to the
    // input buffer, which creates (empties) the file while the switch is on;
    // false, and the switch off, when the file cannot be created.
    virtual bool SetInputTrace(bool bOn, const std::string& fileName) = 0;

protected:
    ~IQVScpiTraceManagement() = default;
};

// The macro limits of the common commands, recomputed after every change.
struct SMacroLimits {
    uint64_t m_iCount = 0;         // macros in the store
    uint64_t m_iBytesUsed = 0;     // labels plus definitions, in bytes
    uint64_t m_iMaxMacroSize = 0;  // largest definition *DMC accepts
    uint64_t m_iMaxBytes = 0;      // capacity of the store
    uint64_t m_iMaxCount = 0;      // largest number of macros
    uint64_t m_iBytesFree = 0;     // maximum bytes minus bytes used, or 0
};

// Macros of the common commands: the store (labels upper-cased, ordered by
// bytes) and the enable flag. The store checks no limit; *DMC does.
// Threading: the manager's input thread only.
class IQVScpiCommonCommands : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiCommonCommands;

    // slot 0: DefineMacro with null texts taken as empty.
    virtual bool DefineMacroText(const char* pLabel, const char* pDefinition) = 0;
    // slots 1, 2: true.
    virtual bool SetMacrosEnabled(bool bEnabled) = 0;
    virtual bool GetMacrosEnabled(bool& bEnabled) = 0;
    // slot 3: false and an emptied text for an undefined label.
    virtual bool GetMacroDefinition(const std::string& label, std::string& definition) = 0;
    // slot 4: the labels quoted, ascending, joined by ","; two double quotes when empty.
    virtual bool GetMacroCatalog(std::string& catalog) = 0;
    // slots 5, 6: true, also when no macro had the label.
    virtual bool PurgeMacros() = 0;
    virtual bool RemoveMacro(const std::string& label) = 0;
    // slot 7: an empty label changes nothing, an empty definition removes.
    virtual bool DefineMacro(const std::string& label, const std::string& definition) = 0;
    // slot 8: the definition's bytes, valid until the store changes; 0 and
    // null for an undefined label.
    virtual void GetMacroData(const std::string& label, uint64_t& size, const char*& pData) = 0;
    // slot 9
    virtual void GetMacroLimits(SMacroLimits& limits) = 0;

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

    // slot 0: *CLS
    virtual void ClearStatus() = 0;
    // slot 1: STATus:PRESet; SRE, ESE and PRE stay
    virtual void PresetStatus() = 0;
    // slot 2: *STB?; bit 6 is the summary; outside SCPI mode the read clears it
    virtual uint8_t GetStatusByte() = 0;
    // slots 3, 4: service request enable
    virtual uint8_t GetServiceRequestEnable() = 0;
    virtual void SetServiceRequestEnable(uint8_t value) = 0;
    // slots 5, 6: parallel poll enable
    virtual uint16_t GetParallelPollEnable() = 0;
    virtual void SetParallelPollEnable(uint16_t value) = 0;
    // slot 7: *IST?
    virtual bool GetIndividualStatus() = 0;
    // slot 8: *ESR?, which clears the register
    virtual uint8_t ReadEventStatus() = 0;
    // slots 9, 10: event status enable
    virtual uint8_t GetEventStatusEnable() = 0;
    virtual void SetEventStatusEnable(uint8_t value) = 0;
    // slots 11 to 16 answer false for a name the manager does not hold.
    // slot 11
    virtual bool GetRegisterInterface(const char* pName, IQVScpiStatusRegister** ppRegister) = 0;
    // slot 12
    virtual bool GetExtendedRegisterInterface(const char* pName, IQVScpiStatusRegisterExtended** ppRegister) = 0;
    // slot 13
    virtual bool SetConditionBit(const char* pName, uint32_t bit, bool bSet) = 0;
    // slot 14
    virtual bool ModifyCondition(const char* pName, uint16_t mask, uint16_t value) = 0;
    // slot 15
    virtual bool PulseCondition(const char* pName, uint16_t mask) = 0;
    // slot 16: switches the register's summary hand-over to its parent
    virtual bool SetParentUpdate(const char* pName, bool bUpdate) = 0;
    // slots 17 to 20: pending operations behind *OPC, *OPC? and *WAI
    virtual void ClearPendingOperations() = 0;
    virtual void AddPendingOperation(uint64_t* pId) = 0;
    virtual bool RemovePendingOperation(uint64_t id) = 0;
    // *WAI: 0, QvScpiWait_DeviceClear on a device clear, QvScpiWait_Stopping when the manager stops
    virtual int32_t WaitForPendingOperations() = 0;
    // slot 21: *OPC
    virtual void OperationComplete() = 0;
    // slot 22: *OPC?; blocks as WaitForPendingOperations
    virtual int32_t OperationCompleteQuery(bool* pComplete) = 0;
    // slot 23
    virtual void GetPendingOperationState(uint32_t* pStarted, uint64_t* pPending, bool* pNonePending, uint32_t* pArmed,
                                          uint32_t* pQueryWaiting) = 0;
    // slot 24: answers false
    virtual bool IsStatusQueryOverlapped() = 0;
    // slot 25: 0 once STB bit 6 is set, QvScpiWait_TimedOut, _DeviceClear, _Stopping
    virtual int32_t WaitForServiceRequest(uint32_t timeoutMs) = 0;

protected:
    ~IQVScpiStatusManagement() = default;
};

// One status register of a manager; no base, no id. Values are 16 bits.
class IQVScpiStatusRegister {
public:
    // slot 0
    virtual uint16_t GetCondition() = 0;
    // slots 1 to 3: enable; WithParents also enables this register's bit in
    // every parent up to the root
    virtual uint16_t GetEnable() = 0;
    virtual void SetEnable(uint16_t value) = 0;
    virtual void SetEnableWithParents(uint16_t value) = 0;
    // slot 4: the event bits, which are cleared
    virtual uint16_t ReadEvent() = 0;
    // slot 5: event AND mask; those bits are cleared
    virtual uint16_t ReadEventBits(uint16_t mask) = 0;
    // slots 6, 7: 0 with the bits that ended the wait, QvScpiWait_TimedOut,
    // QvScpiWait_DeviceClear on a device clear or without an abort event
    virtual int32_t WaitForEvent(uint32_t timeoutMs, uint16_t mask, uint16_t* pBits) = 0;
    virtual int32_t WaitForCondition(uint32_t timeoutMs, uint16_t mask, uint16_t* pBits) = 0;
    // slot 8
    virtual void ClearEvent() = 0;
    // slot 9: enable and transition filters take their preset values
    virtual void Preset() = 0;
    // slots 10 to 15: transition filters
    virtual void SetNegativeTransition(uint16_t value) = 0;
    virtual void SetNegativeTransitionWithParents(uint16_t value) = 0;
    virtual uint16_t GetNegativeTransition() = 0;
    virtual void SetPositiveTransition(uint16_t value) = 0;
    virtual void SetPositiveTransitionWithParents(uint16_t value) = 0;
    virtual uint16_t GetPositiveTransition() = 0;
    // slots 16, 17: the summary reaches the parent only while on
    virtual void SetParentUpdate(bool bUpdate) = 0;
    virtual bool GetParentUpdate() = 0;
    // slot 18
    virtual void GetParent(IQVScpiStatusRegister** ppParent, uint16_t* pBitMask) = 0;
    // slot 19: clears the bit without a negative-transition event
    virtual void ResetConditionBit(uint32_t bit) = 0;

protected:
    ~IQVScpiStatusRegister() = default;
};

// A status register refined by instrument: 16 rows (the bits of its base
// register) by 16 columns (instruments) of one-bit cells, each with
// CONDition, ENABle, NTRansition, PTRansition and EVENt. No base, no id.
// Aspects: standard access 0 and 1 the base register, 2 the instance
// register; matrix access 0 a row (bit k = column k), 1 a column (bit k =
// row k). Details: 0 CONDition, 1 ENABle, 2 NTRansition, 3 PTRansition,
// 4 EVENt (reading clears it). Values and masks use their low 16 bits. Wait
// results: 0, QvScpiWait_DeviceClear, QvScpiWait_TimedOut.
class IQVScpiStatusRegisterExtended {
public:
    // slots 0 to 3: standard access; false on an invalid argument
    virtual bool GetRegisterValue(uint32_t aspect, uint32_t detail, uint32_t* pValue) = 0;
    virtual bool SetRegisterValue(uint32_t aspect, uint32_t detail, uint32_t value, uint32_t mask) = 0;
    virtual bool GetRegisterBit(uint32_t aspect, uint32_t detail, uint32_t bit, bool* pValue) = 0;
    virtual bool SetRegisterBit(uint32_t aspect, uint32_t detail, uint32_t bit, bool bValue) = 0;
    // slots 4 to 7: matrix access; false on an invalid argument
    virtual bool GetDetailValue(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t* pValue) = 0;
    virtual bool SetDetailValue(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t value, uint32_t mask) = 0;
    virtual bool GetDetailBit(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t bit, bool* pValue) = 0;
    virtual bool SetDetailBit(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t bit, bool bValue) = 0;
    // slots 8 to 15: waits and writes that reach parents and targets; an
    // invalid aspect or detail is a fatal error
    virtual int32_t WaitRegisterValue(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t mask,
                                      uint32_t* pValue) = 0;
    virtual bool SetRegisterValueWithParents(uint32_t aspect, uint32_t detail, uint32_t value, uint32_t mask) = 0;
    virtual int32_t WaitRegisterBit(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t bit,
                                    bool* pValue) = 0;
    virtual bool SetRegisterBitWithParents(uint32_t aspect, uint32_t detail, uint32_t bit, bool bValue) = 0;
    virtual int32_t WaitDetailValue(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t index, uint32_t mask,
                                    uint32_t* pBits) = 0;
    virtual bool SetDetailValueAndTargets(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t value,
                                          uint32_t mask) = 0;
    virtual int32_t WaitDetailBit(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t index, uint32_t bit,
                                  bool* pValue) = 0;
    virtual bool SetDetailBitAndTargets(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t bit,
                                        bool bValue) = 0;
    // slots 16, 17: one cell's condition, with transitions
    virtual bool SetCellCondition(uint32_t row, uint32_t column, bool bValue) = 0;
    virtual bool PulseCellCondition(uint32_t row, uint32_t column) = 0;
    // slots 18 to 20
    virtual void ClearEvents() = 0;
    virtual void ClearConditions() = 0;
    virtual void Preset() = 0;
    // slots 21 to 28: settings
    virtual void SetParentExtended(IQVScpiStatusRegisterExtended* pExtended) = 0;
    virtual IQVScpiStatusRegisterExtended* GetParentExtended(IQVScpiStatusRegisterExtended** ppExtended) = 0;
    virtual void SetMode(uint32_t mode) = 0;
    virtual uint32_t GetMode(uint32_t* pMode) = 0;
    virtual void SetInstrumentBitMap(const std::vector<uint32_t>& bitMap) = 0;
    virtual void GetInstrumentBitMap(std::vector<uint32_t>& bitMap) = 0;
    virtual void SetParentRow(uint32_t row) = 0;
    virtual uint32_t GetParentRow(uint32_t* pRow) = 0;
    // slot 29: the detail bytes of columns 0 to columnCount - 1 of each row
    virtual bool CopyDetailBytes(uint32_t detail, uint32_t rowCount, const uint32_t* pRows, uint32_t columnCount,
                                 uint8_t* pBytes) = 0;
    // slot 30
    virtual void SetDeviceClearEvent(CQvEvent* pEvent) = 0;
    // slot 31: CONDition and EVENt of the cell become false
    virtual void ResetCell(uint32_t row, uint32_t column) = 0;

protected:
    ~IQVScpiStatusRegisterExtended() = default;
};

}  // namespace QvOrvane
