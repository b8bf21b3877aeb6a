#pragma once
// CScpiStatusRegister: an SCPI status register with condition, event,
// negative and positive transition filters and enable, linked into a tree:
// a change of its summary (enable AND event non-zero) sets or clears its bit
// in the parent's condition. Waits for condition or event bits end on the
// bits, the device clear of the waiting message (the clear signal its source
// answers) or the time-out.
//
// Threading: thread-safe. m_lock guards every field; a child's lock is held
// while the parent's ModifyCondition takes the parent's lock, so locks go
// from child to parent. Waits release the lock while they block (at most
// their time-out).

#include <cstdint>

#include "QvClearSignal.h"
#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiStatusRegister : public IQVScpiStatusRegister {
public:
    // Enable and preset enable 0xFFFF with bEnableAll, else 0; NTR 0, PTR 0xFFFF.
    explicit CScpiStatusRegister(bool bEnableAll);
    virtual ~CScpiStatusRegister() = default;
    CScpiStatusRegister(const CScpiStatusRegister&) = delete;
    CScpiStatusRegister& operator=(const CScpiStatusRegister&) = delete;

    uint16_t GetCondition() override;
    uint16_t GetEnable() override;
    void SetEnable(uint16_t value) override;
    void SetEnableWithParents(uint16_t value) override;
    uint16_t ReadEvent() override;
    uint16_t ReadEventBits(uint16_t mask) override;
    int32_t WaitForEvent(uint32_t timeoutMs, uint16_t mask, uint16_t* pBits) override;
    int32_t WaitForCondition(uint32_t timeoutMs, uint16_t mask, uint16_t* pBits) override;
    void ClearEvent() override;
    void Preset() override;
    void SetNegativeTransition(uint16_t value) override;
    void SetNegativeTransitionWithParents(uint16_t value) override;
    uint16_t GetNegativeTransition() override;
    void SetPositiveTransition(uint16_t value) override;
    void SetPositiveTransitionWithParents(uint16_t value) override;
    uint16_t GetPositiveTransition() override;
    void SetParentUpdate(bool bUpdate) override;
    bool GetParentUpdate() override;
    void GetParent(IQVScpiStatusRegister** ppParent, uint16_t* pBitMask) override;
    void ResetConditionBit(uint32_t bit) override;

    // Stores the condition with no events, waits or summary.
    virtual void SetConditionValue(uint16_t value);
    virtual void ModifyCondition(uint16_t mask, uint16_t value);
    // Sets the bits, then clears them.
    virtual void PulseCondition(uint16_t mask);
    // Condition 0 with no events, waits or summary.
    virtual void ClearCondition();
    virtual bool IsSummarySet();
    virtual void GetRegisterValues(uint16_t* pCondition, uint16_t* pNegative, uint16_t* pPositive, uint16_t* pEvent,
                                   uint16_t* pEnable);

    // A null parent or mask 0 detaches the register.
    void SetParent(CScpiStatusRegister* pParent, uint16_t bitMask);
    // Where a wait finds the clear signal that ends it (the manager's turn);
    // without one every wait ends with QvScpiWait_DeviceClear.
    void SetAbortSource(const IClearSignalSource* pSource);
    // Hands the summary to the parent while parent update is on. Caller holds m_lock.
    void UpdateParent(bool bSummary) QV_REQUIRES(m_lock);

protected:
    // Sets one of the two transition filters, then ORs the parent bit into the
    // parent's same filter, up to the first register without parent update.
    void SetTransitionWithParents(uint16_t CScpiStatusRegister::*pFilter, uint16_t value);

    // Records met bits and wakes the waiter. Caller holds m_lock.
    void WakeConditionWait(uint16_t condition) QV_REQUIRES(m_lock);
    void WakeEventWait(uint16_t event) QV_REQUIRES(m_lock);
    int32_t Wait(bool bCondition, uint32_t timeoutMs, uint16_t mask, uint16_t* pBits);
    // Clears event bits and hands a changed summary over. Caller holds m_lock.
    void ClearEventBits(uint16_t bits) QV_REQUIRES(m_lock);

    CCritSection m_lock;
    uint16_t m_iCondition = 0;
    uint16_t m_iEvent = 0;
    uint16_t m_iNegativeTransition = 0;
    uint16_t m_iPositiveTransition = 0xFFFF;
    uint16_t m_iEnable;
    uint16_t m_iConditionWaitMask = 0;
    uint16_t m_iEventWaitMask = 0;
    uint16_t m_iWaitResult = 0;
    uint64_t m_iWaitGeneration = 0;     // counts waits; an older waiter leaves the newer one's state alone
    CQvEvent m_WaitEvent{true, false};  // manual reset, initially reset
    const IClearSignalSource* m_pAbortSource = nullptr;
    uint16_t m_iPresetEnable;
    uint16_t m_iPresetNegativeTransition = 0;
    uint16_t m_iPresetPositiveTransition = 0xFFFF;
    CScpiStatusRegister* m_pParent = nullptr;
    uint16_t m_iParentBitMask = 0;
    bool m_bParentUpdate = true;
};

// A register without event part: its condition is the summarised value
// (condition AND enable), invalid bits are masked away.
class CConditionRegister : public CScpiStatusRegister {
public:
    CConditionRegister(bool bEnableAll, uint16_t validMask);

    void SetEnable(uint16_t value) override;
    uint16_t ReadEvent() override { return 0; }
    void ClearEvent() override {}
    void Preset() override;
    void SetNegativeTransition(uint16_t) override {}
    void SetPositiveTransition(uint16_t) override {}
    uint16_t GetNegativeTransition() override { return 0; }
    uint16_t GetPositiveTransition() override { return 0; }
    void ModifyCondition(uint16_t mask, uint16_t value) override;
    bool IsSummarySet() override;
    void GetRegisterValues(uint16_t* pCondition, uint16_t* pNegative, uint16_t* pPositive, uint16_t* pEvent,
                           uint16_t* pEnable) override;

protected:
    uint16_t m_iValidMask;
};

}  // namespace QvOrvane
