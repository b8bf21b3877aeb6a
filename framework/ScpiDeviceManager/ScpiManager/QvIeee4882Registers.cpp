/*
 * Implements the status byte, the standard event status register that feeds it and the
 * parallel-poll register that mirrors it. A change of an event bit or enable can flip that
 * register's summary, which goes to its parent, the status byte; the byte then derives its
 * request-service bit and copies itself into the low eight bits of the parallel-poll condition. A
 * change there makes the context propagate the status byte. Where locks nest, the status byte's is
 * taken before the parallel-poll register's.
 */
#include "QvIeee4882Registers.h"

#include "QvFrameworkStatics.h"
#include "QvStatusByteBits.h"

namespace QvOrvane {

CParallelPollEnable::CParallelPollEnable(IStatusBytePropagation* pContext)
    : CConditionRegister(false, 0xFFFF), m_pContext(pContext)
{
}

void CParallelPollEnable::SetEnable(uint16_t value)
{
    bool changed = false;
    {
        CCritSectionLocker locker(&m_lock);
        const uint16_t before = m_iEnable;
        CConditionRegister::SetEnable(value);
        // Compares the stored values, not the argument, so that only a real change is propagated.
        // The context is called after this method's lock is released.
        changed = before != m_iEnable;
    }
    if (changed && m_pContext != nullptr) {
        m_pContext->PropagateStatusByte();
    }
}

void CParallelPollEnable::ModifyCondition(uint16_t mask, uint16_t value)
{
    bool changed = false;
    {
        CCritSectionLocker locker(&m_lock);
        const uint16_t before = m_iCondition;
        CConditionRegister::ModifyCondition(mask, value);
        changed = before != m_iCondition;
    }
    if (changed && m_pContext != nullptr) {
        m_pContext->PropagateStatusByte();
    }
}

CStatusByte::CStatusByte(IStatusByteContext* pContext, CParallelPollEnable* pParallelPoll)
    : CConditionRegister(false, StatusByte::kSummarised), m_pContext(pContext), m_pParallelPoll(pParallelPoll)
{
}

// Outside SCPI mode reading has a side effect: the request-service bit is cleared, though the
// returned value still shows it. A second read without a new change therefore no longer reports
// it. In SCPI mode the value is left alone.
uint16_t CStatusByte::GetCondition()
{
    CCritSectionLocker locker(&m_lock);
    const uint16_t condition = m_iCondition;
    if (!m_bScpiMode && (condition & StatusByte::kRequestService) != 0) {
        m_iCondition = static_cast<uint16_t>(m_iCondition & ~StatusByte::kRequestService);
        const uint16_t copy = m_iCondition;
        // Released before the mirror is updated, because that update can call out to the context.
        locker.Unlock();
        if (m_pParallelPoll != nullptr) {
            // The mask 0xFF limits the copy to the low byte; the upper eight condition bits of the
            // parallel-poll register are not touched.
            m_pParallelPoll->ModifyCondition(0xFF, copy);
        }
    }
    return condition;
}

void CStatusByte::SetEnable(uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    const uint16_t enable = static_cast<uint16_t>(value & StatusByte::kSummarised);
    if (enable == m_iEnable) {
        return;
    }
    m_iEnable = enable;
    const uint16_t base = static_cast<uint16_t>(m_iCondition & StatusByte::kSummarised);
    // The request-service bit is worked out anew from the summary bits. With only kEventStatus
    // set, an enable that includes it raises the bit, and a later enable without it drops the bit
    // again.
    const uint16_t condition = static_cast<uint16_t>(base | ((base & enable) != 0 ? StatusByte::kRequestService : 0));
    if (condition != m_iCondition) {
        m_iCondition = condition;
        // Copied with the STB lock held: STB before PPE.
        if (m_pParallelPoll != nullptr) {
            m_pParallelPoll->ModifyCondition(0xFF, condition);
        }
    }
    locker.Unlock();
    // Reached even when the condition stayed the same, since the enable itself has changed.
    if (m_pContext != nullptr) {
        m_pContext->PropagateStatusByte();
    }
}

void CStatusByte::ModifyCondition(uint16_t mask, uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    if (!m_bScpiMode && m_pContext != nullptr && m_pContext->GetClearStbOnChange()) {
        // Only the bits of this change remain.
        ClearCondition();
        if (m_pParallelPoll != nullptr) {
            m_pParallelPoll->ClearCondition();
        }
        locker.Unlock();
        m_pContext->PropagateStatusByte();
        // The lock was given up for the callback, so the condition is read only after taking it
        // again; another thread may have changed it meanwhile.
        locker.Lock();
    }
    // The request-service bit is left out of the comparison. A call that changes no summary bit
    // returns below and neither raises nor clears it.
    const uint16_t old = static_cast<uint16_t>(m_iCondition & StatusByte::kSummarised);
    uint16_t now = static_cast<uint16_t>(((old & ~mask) | (value & mask)) & StatusByte::kSummarised);
    if (now == old) {
        return;
    }
    // Any enabled bit that is set raises the request, not just one that changed in this call. With
    // none set the bit stays off, as the masking above removed it.
    if ((now & m_iEnable) != 0) {
        now = static_cast<uint16_t>(now | StatusByte::kRequestService);
    }
    m_iCondition = now;
    WakeConditionWait(now);
    locker.Unlock();
    if (m_pParallelPoll != nullptr) {
        m_pParallelPoll->ModifyCondition(0xFF, now);
    }
}

// Takes the mode from the context, and a missing context counts as SCPI. The mode is stored before
// ModifyCondition runs, so that clearing the message-available bit already follows SCPI rules and
// skips the clear-on-change step.
void CStatusByte::RefreshMode()
{
    const bool scpi = m_pContext == nullptr || m_pContext->IsScpi();
    {
        CCritSectionLocker locker(&m_lock);
        m_bScpiMode = scpi;
    }
    if (scpi) {
        ModifyCondition(StatusByte::kMessageAvailable, 0);
    }
}

bool CStatusByte::IsScpiMode()
{
    CCritSectionLocker locker(&m_lock);
    return m_bScpiMode;
}

CStandardEventStatus::CStandardEventStatus(IDeviceStatusTrace* pContext, CStatusByte* pStatusByte)
    : CConditionRegister(false, 0xFF), m_pContext(pContext)
{
    // Links this register's summary to the kEventStatus bit of the status byte.
    SetParent(pStatusByte, StatusByte::kEventStatus);
}

void CStandardEventStatus::TraceValues()
{
    if (m_pContext != nullptr && IsScpiTraceOn_DeviceStatus()) {
        m_pContext->TraceStatus("ESR", m_iCondition);
        m_pContext->TraceStatus("ESE", m_iEnable);
    }
}

void CStandardEventStatus::SetEnable(uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    const uint16_t before = m_iEnable;
    CConditionRegister::SetEnable(value);
    if (before != m_iEnable) {
        TraceValues();
    }
}

// Applies the masked change and tells the parent only when the summary flips. With condition 0x21
// and enable 0x20, mask 0x20 and value 0 leave 0x01: the summary goes from true to false and the
// parent is updated. Clearing 0x01 instead would leave it true and the parent untouched.
void CStandardEventStatus::ModifyCondition(uint16_t mask, uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    const uint16_t old = m_iCondition;
    const uint16_t now = static_cast<uint16_t>(((old & ~mask) | (value & mask)) & 0xFF);
    if (now == old) {
        return;
    }
    m_iCondition = now;
    TraceValues();
    WakeEventWait(now);
    WakeConditionWait(now);
    const bool before = (old & m_iEnable) != 0;
    const bool after = (now & m_iEnable) != 0;
    if (before != after) {
        UpdateParent(after);
    }
}

// The lock spans the read and the clear, and ModifyCondition enters it again. An event reported by
// another thread is thus either in the returned value or still set afterwards, never lost in
// between.
uint8_t CStandardEventStatus::ReadAndClear()
{
    CCritSectionLocker locker(&m_lock);
    const uint16_t value = m_iCondition;
    ModifyCondition(0xFF, 0);
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace QvOrvane
