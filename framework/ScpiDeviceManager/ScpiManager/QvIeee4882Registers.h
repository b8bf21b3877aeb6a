#pragma once
// The three IEEE 488.2 registers of an SCPI manager, condition registers
// without event part:
// - CStatusByte: the status byte (STB); its enable is SRE; bit 6 is the
//   summary it computes itself. In SCPI mode bit 6 is the master summary;
//   outside it, reading clears bit 6 (request for service), and a change first
//   clears the status byte when the language asks for it.
// - CStandardEventStatus: the event status register (ESR), parent STB bit 5;
//   its enable is ESE; its bits stay set until read.
// - CParallelPollEnable: mirrors the status byte in its low 8 bits; its
//   enable is PRE; its summary is IST.
// Every change that the channels must see ends in the manager's
// PropagateStatusByte.
//
// Each register is given the context it calls, declared here, the size of
// what it calls (the status part's context, IStatusManagementContext, holds
// them all); null: none (SCPI mode, nothing propagated, no trace). The
// context must outlive the register.
//
// Threading: thread-safe. Lock order: ESR, then STB, then PPE. The status
// byte and the parallel-poll register release their own lock before they
// notify the manager.

#include <cstdint>

#include "QvScpiStatusRegister.h"

namespace QvOrvane {

// What the parallel-poll register asks of its manager: its changes go out.
// Called with no lock of the register held.
class IStatusBytePropagation {
public:
    // Hands STB, SRE, the parallel-poll condition and PRE to the channels and
    // sets the service-request event while STB bit 6 is set.
    virtual void PropagateStatusByte() = 0;

protected:
    ~IStatusBytePropagation() = default;
};

// What the status byte asks of its manager: the language's mode (asked with
// no lock held), whether a change outside SCPI mode clears the status byte
// first (asked with the status byte's lock held), and its changes going out
// (with its lock released).
class IStatusByteContext : public IStatusBytePropagation {
public:
    virtual bool IsScpi() = 0;
    virtual bool GetClearStbOnChange() = 0;

protected:
    ~IStatusByteContext() = default;
};

// What the event status register asks of its manager: the device-status
// trace notice of ESR and ESE, sent only while that trace switch is on, with
// the register's lock held.
class IDeviceStatusTrace {
public:
    virtual void TraceStatus(const char* pName, uint32_t value) = 0;

protected:
    ~IDeviceStatusTrace() = default;
};

class CParallelPollEnable : public CConditionRegister {
public:
    explicit CParallelPollEnable(IStatusBytePropagation* pContext);

    void Preset() override {}

    void SetEnable(uint16_t value) override;
    void ModifyCondition(uint16_t mask, uint16_t value) override;

private:
    IStatusBytePropagation* m_pContext;
};

class CStatusByte : public CConditionRegister {
public:
    CStatusByte(IStatusByteContext* pContext, CParallelPollEnable* pParallelPoll);

    uint16_t GetCondition() override;
    void SetEnable(uint16_t value) override;
    void Preset() override {}
    void ModifyCondition(uint16_t mask, uint16_t value) override;
    // The SCPI-mode flag takes the language's IsScpi; in SCPI mode bit 4 is
    // cleared.
    void RefreshMode();
    bool IsScpiMode();

private:
    IStatusByteContext* m_pContext;
    CParallelPollEnable* m_pParallelPoll;
    bool m_bScpiMode QV_GUARDED_BY(m_lock) = true;
};

class CStandardEventStatus : public CConditionRegister {
public:
    CStandardEventStatus(IDeviceStatusTrace* pContext, CStatusByte* pStatusByte);

    void SetEnable(uint16_t value) override;
    void Preset() override {}
    void ModifyCondition(uint16_t mask, uint16_t value) override;
    // *OPC: bit 0.
    void SetOperationComplete() { ModifyCondition(1, 1); }
    // Its condition, then cleared; the answer is the old value.
    uint8_t ReadAndClear();

private:
    void TraceValues();

    IDeviceStatusTrace* m_pContext;
};

}  // namespace QvOrvane
