/*
 * Latches changes of a 16-bit condition as events and passes a one-bit summary up a tree of
 * registers. ModifyCondition is the centre: it sends changed bits through the transition filters
 * into the event value, wakes a waiter whose mask is met, and has UpdateParent call the parent's
 * ModifyCondition when the summary flips. Event reads and enable writes re-evaluate the same
 * summary. Waits share one event object per register, so a newer wait replaces an older one, and
 * SetAbortSource must come before a wait that has to block. CConditionRegister keeps the tree and
 * the waits but summarises the condition directly.
 */
#include "QvScpiStatusRegister.h"

#include "QvScpiResultCodes.h"
#include "QvSystemError.h"

namespace QvOrvane {

CScpiStatusRegister::CScpiStatusRegister(bool bEnableAll)
    : m_iEnable(bEnableAll ? 0xFFFF : 0), m_iPresetEnable(bEnableAll ? 0xFFFF : 0)
{
}

uint16_t CScpiStatusRegister::GetCondition()
{
    CCritSectionLocker locker(&m_lock);
    return m_iCondition;
}

uint16_t CScpiStatusRegister::GetEnable()
{
    CCritSectionLocker locker(&m_lock);
    return m_iEnable;
}

// The parent is told only when the summary flips: with event 0x0004, going from enable 0x0001 to
// 0x0005 raises the parent's bit, while going on to 0x0007 sends nothing.
void CScpiStatusRegister::SetEnable(uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    if (value == m_iEnable) {
        return;
    }
    const bool before = (m_iEvent & m_iEnable) != 0;
    m_iEnable = value;
    const bool after = (m_iEvent & m_iEnable) != 0;
    if (before != after) {
        UpdateParent(after);
    }
}

void CScpiStatusRegister::SetEnableWithParents(uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    // Goes through the virtual SetEnable, so a condition register masks the value to its valid
    // bits.
    SetEnable(value);
    if (m_pParent != nullptr && m_bParentUpdate) {
        // Adds this register's bit to what the parent already enables: parent enable 0x0001 and
        // bit mask 0x0080 give 0x0081. The call repeats itself upwards until a register has no
        // parent or no parent update.
        m_pParent->SetEnableWithParents(static_cast<uint16_t>(m_pParent->GetEnable() | m_iParentBitMask));
    }
}

// Clearing can only lower the summary, so the parent hears of it when the last enabled event bit
// goes.
void CScpiStatusRegister::ClearEventBits(uint16_t bits)
{
    const bool before = (m_iEvent & m_iEnable) != 0;
    m_iEvent = static_cast<uint16_t>(m_iEvent & ~bits);
    const bool after = (m_iEvent & m_iEnable) != 0;
    if (before != after) {
        UpdateParent(after);
    }
}

uint16_t CScpiStatusRegister::ReadEvent()
{
    CCritSectionLocker locker(&m_lock);
    // Taken and zeroed under one hold of the lock, so a bit that arrives meanwhile stays for the
    // next read and is not lost.
    const uint16_t event = m_iEvent;
    m_iEvent = 0;
    if ((event & m_iEnable) != 0) {
        UpdateParent(false);
    }
    return event;
}

uint16_t CScpiStatusRegister::ReadEventBits(uint16_t mask)
{
    CCritSectionLocker locker(&m_lock);
    // Only the bits handed out are cleared: event 0x0005 read with mask 0x0004 returns 0x0004 and
    // keeps 0x0001 latched.
    const uint16_t bits = static_cast<uint16_t>(m_iEvent & mask);
    ClearEventBits(bits);
    return bits;
}

void CScpiStatusRegister::WakeConditionWait(uint16_t condition)
{
    if ((m_iConditionWaitMask & condition) != 0) {
        m_iWaitResult = static_cast<uint16_t>(m_iConditionWaitMask & condition);
        // Zeroing the mask makes the wake-up one-shot: m_iWaitResult keeps the bits of the first
        // match until the waiter has the lock again, even if the condition has dropped by then.
        m_iConditionWaitMask = 0;
        m_WaitEvent.Set();
    }
}

void CScpiStatusRegister::WakeEventWait(uint16_t event)
{
    // The event bits stay latched here; Wait clears them when it collects the result, so a
    // replaced wait consumes none.
    if ((m_iEventWaitMask & event) != 0) {
        m_iWaitResult = static_cast<uint16_t>(m_iEventWaitMask & event);
        m_iEventWaitMask = 0;
        m_WaitEvent.Set();
    }
}

int32_t CScpiStatusRegister::Wait(bool bCondition, uint32_t timeoutMs, uint16_t mask, uint16_t* pBits)
{
    uint16_t bits = 0;
    CCritSectionLocker locker(&m_lock);
    const uint16_t present = static_cast<uint16_t>((bCondition ? m_iCondition : m_iEvent) & mask);
    // A mask of 0 could not be met by any bit, so it returns at once with no bits instead of
    // running to the time-out.
    if (present != 0 || mask == 0) {
        if (!bCondition) {
            ClearEventBits(present);
        }
        if (pBits != nullptr) {
            *pBits = present;
        }
        return 0;
    }
    m_WaitEvent.Set();  // an earlier waiter gives way
    // Tells this wait, once it is awake, whether a newer one has taken over the masks and the
    // result.
    const uint64_t generation = ++m_iWaitGeneration;
    m_iConditionWaitMask = bCondition ? mask : 0;
    m_iEventWaitMask = bCondition ? 0 : mask;
    m_iWaitResult = 0;
    // The event is manual reset, so the Set above would otherwise end this wait at once.
    m_WaitEvent.Reset();
    // This return leaves *pBits as it was, so a caller has to preset it.
    if (m_pAbortSource == nullptr) {
        m_iConditionWaitMask = 0;
        m_iEventWaitMask = 0;
        return QvScpiWait_DeviceClear;
    }
    CQvEvent* events[2] = {&m_pAbortSource->ClearEvent(), &m_WaitEvent};
    // ModifyCondition needs the lock to meet the mask. The lock is re-entrant, so a caller that
    // already holds it would keep it held for the whole wait.
    locker.Unlock();
    const uint32_t woken = CQvEvent::WaitForAny(2, events, timeoutMs);
    locker.Lock();
    int32_t result = 0;
    if (woken == 1) {
        // A replaced wait returns 0 like a success but with no bits, so a caller has to look at
        // *pBits as well as the result.
        bits = generation == m_iWaitGeneration ? m_iWaitResult : 0;
        if (!bCondition) {
            ClearEventBits(bits);
        }
    } else if (woken == 0) {
        result = QvScpiWait_DeviceClear;
    } else if (woken == CQvEvent::WaitResult_Timeout) {
        result = QvScpiWait_TimedOut;
    } else {
        QV_SYSTEM_ERROR("false", nullptr, "Invalid result waiting for event.", -1);
    }
    // A later waiter that took over keeps its mask and its wake-up.
    if (generation == m_iWaitGeneration) {
        m_iConditionWaitMask = 0;
        m_iEventWaitMask = 0;
        m_iWaitResult = 0;
        m_WaitEvent.Reset();
    }
    if (pBits != nullptr) {
        *pBits = bits;
    }
    return result;
}

int32_t CScpiStatusRegister::WaitForEvent(uint32_t timeoutMs, uint16_t mask, uint16_t* pBits)
{
    return Wait(false, timeoutMs, mask, pBits);
}

int32_t CScpiStatusRegister::WaitForCondition(uint32_t timeoutMs, uint16_t mask, uint16_t* pBits)
{
    return Wait(true, timeoutMs, mask, pBits);
}

void CScpiStatusRegister::ClearEvent()
{
    CCritSectionLocker locker(&m_lock);
    m_iEvent = 0;
    if (m_pParent != nullptr) {
        // Clearing never creates a negative-transition event in the parent.
        const uint16_t saved = m_pParent->GetNegativeTransition();
        m_pParent->SetNegativeTransition(0);
        // Sent without comparing summaries first; if the parent's bit is already 0, its
        // ModifyCondition returns without effect.
        UpdateParent(false);
        m_pParent->SetNegativeTransition(saved);
    }
}

void CScpiStatusRegister::Preset()
{
    CCritSectionLocker locker(&m_lock);
    // SetEnable and not a plain store, so a summary that changes with the preset enable reaches
    // the parent. Condition and latched events are left alone.
    SetEnable(m_iPresetEnable);
    m_iNegativeTransition = m_iPresetNegativeTransition;
    m_iPositiveTransition = m_iPresetPositiveTransition;
}

void CScpiStatusRegister::SetNegativeTransition(uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    m_iNegativeTransition = value;
}

void CScpiStatusRegister::SetTransitionWithParents(uint16_t CScpiStatusRegister::*pFilter, uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    // Writes the field itself and not through the virtual setters, so the empty setters of a
    // condition register do not stop the walk to its parents.
    this->*pFilter = value;
    if (m_pParent != nullptr && m_bParentUpdate) {
        uint16_t parentValue = 0;
        {
            CCritSectionLocker parentLocker(&m_pParent->m_lock);
            parentValue = m_pParent->*pFilter;
        }
        m_pParent->SetTransitionWithParents(pFilter, static_cast<uint16_t>(parentValue | m_iParentBitMask));
    }
}

void CScpiStatusRegister::SetNegativeTransitionWithParents(uint16_t value)
{
    SetTransitionWithParents(&CScpiStatusRegister::m_iNegativeTransition, value);
}

uint16_t CScpiStatusRegister::GetNegativeTransition()
{
    CCritSectionLocker locker(&m_lock);
    return m_iNegativeTransition;
}

void CScpiStatusRegister::SetPositiveTransition(uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    m_iPositiveTransition = value;
}

void CScpiStatusRegister::SetPositiveTransitionWithParents(uint16_t value)
{
    SetTransitionWithParents(&CScpiStatusRegister::m_iPositiveTransition, value);
}

uint16_t CScpiStatusRegister::GetPositiveTransition()
{
    CCritSectionLocker locker(&m_lock);
    return m_iPositiveTransition;
}

void CScpiStatusRegister::SetParentUpdate(bool bUpdate)
{
    CCritSectionLocker locker(&m_lock);
    m_bParentUpdate = bUpdate;
}

bool CScpiStatusRegister::GetParentUpdate()
{
    CCritSectionLocker locker(&m_lock);
    return m_bParentUpdate;
}

void CScpiStatusRegister::GetParent(IQVScpiStatusRegister** ppParent, uint16_t* pBitMask)
{
    CCritSectionLocker locker(&m_lock);
    if (ppParent != nullptr) {
        *ppParent = m_pParent;
    }
    if (pBitMask != nullptr) {
        *pBitMask = m_iParentBitMask;
    }
}

void CScpiStatusRegister::ResetConditionBit(uint32_t bit)
{
    if (bit >= 16) {
        return;
    }
    CCritSectionLocker locker(&m_lock);
    // With the filter at 0 the falling bit latches no event. The lock is held until the filter is
    // restored, so no other thread can change the condition under the borrowed setting.
    const uint16_t saved = m_iNegativeTransition;
    m_iNegativeTransition = 0;
    ModifyCondition(static_cast<uint16_t>(1u << bit), 0);
    m_iNegativeTransition = saved;
}

void CScpiStatusRegister::SetConditionValue(uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    m_iCondition = value;
}

void CScpiStatusRegister::ModifyCondition(uint16_t mask, uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    // Without an edge there is no event, no wake-up and no call to the parent.
    if (((m_iCondition ^ value) & mask) == 0) {
        return;
    }
    const uint16_t old = m_iCondition;
    const uint16_t now = static_cast<uint16_t>((old & ~mask) | (value & mask));
    m_iCondition = now;
    const bool before = (m_iEvent & m_iEnable) != 0;
    // Falling bits pass the negative filter and rising bits the positive one, and both are ORed
    // onto events still unread. Condition 0x0001 with mask 0x0003 and value 0x0002 becomes 0x0002;
    // NTR 0 and PTR 0xFFFF latch 0x0002, while NTR 0xFFFF would make it 0x0003.
    m_iEvent =
        static_cast<uint16_t>(m_iEvent | (m_iNegativeTransition & old & ~now) | (m_iPositiveTransition & ~old & now));
    WakeConditionWait(now);
    WakeEventWait(m_iEvent);
    const bool after = (m_iEvent & m_iEnable) != 0;
    // While the summary stays set, further events send nothing up; the parent sees a new edge only
    // after the summary has dropped.
    if (before != after) {
        UpdateParent(after);
    }
}

// Both steps run under one hold of the lock, so no other thread reads the bits as set, yet the
// first step can wake a condition wait. Bits that were already set give just the falling edge.
void CScpiStatusRegister::PulseCondition(uint16_t mask)
{
    CCritSectionLocker locker(&m_lock);
    ModifyCondition(mask, mask);
    ModifyCondition(mask, 0);
}

void CScpiStatusRegister::ClearCondition()
{
    CCritSectionLocker locker(&m_lock);
    m_iCondition = 0;
}

bool CScpiStatusRegister::IsSummarySet()
{
    CCritSectionLocker locker(&m_lock);
    return (m_iEvent & m_iEnable) != 0;
}

// Gives one consistent snapshot and, unlike ReadEvent, leaves the event bits latched. A null
// pointer skips its value.
void CScpiStatusRegister::GetRegisterValues(uint16_t* pCondition, uint16_t* pNegative, uint16_t* pPositive,
                                            uint16_t* pEvent, uint16_t* pEnable)
{
    CCritSectionLocker locker(&m_lock);
    if (pCondition != nullptr) {
        *pCondition = m_iCondition;
    }
    if (pNegative != nullptr) {
        *pNegative = m_iNegativeTransition;
    }
    if (pPositive != nullptr) {
        *pPositive = m_iPositiveTransition;
    }
    if (pEvent != nullptr) {
        *pEvent = m_iEvent;
    }
    if (pEnable != nullptr) {
        *pEnable = m_iEnable;
    }
}

// Only links the registers: a summary already set at this moment is not sent to the new parent.
void CScpiStatusRegister::SetParent(CScpiStatusRegister* pParent, uint16_t bitMask)
{
    CCritSectionLocker locker(&m_lock);
    m_pParent = pParent;
    m_iParentBitMask = pParent != nullptr ? bitMask : 0;
}

// Keeps the bare pointer. Wait uses the source's event with the lock released, so the source has
// to outlive the waits in progress.
void CScpiStatusRegister::SetAbortSource(const IClearSignalSource* pSource)
{
    CCritSectionLocker locker(&m_lock);
    m_pAbortSource = pSource;
}

void CScpiStatusRegister::UpdateParent(bool bSummary)
{
    if (m_pParent != nullptr && m_bParentUpdate && m_iParentBitMask != 0) {
        m_pParent->ModifyCondition(m_iParentBitMask, bSummary ? m_iParentBitMask : 0);
    }
}

CConditionRegister::CConditionRegister(bool bEnableAll, uint16_t validMask)
    : CScpiStatusRegister(bEnableAll), m_iValidMask(validMask)
{
    // The base class has set the enable to 0xFFFF or 0; a valid mask of 0x00FF makes that 0x00FF
    // or 0. The preset enable below is the full valid mask in both cases.
    m_iEnable = static_cast<uint16_t>(m_iEnable & validMask);
    m_iNegativeTransition = 0;
    m_iPositiveTransition = 0;
    m_iPresetNegativeTransition = 0;
    m_iPresetPositiveTransition = 0;
    m_iEvent = 0;
    m_iPresetEnable = validMask;
}

// Compares after masking, so a write that differs only in invalid bits changes nothing. The
// summary comes from the condition, so enabling a bit that is set now raises the parent's bit at
// once.
void CConditionRegister::SetEnable(uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    const uint16_t enable = static_cast<uint16_t>(value & m_iValidMask);
    if (enable == m_iEnable) {
        return;
    }
    const bool before = (m_iCondition & m_iEnable) != 0;
    m_iEnable = enable;
    const bool after = (m_iCondition & m_iEnable) != 0;
    if (before != after) {
        UpdateParent(after);
    }
}

void CConditionRegister::Preset()
{
    SetEnable(static_cast<uint16_t>(m_iValidMask & m_iPresetEnable));
}

// Nothing is latched: the parent's bit follows the condition both ways and drops with the last
// enabled bit. With valid mask 0x00FF, value 0x0101 under mask 0xFFFF stores 0x0001. Event waits
// are not woken, since the event value stays 0.
void CConditionRegister::ModifyCondition(uint16_t mask, uint16_t value)
{
    CCritSectionLocker locker(&m_lock);
    const uint16_t old = static_cast<uint16_t>(m_iCondition & m_iValidMask);
    const uint16_t now = static_cast<uint16_t>(((old & ~mask) | (value & mask)) & m_iValidMask);
    if (now == old) {
        return;
    }
    m_iCondition = now;
    WakeConditionWait(now);
    const bool before = (old & m_iEnable) != 0;
    const bool after = (now & m_iEnable) != 0;
    if (before != after) {
        UpdateParent(after);
    }
}

bool CConditionRegister::IsSummarySet()
{
    CCritSectionLocker locker(&m_lock);
    return (m_iCondition & m_iEnable) != 0;
}

void CConditionRegister::GetRegisterValues(uint16_t* pCondition, uint16_t* pNegative, uint16_t* pPositive,
                                           uint16_t* pEvent, uint16_t* pEnable)
{
    CCritSectionLocker locker(&m_lock);
    if (pCondition != nullptr) {
        *pCondition = m_iCondition;
    }
    if (pNegative != nullptr) {
        *pNegative = 0;
    }
    if (pPositive != nullptr) {
        *pPositive = 0;
    }
    if (pEvent != nullptr) {
        *pEvent = 0;
    }
    if (pEnable != nullptr) {
        *pEnable = m_iEnable;
    }
}

}  // namespace QvOrvane
