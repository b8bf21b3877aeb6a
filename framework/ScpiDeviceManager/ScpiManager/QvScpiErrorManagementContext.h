#pragma once
// IErrorManagementContext: what the error part of an SCPI manager (the error
// management and its queue) asks of the manager: the parser-language values,
// the error texts, the observers' filter and notices and the error trace
// notice. Every operation has the body of a manager without device manager:
// SCPI language with the defaults, the built-in error texts, no observers.
// The status and output parts the queue and the replies reach are connected
// to the part itself (CScpiErrorManagement::Connect).
//
// Threading: called from any thread, by the queue with its lock held (the
// observer filter and the text look-up without it); an implementation must
// not call back into the error part other than through its interfaces.

#include <cstdint>
#include <string>

namespace QvOrvane {

class IQVScpiChannel;

class IErrorManagementContext {
public:
    virtual ~IErrorManagementContext() = default;

    virtual bool IsScpi() { return true; }
    virtual uint32_t GetErrorQueueStbBit() { return 2; }
    virtual bool GetSuppressRepeatedErrors() { return false; }
    // Registered texts first, then the built-in table; false when neither
    // knows the code.
    virtual bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text);
    // True when an observer drops the error. pClient: the client whose
    // message runs, or null.
    virtual bool FilterError(int16_t /*code*/, const std::string& /*text*/, const std::string& /*info*/,
                             bool /*bFront*/, IQVScpiChannel* /*pClient*/)
    {
        return false;
    }
    virtual void ErrorAdded(int16_t /*code*/, const std::string& /*text*/, const std::string& /*info*/, bool /*bFront*/)
    {
    }
    virtual void ErrorsRemoved(bool /*bOverflow*/, uint64_t /*removed*/, uint64_t /*left*/) {}
    // Sent only while the error trace switch is on; pClient as for the filter.
    virtual void TraceError(int16_t /*code*/, const std::string& /*text*/, const std::string& /*info*/,
                            bool /*bOverflow*/, IQVScpiChannel* /*pClient*/)
    {
    }
};

}  // namespace QvOrvane
