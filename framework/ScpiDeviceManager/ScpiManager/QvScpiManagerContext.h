#pragma once
// IScpiManagerContext: what the error, status and FORMat parts of one SCPI
// manager ask of the manager they belong to and of its device manager: the
// remote path and sub-instrument, the manager's events, its sibling parts,
// the parser-language values, the error-text lookup, the observers, the
// device-wide pending operations and the status-byte propagation.
//
// The manager implements it; tests fake it. Every operation has the body of
// a manager without device manager: SCPI language with the defaults, the
// built-in error texts, no observers, no channel.
// Threading: called from any thread that adds errors or changes conditions,
// with the error-queue lock or a register lock held (see each part's header);
// an implementation must not call back into the calling part's locked state
// other than through the documented operations.

#include <cstdint>
#include <string>
#include <vector>

namespace QvOrvane {

class CQvEvent;
class IQVScpiErrorManagement;
class IQVScpiOutputBuffer;
class IQVScpiStatusManagement;

class IScpiManagerContext {
public:
    virtual ~IScpiManagerContext() = default;

    virtual uint32_t GetRemotePath() { return 0xFFFFFFFFu; }
    virtual uint32_t GetSubInstrument() { return 0xFFFFFFFFu; }
    // Set while a device clear is carried out; null when there is none.
    virtual CQvEvent* GetDeviceClearEvent() { return nullptr; }
    // Set when the input thread is to stop; null when there is none.
    virtual CQvEvent* GetStopEvent() { return nullptr; }

    // Sibling parts of the manager; null when missing.
    virtual IQVScpiStatusManagement* GetStatusManagement() { return nullptr; }
    virtual IQVScpiErrorManagement* GetErrorManagement() { return nullptr; }
    virtual IQVScpiOutputBuffer* GetOutputBuffer() { return nullptr; }

    // Parser-language values of the device manager.
    virtual bool IsScpi() { return true; }
    virtual uint32_t GetErrorQueueStbBit() { return 2; }
    virtual bool GetClearStbOnChange() { return true; }
    virtual bool GetClsClearsPendingOps() { return false; }
    virtual bool GetSuppressRepeatedErrors() { return false; }

    // The device manager's error texts: registered texts first, then the
    // built-in table. False when neither knows the code.
    virtual bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text);

    // Multichannel event observers. FilterError answers true when an
    // observer drops the error.
    virtual bool FilterError(int16_t /*code*/, const std::string& /*text*/, const std::string& /*info*/,
                             bool /*bFront*/)
    {
        return false;
    }
    virtual void ErrorAdded(int16_t /*code*/, const std::string& /*text*/, const std::string& /*info*/,
                            bool /*bFront*/)
    {
    }
    virtual void ErrorsRemoved(bool /*bOverflow*/, uint64_t /*removed*/, uint64_t /*left*/) {}
    virtual void PendingOperationsCleared(const std::vector<uint64_t>& /*ids*/) {}

    // Trace notices to the device manager's trace sink, sent only while the
    // error and device-status trace switches are on.
    virtual void TraceError(int16_t /*code*/, const std::string& /*text*/, const std::string& /*info*/,
                            bool /*bOverflow*/)
    {
    }
    virtual void TraceStatus(const char* /*name*/, uint32_t /*value*/) {}
    // The parser that runs now, sent only while the parser trace switch is on.
    virtual void TraceParser(const char* /*name*/) {}

    // Device-wide pending operations of the multichannel functionality.
    virtual uint64_t AddGlobalOperation() { return 0; }
    virtual void RemoveGlobalOperation(uint64_t /*token*/) {}

    // Hands STB, SRE, the parallel-poll condition and PRE to the channels and
    // sets the status part's service-request event while STB bit 6 is set.
    // The status byte and the parallel-poll register call it after releasing
    // their own locks; the calling thread may still hold the event status
    // register's or the error queue's (all locks are re-entrant).
    virtual void PropagateStatusByte() {}
};

}  // namespace QvOrvane
