#pragma once
// IStatusManagementContext: what the status part of an SCPI manager (the
// status management and its IEEE 488.2 registers) asks of the manager: the
// parser-language values, the device-wide pending operations and their
// observers' notice, the status-byte propagation and the device-status trace
// notice. Every operation has the body of a manager without device manager:
// SCPI language with the defaults, no observers, nothing propagated. The
// error part and the events that end the waits are connected to the part
// itself (CScpiStatusManagement::Connect).
//
// It joins the contexts of the three registers (QvIeee4882Registers.h), which
// the status part hands on to each of them, to what the status part asks
// itself: the language's mode and the propagation (which the status byte
// asks too), *CLS's pending operations and the device-wide ones.
//
// Threading: called from any thread, often with a register lock held (the
// status byte and the parallel-poll register propagate after releasing
// theirs; all locks are re-entrant); an implementation must not wait for a
// lock of the status part.

#include <cstdint>
#include <vector>

#include "QvIeee4882Registers.h"

namespace QvOrvane {
class CQvEvent;
}

namespace QvOrvane {

class IStatusManagementContext : public IStatusByteContext, public IDeviceStatusTrace {
public:
    virtual ~IStatusManagementContext() = default;

    // IStatusByteContext
    bool IsScpi() override { return true; }
    bool GetClearStbOnChange() override { return true; }
    // Hands STB, SRE, the parallel-poll condition and PRE to the channels and
    // sets the service-request event while STB bit 6 is set.
    void PropagateStatusByte() override {}
    // IDeviceStatusTrace: sent only while the device-status trace switch is on.
    void TraceStatus(const char* /*name*/, uint32_t /*value*/) override {}

    virtual bool GetClsClearsPendingOps() { return false; }
    virtual uint64_t AddGlobalOperation() { return 0; }
    virtual void RemoveGlobalOperation(uint64_t /*token*/) {}
    virtual void PendingOperationsCleared(const std::vector<uint64_t>& /*ids*/) {}
};

}  // namespace QvOrvane
