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
// Threading: thread-safe. Lock order: ESR, then STB, then PPE. The status
// byte and the parallel-poll register release their own lock before they
// notify the manager.

#include <cstdint>

#include "QvScpiStatusRegister.h"

namespace QvOrvane {

class IStatusManagementContext;
class CParallelPollEnable;

class CParallelPollEnable : public CConditionRegister {
public:
    explicit CParallelPollEnable(IStatusManagementContext* pContext);

    void Preset() override {}

    void SetEnable(uint16_t value) override;
    void ModifyCondition(uint16_t mask, uint16_t value) override;

private:
    IStatusManagementContext* m_pContext;
};

class CStatusByte : public CConditionRegister {
public:
    CStatusByte(IStatusManagementContext* pContext, CParallelPollEnable* pParallelPoll);

    uint16_t GetCondition() override;
    void SetEnable(uint16_t value) override;
    void Preset() override {}
    void ModifyCondition(uint16_t mask, uint16_t value) override;
    // The SCPI-mode flag takes the language's IsScpi; in SCPI mode bit 4 is
    // cleared.
    void RefreshMode();
    bool IsScpiMode();

private:
    IStatusManagementContext* m_pContext;
    CParallelPollEnable* m_pParallelPoll;
    bool m_bScpiMode QV_GUARDED_BY(m_lock) = true;
};

class CStandardEventStatus : public CConditionRegister {
public:
    CStandardEventStatus(IStatusManagementContext* pContext, CStatusByte* pStatusByte);

    void SetEnable(uint16_t value) override;
    void Preset() override {}
    void ModifyCondition(uint16_t mask, uint16_t value) override;
    // *OPC: bit 0.
    void SetOperationComplete() { ModifyCondition(1, 1); }
    // Its condition, then cleared; the answer is the old value.
    uint8_t ReadAndClear();

private:
    void TraceValues();

    IStatusManagementContext* m_pContext;
};

}  // namespace QvOrvane
