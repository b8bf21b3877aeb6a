/*
 * Keeps a matrix of cells, each with its own condition, enable, transition filters and event, and
 * folds active cells into ordinary status registers or a parent matrix. SetCellCondition and
 * PulseCellCondition turn edges into events; UpdateCellSummary passes the OR of a row or column to
 * the targets that m_eMode selects. Matrix access addresses cells by row or column, while standard
 * access goes straight to the target registers. One process-wide lock guards the state and is
 * released while a wait blocks. Mode and targets must be set before summaries go anywhere, and a
 * cell wait needs a clear event or source.
 */
#include "QvScpiStatusRegisterExtended.h"

#include <algorithm>

#include "QvScpiStatusRegister.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr uint32_t kLow16 = 0xFFFFu;

bool ValidIndex(uint32_t index)
{
    return index < CScpiStatusRegisterExtended::kSize;
}
bool ValidStandardAspect(uint32_t aspect)
{
    return aspect <= 2;
}
bool ValidMatrixAspect(uint32_t aspect)
{
    return aspect <= 1;
}
bool ValidReadDetail(uint32_t detail)
{
    // A plain upper bound, so Detail_Event has to stay the highest detail value.
    return detail <= CScpiStatusRegisterExtended::Detail_Event;
}
bool ValidWriteDetail(uint32_t detail)
{
    // Relies on the enumerator order: enable and the two filters must lie together, which keeps
    // condition and event out of the write paths.
    return detail >= CScpiStatusRegisterExtended::Detail_Enable &&
           detail <= CScpiStatusRegisterExtended::Detail_PositiveTransition;
}
bool IsWaitDetail(uint32_t detail)
{
    return detail == CScpiStatusRegisterExtended::Detail_Condition ||
           detail == CScpiStatusRegisterExtended::Detail_Event;
}

// Raises a system error and does not come back, so the callers need no return after it.
[[noreturn]] void InvalidAspect()
{
    QV_SYSTEM_ERROR("false", nullptr, "Invalid register aspect.", -1);
}
[[noreturn]] void InvalidDetail()
{
    QV_SYSTEM_ERROR("false", nullptr, "Invalid register detail.", -1);
}

// Turns a target that was not set into a system error before it is dereferenced.
void CheckRegister(CScpiStatusRegister* pRegister)
{
    if (pRegister == nullptr) {
        QV_SYSTEM_ERROR("p_Register != NULL", nullptr, "Null pointer detected (p_Register)", -3);
    }
}

// The masked value of a part of a standard register; EVENt bits read are cleared.
uint16_t GetStandardRegisterValue(CScpiStatusRegister* pRegister, uint32_t detail, uint16_t mask)
{
    CheckRegister(pRegister);
    switch (detail) {
    case CScpiStatusRegisterExtended::Detail_Condition: return pRegister->GetCondition() & mask;
    case CScpiStatusRegisterExtended::Detail_Enable: return pRegister->GetEnable() & mask;
    case CScpiStatusRegisterExtended::Detail_NegativeTransition: return pRegister->GetNegativeTransition() & mask;
    case CScpiStatusRegisterExtended::Detail_PositiveTransition: return pRegister->GetPositiveTransition() & mask;
    // This is Detail_Event once the caller has checked the detail. Clearing the masked bits may
    // also drop the register's summary in its parent.
    default: return pRegister->ReadEventBits(mask);
    }
}

// Writes (old AND NOT mask) OR (value AND mask) into ENABle, NTRansition or
// PTRansition, with or without the parents' same part.
void SetStandardRegisterValue(CScpiStatusRegister* pRegister, uint32_t detail, uint16_t value, uint16_t mask,
                              bool bWithParents)
{
    CheckRegister(pRegister);
    // Read with the full mask so that bits outside mask survive the write: old 0x00F0, value
    // 0xFFFF and mask 0x0001 give 0x00F1. The detail must be a writable one, because reading
    // Detail_Event here would clear events.
    const uint16_t old = GetStandardRegisterValue(pRegister, detail, 0xFFFF);
    const auto merged = static_cast<uint16_t>((old & ~mask) | (value & mask));
    switch (detail) {
    case CScpiStatusRegisterExtended::Detail_Enable:
        bWithParents ? pRegister->SetEnableWithParents(merged) : pRegister->SetEnable(merged);
        break;
    case CScpiStatusRegisterExtended::Detail_NegativeTransition:
        bWithParents ? pRegister->SetNegativeTransitionWithParents(merged) : pRegister->SetNegativeTransition(merged);
        break;
    case CScpiStatusRegisterExtended::Detail_PositiveTransition:
        bWithParents ? pRegister->SetPositiveTransitionWithParents(merged) : pRegister->SetPositiveTransition(merged);
        break;
    default: break;
    }
}

// Serves the summaries, where a missing target or a bit above 15 means there is nothing to pass on
// and is no error. The mask cuts the value 0xFFFF down to the one bit.
void SetConditionBitOf(CScpiStatusRegister* pRegister, uint32_t bit, bool bSet)
{
    if (pRegister != nullptr && bit < 16) {
        const auto mask = static_cast<uint16_t>(1u << bit);
        pRegister->ModifyCondition(mask, bSet ? 0xFFFF : 0);
    }
}

}  // namespace

// One lock serves all extended registers, because a cell change can run on into a parent matrix
// and its targets; with a lock for each matrix, their order would matter. It has to be re-entrant,
// as methods call each other while holding it. The static is built on first use, which C++ makes
// thread-safe.
CCritSection& GetExtendedRegisterLock()
{
    static CCritSection s_ExtendedRegisterLock;
    return s_ExtendedRegisterLock;
}

// Lets row and column access share one loop: aspect 0 fixes the row and runs k over the columns,
// aspect 1 does the reverse. Aspect 1 with index 3 and k 5 is row 5, column 3.
void CScpiStatusRegisterExtended::CellOf(uint32_t aspect, uint32_t index, uint32_t k, uint32_t* pRow, uint32_t* pColumn)
{
    *pRow = aspect == 0 ? index : k;
    *pColumn = aspect == 0 ? k : index;
}

// A cell counts towards a summary when its enable and its event are both set; condition and
// filters play no part.
bool CScpiStatusRegisterExtended::IsActive(uint32_t row, uint32_t column)
{
    return Byte(row, column, Detail_Enable) != 0 && Byte(row, column, Detail_Event) != 0;
}

bool CScpiStatusRegisterExtended::IsRowActive(uint32_t row)
{
    for (uint32_t c = 0; c < kSize; ++c) {
        if (IsActive(row, c)) {
            return true;
        }
    }
    return false;
}

bool CScpiStatusRegisterExtended::IsColumnActive(uint32_t column)
{
    for (uint32_t r = 0; r < kSize; ++r) {
        if (IsActive(r, column)) {
            return true;
        }
    }
    return false;
}

// Column 0 has no map entry and column n uses entry n - 1: with the map {4, 0xFFFFFFFF}, column 1
// gives bit 4 and column 2 gives none. *pBit is written only when the result is true.
bool CScpiStatusRegisterExtended::MappedBit(uint32_t column, uint32_t* pBit) const
{
    if (column == 0 || column > m_aBitMap.size()) {
        return false;
    }
    const uint32_t bit = m_aBitMap[column - 1];
    if (bit >= 16) {
        return false;  // 0xFFFFFFFF names no bit; larger shifts have no 16-bit meaning
    }
    *pBit = bit;
    return true;
}

// Aspects 0 and 1 both lead to the base register here, although they mean row and column in matrix
// access. The result can be null.
CScpiStatusRegister* CScpiStatusRegisterExtended::StandardRegister(uint32_t aspect)
{
    return aspect == 2 ? m_pInstRegister : m_pBaseRegister;
}

// Recomputes what a cell contributes after its enable or event changed. Mode 1 feeds row bits to
// the base register and column bits to the instance register, mode 2 maps the column to a bit of
// the mapped register, and mode 3 drives the cell of the same column in the parent's row. Other
// modes pass nothing on.
void CScpiStatusRegisterExtended::UpdateCellSummary(uint32_t row, uint32_t column)
{
    // A row with the top bit set, such as 0xFFFFFFFF, turns negative in the cast and stands for no
    // parent row.
    const bool parentRowValid = m_pParentExtended != nullptr && static_cast<int32_t>(m_iParentRow) >= 0;
    uint32_t bit = 0;
    // One active cell settles the OR as true, so no scan is needed.
    if (IsActive(row, column)) {
        switch (m_eMode) {
        case 1:
            SetConditionBitOf(m_pBaseRegister, row, true);
            SetConditionBitOf(m_pInstRegister, column, true);
            break;
        case 2:
            if (MappedBit(column, &bit)) {
                SetConditionBitOf(m_pMappedRegister, bit, true);
            }
            break;
        case 3:
            if (parentRowValid) {
                // For the parent this is an ordinary condition change: its own filters decide
                // whether an event results, and its own mode carries that further.
                m_pParentExtended->SetCellCondition(m_iParentRow, column, true);
            }
            break;
        default: break;
        }
        return;
    }
    // Other cells of the row or column may still be active, so a bit drops only when the scan
    // finds none. If just cells (2,1) and (2,4) were active in mode 1, clearing (2,1) drops
    // instance bit 1 and keeps base bit 2.
    switch (m_eMode) {
    case 1:
        SetConditionBitOf(m_pBaseRegister, row, IsRowActive(row));
        SetConditionBitOf(m_pInstRegister, column, IsColumnActive(column));
        break;
    case 2:
        if (MappedBit(column, &bit)) {
            SetConditionBitOf(m_pMappedRegister, bit, IsColumnActive(column));
        }
        break;
    case 3:
        if (parentRowValid) {
            m_pParentExtended->SetCellCondition(m_iParentRow, column, IsColumnActive(column));
        }
        break;
    default: break;
    }
}

// Reads and clears the event of one cell and tells whether it was set. The caller holds the
// process-wide lock.
bool CScpiStatusRegisterExtended::ReadCellEvent(uint32_t row, uint32_t column)
{
    uint8_t& event = Byte(row, column, Detail_Event);
    if (event == 0) {
        return false;
    }
    const bool wasActive = Byte(row, column, Detail_Enable) != 0;
    event = 0;
    if (wasActive) {
        // Must follow the zeroing, since UpdateCellSummary judges the cell by its current bytes.
        UpdateCellSummary(row, column);
    }
    return true;
}

// Ends the wait once a watched byte is non-zero. The slice describes bytes of m_aCells by start,
// length and stride; length 0 means that nothing is watched.
void CScpiStatusRegisterExtended::CheckWaitSlice()
{
    if (m_WaitSlice.length == 0) {
        return;
    }
    bool hit = false;
    for (uint32_t i = 0; i < m_WaitSlice.length; ++i) {
        hit = hit || m_aCells[m_WaitSlice.start + i * m_WaitSlice.stride] != 0;
    }
    if (!hit) {
        return;
    }
    // The whole slice is copied, zeros included, so that position i still names the i-th cell. The
    // copy also preserves a condition that falls back before the waiter runs.
    m_aWaitHits.resize(m_WaitSlice.length);
    for (uint32_t i = 0; i < m_WaitSlice.length; ++i) {
        m_aWaitHits[i] = m_aCells[m_WaitSlice.start + i * m_WaitSlice.stride];
    }
    // Dropping the slice makes the hit one-shot, so later changes cannot overwrite the copy before
    // the waiter takes it.
    m_WaitSlice = {};
    m_WaitEvent.Set();
}

// ---- standard access

bool CScpiStatusRegisterExtended::GetRegisterValue(uint32_t aspect, uint32_t detail, uint32_t* pValue)
{
    // Bad arguments give false and leave *pValue alone, whereas a valid aspect whose register is
    // not set ends in the system error of CheckRegister.
    if (!ValidStandardAspect(aspect) || !ValidReadDetail(detail) || pValue == nullptr) {
        return false;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    *pValue = GetStandardRegisterValue(StandardRegister(aspect), detail, 0xFFFF);
    return true;
}

bool CScpiStatusRegisterExtended::SetRegisterValue(uint32_t aspect, uint32_t detail, uint32_t value, uint32_t mask)
{
    if (!ValidStandardAspect(aspect) || !ValidWriteDetail(detail)) {
        return false;
    }
    // Keeps the read and the write of the merge together against other threads that come through
    // this class.
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    SetStandardRegisterValue(StandardRegister(aspect), detail, static_cast<uint16_t>(value),
                             static_cast<uint16_t>(mask), false);
    return true;
}

// The mask holds just the one bit, so reading an event bit leaves the register's other events
// latched.
bool CScpiStatusRegisterExtended::GetRegisterBit(uint32_t aspect, uint32_t detail, uint32_t bit, bool* pValue)
{
    if (!ValidStandardAspect(aspect) || !ValidReadDetail(detail) || !ValidIndex(bit) || pValue == nullptr) {
        return false;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    *pValue = GetStandardRegisterValue(StandardRegister(aspect), detail, static_cast<uint16_t>(1u << bit)) != 0;
    return true;
}

bool CScpiStatusRegisterExtended::SetRegisterBit(uint32_t aspect, uint32_t detail, uint32_t bit, bool bValue)
{
    // Comes before the shift below, because shifting a 32-bit value by 32 or more is undefined.
    if (!ValidIndex(bit)) {
        return false;
    }
    return SetRegisterValue(aspect, detail, bValue ? kLow16 : 0, 1u << bit);
}

// Unlike SetRegisterValue, a wrong aspect or detail is a system error here and not a false.
bool CScpiStatusRegisterExtended::SetRegisterValueWithParents(uint32_t aspect, uint32_t detail, uint32_t value,
                                                              uint32_t mask)
{
    if (!ValidStandardAspect(aspect)) {
        InvalidAspect();
    }
    if (!ValidWriteDetail(detail)) {
        InvalidDetail();
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    SetStandardRegisterValue(StandardRegister(aspect), detail, static_cast<uint16_t>(value),
                             static_cast<uint16_t>(mask), true);
    return true;
}

// A bit out of range gives false, while aspect and detail are judged by the called method, which
// raises a system error.
bool CScpiStatusRegisterExtended::SetRegisterBitWithParents(uint32_t aspect, uint32_t detail, uint32_t bit, bool bValue)
{
    if (!ValidIndex(bit)) {
        return false;
    }
    return SetRegisterValueWithParents(aspect, detail, bValue ? kLow16 : 0, 1u << bit);
}

// maxAspect is 2 for the standard registers and 1 for the matrix. Enable and the filters are
// refused, as condition and event are the only details a wait can watch.
void CScpiStatusRegisterExtended::CheckWaitArguments(uint32_t aspect, uint32_t detail, uint32_t maxAspect)
{
    if (aspect > maxAspect) {
        InvalidAspect();
    }
    if (!IsWaitDetail(detail)) {
        InvalidDetail();
    }
}

int32_t CScpiStatusRegisterExtended::WaitRegisterValue(uint32_t aspect, uint32_t detail, uint32_t timeoutMs,
                                                       uint32_t mask, uint32_t* pValue)
{
    CheckWaitArguments(aspect, detail, 2);
    CScpiStatusRegister* pRegister = nullptr;
    {
        CCritSectionLocker locker(&GetExtendedRegisterLock());
        // Only the pointer is fetched under the lock, so the target register has to stay alive
        // until the wait is over.
        pRegister = StandardRegister(aspect);
    }
    CheckRegister(pRegister);
    // The register waits under its own lock; holding the process-wide lock
    // here would stop every other extended register for the whole wait.
    uint16_t bits = 0;
    const auto mask16 = static_cast<uint16_t>(mask);
    const int32_t result = detail == Detail_Condition ? pRegister->WaitForCondition(timeoutMs, mask16, &bits)
                                                      : pRegister->WaitForEvent(timeoutMs, mask16, &bits);
    if (pValue != nullptr) {
        *pValue = bits & mask16;
    }
    return result;
}

int32_t CScpiStatusRegisterExtended::WaitRegisterBit(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t bit,
                                                     bool* pValue)
{
    CheckWaitArguments(aspect, detail, 2);
    if (pValue != nullptr) {
        *pValue = false;
    }
    // A bit outside the range counts as a finished wait, with result 0 and value false.
    if (!ValidIndex(bit)) {
        return 0;
    }
    uint32_t value = 0;
    const int32_t result = WaitRegisterValue(aspect, detail, timeoutMs, 1u << bit, &value);
    if (pValue != nullptr) {
        *pValue = value != 0;
    }
    return result;
}

// ---- matrix access

bool CScpiStatusRegisterExtended::GetDetailValue(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t* pValue)
{
    if (!ValidMatrixAspect(aspect) || !ValidReadDetail(detail) || !ValidIndex(index) || pValue == nullptr) {
        return false;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    uint32_t value = 0;
    for (uint32_t k = 0; k < kSize; ++k) {
        uint32_t row = 0;
        uint32_t column = 0;
        CellOf(aspect, index, k, &row, &column);
        // Each event read clears its cell and recomputes the summary at once, so targets may drop
        // in the middle of the loop. For aspect 0 and index 2, set cells (2,1) and (2,3) give
        // 0x000A.
        const bool set = detail == Detail_Event ? ReadCellEvent(row, column) : Byte(row, column, detail) != 0;
        value |= set ? (1u << k) : 0u;
    }
    *pValue = value;
    CheckWaitSlice();
    return true;
}

bool CScpiStatusRegisterExtended::SetDetailValue(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t value,
                                                 uint32_t mask)
{
    if (!ValidMatrixAspect(aspect) || !ValidWriteDetail(detail) || !ValidIndex(index)) {
        return false;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    for (uint32_t k = 0; k < kSize; ++k) {
        if ((mask & (1u << k)) == 0) {
            continue;
        }
        uint32_t row = 0;
        uint32_t column = 0;
        CellOf(aspect, index, k, &row, &column);
        // Taken before the byte is written, to detect a flip: enabling a cell whose event is
        // already latched makes it active at once.
        const bool wasActive = IsActive(row, column);
        Byte(row, column, detail) = (value & (1u << k)) != 0 ? 1 : 0;
        // The filters shape later edges only, so writing them cannot change a summary.
        if (detail == Detail_Enable && wasActive != IsActive(row, column)) {
            UpdateCellSummary(row, column);
        }
    }
    CheckWaitSlice();
    return true;
}

// Consumes at most the one event, so the other cells of the row or column keep theirs.
bool CScpiStatusRegisterExtended::GetDetailBit(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t bit,
                                               bool* pValue)
{
    if (!ValidMatrixAspect(aspect) || !ValidReadDetail(detail) || !ValidIndex(index) || !ValidIndex(bit) ||
        pValue == nullptr) {
        return false;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    uint32_t row = 0;
    uint32_t column = 0;
    CellOf(aspect, index, bit, &row, &column);
    *pValue = detail == Detail_Event ? ReadCellEvent(row, column) : Byte(row, column, detail) != 0;
    CheckWaitSlice();
    return true;
}

bool CScpiStatusRegisterExtended::SetDetailBit(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t bit,
                                               bool bValue)
{
    if (!ValidMatrixAspect(aspect) || !ValidWriteDetail(detail) || !ValidIndex(index) || !ValidIndex(bit)) {
        return false;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    uint32_t row = 0;
    uint32_t column = 0;
    CellOf(aspect, index, bit, &row, &column);
    const bool wasActive = IsActive(row, column);
    Byte(row, column, detail) = bValue ? 1 : 0;
    if (detail == Detail_Enable && wasActive != IsActive(row, column)) {
        UpdateCellSummary(row, column);
    }
    CheckWaitSlice();
    return true;
}

// Opens the way up for a cell: the same part, enable or filter, is also set for its target bit and
// in the registers above that. Bits are only added here; nothing is cleared.
void CScpiStatusRegisterExtended::PropagateDetailBit(uint32_t row, uint32_t column, uint32_t detail)
{
    uint32_t bit = 0;
    switch (m_eMode) {
    case 1:
        // Tested here because SetStandardRegisterValue treats a null register as a system error.
        if (m_pBaseRegister != nullptr) {
            SetStandardRegisterValue(m_pBaseRegister, detail, 0xFFFF, static_cast<uint16_t>(1u << row), true);
        }
        if (m_pInstRegister != nullptr) {
            SetStandardRegisterValue(m_pInstRegister, detail, 0xFFFF, static_cast<uint16_t>(1u << column), true);
        }
        break;
    case 2:
        if (m_pMappedRegister != nullptr && MappedBit(column, &bit)) {
            SetStandardRegisterValue(m_pMappedRegister, detail, 0xFFFF, static_cast<uint16_t>(1u << bit), true);
        }
        break;
    case 3:
        if (m_pParentExtended != nullptr && static_cast<int32_t>(m_iParentRow) >= 0) {
            // Aspect 0 makes m_iParentRow the row and column the bit, and the parent goes on with
            // its own mode. The chain of parents must not form a loop, as the calls recurse along
            // it.
            m_pParentExtended->SetDetailBitAndTargets(0, detail, m_iParentRow, column, true);
        }
        break;
    default: break;
    }
}

bool CScpiStatusRegisterExtended::SetDetailValueAndTargets(uint32_t aspect, uint32_t detail, uint32_t index,
                                                           uint32_t value, uint32_t mask)
{
    // Taken again inside SetDetailValue; holding it here as well keeps other matrix calls from
    // running between the cell write and the propagation.
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    if (!SetDetailValue(aspect, detail, index, value, mask)) {
        return false;
    }
    for (uint32_t k = 0; k < kSize; ++k) {
        // Only bits written as 1 go on to the targets: value 0x0005 with mask 0x0003 propagates k
        // = 0 alone. Clearing a cell leaves the targets as they are, since other cells may share
        // them.
        if ((mask & value & (1u << k)) != 0) {
            uint32_t row = 0;
            uint32_t column = 0;
            CellOf(aspect, index, k, &row, &column);
            PropagateDetailBit(row, column, detail);
        }
    }
    CheckWaitSlice();
    return true;
}

bool CScpiStatusRegisterExtended::SetDetailBitAndTargets(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t bit,
                                                         bool bValue)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    if (!SetDetailBit(aspect, detail, index, bit, bValue)) {
        return false;
    }
    if (bValue) {
        uint32_t row = 0;
        uint32_t column = 0;
        CellOf(aspect, index, bit, &row, &column);
        PropagateDetailBit(row, column, detail);
    }
    CheckWaitSlice();
    return true;
}

// ---- waits on cells

// The caller's locker is left and taken again around the wait; the analysis
// cannot follow a locker passed by reference.
QV_NO_THREAD_SAFETY_ANALYSIS
int32_t CScpiStatusRegisterExtended::WaitOnSlice(CCritSectionLocker& locker, uint32_t aspect, uint32_t detail,
                                                 uint32_t index, uint32_t low, uint32_t high, uint32_t timeoutMs,
                                                 std::vector<uint8_t>* pHits)
{
    // A clear source is asked for its event at the start of each wait and takes precedence over
    // the fixed event. One of the two is required.
    CQvEvent* const pDeviceClear = m_pClearSource != nullptr ? &m_pClearSource->ClearEvent() : m_pDeviceClearEvent;
    if (pDeviceClear == nullptr) {
        QV_SYSTEM_ERROR("m_WaitCondition[0] != 0", nullptr, "Missing device clear event handle.", -3);
    }
    // A wait in progress is woken and gives up its watch.
    m_WaitEvent.Set();
    uint32_t row = 0;
    uint32_t column = 0;
    CellOf(aspect, index, low, &row, &column);
    // Cells lie row by row with kDetails bytes each, so neighbours in a row are kDetails apart and
    // neighbours in a column kSize * kDetails. The bits from low to high thus form one strided
    // run: low 1 and high 4 watch 4 bytes.
    m_WaitSlice.start = CellIndex(row, column) + detail;
    m_WaitSlice.length = high - low + 1;
    m_WaitSlice.stride = aspect == 0 ? kDetails : kSize * kDetails;
    m_aWaitHits.clear();
    // Removes the signal meant for the earlier wait. It must come before CheckWaitSlice, whose
    // signal belongs to this one.
    m_WaitEvent.Reset();
    const uint64_t generation = ++m_iWaitGeneration;
    // Cells that are already set count as a hit, so the wait below returns at once and a change
    // made before it is not missed.
    CheckWaitSlice();

    CQvEvent* events[2] = {pDeviceClear, &m_WaitEvent};
    // Other threads can change cells only while the lock is free. As it is re-entrant, the
    // caller's locker has to be the only hold on it.
    locker.Unlock();
    const uint32_t waited = CQvEvent::WaitForAny(2, events, timeoutMs);
    locker.Lock();

    // A newer wait has installed its own slice, which an older one must not reset. An older wait
    // that is woken by the event returns 0 without hits.
    const bool mine = generation == m_iWaitGeneration;
    if (mine) {
        m_WaitSlice = {};
        m_WaitEvent.Reset();
    }
    // The position in events decides: the first entry is the device clear, the second a hit or a
    // newer wait.
    switch (waited) {
    case CQvEvent::WaitResult_Signaled: return kWaitDeviceClear;
    case CQvEvent::WaitResult_Signaled + 1:
        if (mine) {
            *pHits = m_aWaitHits;
        }
        return 0;
    case CQvEvent::WaitResult_Timeout: return kWaitTimedOut;
    default: QV_SYSTEM_ERROR("false", nullptr, "Invalid return code while waiting for event.", -1);
    }
}

int32_t CScpiStatusRegisterExtended::WaitDetailValue(uint32_t aspect, uint32_t detail, uint32_t timeoutMs,
                                                     uint32_t index, uint32_t mask, uint32_t* pBits)
{
    CheckWaitArguments(aspect, detail, 1);
    if (pBits != nullptr) {
        *pBits = 0;
    }
    const uint32_t mask16 = mask & kLow16;
    // An index or mask that names no cell ends at once with 0 and no bits.
    if (!ValidIndex(index) || mask16 == 0) {
        return 0;
    }
    // Narrows the watch to the span between the lowest and the highest mask bit: mask 0x0012 gives
    // low 1 and high 4. The loop ends because mask16 is not 0.
    uint32_t low = 0;
    while ((mask16 & (1u << low)) == 0) {
        ++low;
    }
    uint32_t high = kSize - 1;
    while ((mask16 & (1u << high)) == 0) {
        --high;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    std::vector<uint8_t> hits;
    const int32_t result = WaitOnSlice(locker, aspect, detail, index, low, high, timeoutMs, &hits);
    uint32_t bits = 0;
    // After a time-out or device clear hits is empty and bits stays 0. Otherwise hits[k - low]
    // belongs to bit k, and cells within the span but outside the mask are dropped.
    for (uint32_t k = low; k <= high && k - low < hits.size(); ++k) {
        if ((mask16 & (1u << k)) == 0 || hits[k - low] == 0) {
            continue;
        }
        bits |= 1u << k;
        // CheckWaitSlice copied the event without consuming it; this clears it as an ordinary read
        // would.
        if (detail == Detail_Event) {
            uint32_t row = 0;
            uint32_t column = 0;
            CellOf(aspect, index, k, &row, &column);
            ReadCellEvent(row, column);
        }
    }
    if (pBits != nullptr) {
        *pBits = bits;
    }
    return result;
}

int32_t CScpiStatusRegisterExtended::WaitDetailBit(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t index,
                                                   uint32_t bit, bool* pValue)
{
    bool value = false;
    if (pValue != nullptr) {
        *pValue = false;
    }
    // A bit that is already set ends the call at once, and a set event is consumed by this look.
    // Arguments that GetDetailBit refuses also return 0, with the value false.
    if (!GetDetailBit(aspect, detail, index, bit, &value) || value) {
        if (pValue != nullptr) {
            *pValue = value;
        }
        return 0;
    }
    CheckWaitArguments(aspect, detail, 1);
    // The lock was free after the first look; a bit set in between is caught by the CheckWaitSlice
    // inside WaitOnSlice.
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    std::vector<uint8_t> hits;
    const int32_t result = WaitOnSlice(locker, aspect, detail, index, bit, bit, timeoutMs, &hits);
    if (!hits.empty() && hits[0] != 0) {
        // Called for its side effect of clearing the event. The answer is true in any case,
        // because the hit copied during the wait counts even if the condition has dropped since.
        GetDetailBit(aspect, detail, index, bit, &value);
        if (pValue != nullptr) {
            *pValue = true;
        }
    }
    return result;
}

// ---- cells

bool CScpiStatusRegisterExtended::SetCellCondition(uint32_t row, uint32_t column, bool bValue)
{
    if (!ValidIndex(row) || !ValidIndex(column)) {
        return false;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    uint8_t& condition = Byte(row, column, Detail_Condition);
    uint8_t& event = Byte(row, column, Detail_Event);
    const bool old = condition != 0;
    const uint8_t oldEvent = event;
    // Events latch on edges, so writing the same value again adds nothing. With the filters of
    // Preset, positive 1 and negative 0, a change from 0 to 1 latches and one from 1 to 0 does
    // not.
    if ((!old && bValue && Byte(row, column, Detail_PositiveTransition) != 0) ||
        (old && !bValue && Byte(row, column, Detail_NegativeTransition) != 0)) {
        event = 1;
    }
    condition = bValue ? 1 : 0;
    // The summary depends on enable and event, so a condition change that latches no new event
    // passes nothing on.
    if ((oldEvent != 0) != (event != 0)) {
        UpdateCellSummary(row, column);
    }
    CheckWaitSlice();
    return true;
}

// Acts as if the condition went to 1 and back to 0. A cell at 0 has both edges, one already at 1
// just the falling one. The byte does not become 1 in between, so a wait on the condition does not
// see the pulse, while a wait on the event ends if a filter lets it latch.
bool CScpiStatusRegisterExtended::PulseCellCondition(uint32_t row, uint32_t column)
{
    if (!ValidIndex(row) || !ValidIndex(column)) {
        return false;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    uint8_t& condition = Byte(row, column, Detail_Condition);
    uint8_t& event = Byte(row, column, Detail_Event);
    const uint8_t oldEvent = event;
    if ((condition == 0 && Byte(row, column, Detail_PositiveTransition) != 0) ||
        Byte(row, column, Detail_NegativeTransition) != 0) {
        event = 1;
    }
    condition = 0;
    if ((oldEvent != 0) != (event != 0)) {
        UpdateCellSummary(row, column);
    }
    CheckWaitSlice();
    return true;
}

// Drops the target bits through ResetConditionBit or ResetCell, which latch no event.
// UpdateCellSummary would send a normal fall instead, which the negative filters of the targets
// could record.
void CScpiStatusRegisterExtended::ClearEvents()
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    for (uint32_t r = 0; r < kSize; ++r) {
        for (uint32_t c = 0; c < kSize; ++c) {
            Byte(r, c, Detail_Event) = 0;
        }
    }
    if (m_pInstRegister != nullptr) {
        m_pInstRegister->SetConditionValue(0);
    }
    switch (m_eMode) {
    case 1:
        for (uint32_t bit = 0; bit < kSize; ++bit) {
            if (m_pBaseRegister != nullptr) {
                m_pBaseRegister->ResetConditionBit(bit);
            }
            if (m_pInstRegister != nullptr) {
                m_pInstRegister->ResetConditionBit(bit);
            }
        }
        break;
    case 2:
        for (uint32_t bit : m_aBitMap) {
            // Entries of 16 and above name no bit, as in MappedBit.
            if (m_pMappedRegister != nullptr && bit < 16) {
                m_pMappedRegister->ResetConditionBit(bit);
            }
        }
        break;
    case 3:
        if (m_pParentExtended != nullptr && static_cast<int32_t>(m_iParentRow) >= 0) {
            // Resets the parent's row over its full width, so another matrix feeding the same row
            // would lose its bits as well.
            for (uint32_t c = 0; c < kSize; ++c) {
                m_pParentExtended->ResetCell(m_iParentRow, c);
            }
        }
        break;
    default: break;
    }
    CheckWaitSlice();
}

// A plain store: falling conditions latch no event, whatever the negative filter says, and events
// already latched stay.
void CScpiStatusRegisterExtended::ClearConditions()
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    for (uint32_t r = 0; r < kSize; ++r) {
        for (uint32_t c = 0; c < kSize; ++c) {
            Byte(r, c, Detail_Condition) = 0;
        }
    }
    CheckWaitSlice();
}

// Afterwards a cell records rising edges but counts towards no summary until it is enabled again.
// Conditions and latched events are kept, so enabling a cell with an old event makes it active at
// once.
void CScpiStatusRegisterExtended::Preset()
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    for (uint32_t r = 0; r < kSize; ++r) {
        for (uint32_t c = 0; c < kSize; ++c) {
            Byte(r, c, Detail_Enable) = 0;
            Byte(r, c, Detail_PositiveTransition) = 1;
            Byte(r, c, Detail_NegativeTransition) = 0;
        }
    }
    CheckWaitSlice();
}

// Called by a matrix that clears its row in this one. It makes no edge test, so it latches nothing
// even with the negative filter set.
void CScpiStatusRegisterExtended::ResetCell(uint32_t row, uint32_t column)
{
    if (!ValidIndex(row) || !ValidIndex(column)) {
        return;
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    Byte(row, column, Detail_Condition) = 0;
    Byte(row, column, Detail_Event) = 0;
}

// Copies raw cell bytes and, unlike GetDetailValue, leaves events latched. The buffer must hold
// rowCount * columnCount bytes, filled row after row: rows {2, 0} with 3 columns take 6 bytes, row
// 2 first.
bool CScpiStatusRegisterExtended::CopyDetailBytes(uint32_t detail, uint32_t rowCount, const uint32_t* pRows,
                                                  uint32_t columnCount, uint8_t* pBytes)
{
    if (!ValidReadDetail(detail) || columnCount > kSize || (rowCount != 0 && (pRows == nullptr || pBytes == nullptr))) {
        return false;
    }
    // All rows are checked before the first byte is written, so a refused call leaves the buffer
    // untouched.
    for (uint32_t i = 0; i < rowCount; ++i) {
        if (!ValidIndex(pRows[i])) {
            return false;
        }
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    for (uint32_t i = 0; i < rowCount; ++i) {
        for (uint32_t c = 0; c < columnCount; ++c) {
            *pBytes++ = Byte(pRows[i], c, detail);
        }
    }
    return true;
}

// ---- settings

void CScpiStatusRegisterExtended::SetParentExtended(IQVScpiStatusRegisterExtended* pExtended)
{
    // Null is refused here; SetTargets accepts it and can thus remove the parent.
    if (pExtended == nullptr) {
        QV_SYSTEM_ERROR("pExtended != NULL", nullptr, "Null pointer detected (pExtended)", -3);
    }
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    m_pParentExtended = pExtended;
}

IQVScpiStatusRegisterExtended* CScpiStatusRegisterExtended::GetParentExtended(
    IQVScpiStatusRegisterExtended** ppExtended)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    if (ppExtended != nullptr) {
        *ppExtended = m_pParentExtended;
    }
    return m_pParentExtended;
}

// Stores any value, but just 1, 2 and 3 pass summaries on. The switch itself moves no bits, so the
// targets of the former mode keep what they have.
void CScpiStatusRegisterExtended::SetMode(uint32_t mode)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    m_eMode = mode;
}

uint32_t CScpiStatusRegisterExtended::GetMode(uint32_t* pMode)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    if (pMode != nullptr) {
        *pMode = m_eMode;
    }
    return m_eMode;
}

// Replaces the whole map; columns beyond its length have no bit. Summaries are not recomputed for
// the new bits.
void CScpiStatusRegisterExtended::SetInstrumentBitMap(const std::vector<uint32_t>& bitMap)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    m_aBitMap = bitMap;
}

void CScpiStatusRegisterExtended::GetInstrumentBitMap(std::vector<uint32_t>& bitMap)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    bitMap = m_aBitMap;
}

// Matters in mode 3. Values from 0x80000000 up cut the link to the parent, as the users of the row
// test its sign.
void CScpiStatusRegisterExtended::SetParentRow(uint32_t row)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    m_iParentRow = row;
}

uint32_t CScpiStatusRegisterExtended::GetParentRow(uint32_t* pRow)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    if (pRow != nullptr) {
        *pRow = m_iParentRow;
    }
    return m_iParentRow;
}

void CScpiStatusRegisterExtended::SetDeviceClearEvent(CQvEvent* pEvent)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    m_pDeviceClearEvent = pEvent;
    // WaitOnSlice prefers the clear source, so it has to be dropped for pEvent to take effect.
    m_pClearSource = nullptr;
}

// The source is asked anew at each wait, so it must outlive its use there; a wait already blocking
// keeps the event it began with.
void CScpiStatusRegisterExtended::SetClearSignalSource(const IClearSignalSource* pSource)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    m_pClearSource = pSource;
    m_pDeviceClearEvent = nullptr;
}

// Replaces all four targets together, including a parent given to SetParentExtended before. Null
// switches a target off for summaries, but standard access to a null register is a system error.
void CScpiStatusRegisterExtended::SetTargets(CScpiStatusRegister* pBase, CScpiStatusRegister* pInstance,
                                             CScpiStatusRegister* pMapped,
                                             IQVScpiStatusRegisterExtended* pParentExtended)
{
    CCritSectionLocker locker(&GetExtendedRegisterLock());
    m_pBaseRegister = pBase;
    m_pInstRegister = pInstance;
    m_pMappedRegister = pMapped;
    m_pParentExtended = pParentExtended;
}

}  // namespace QvOrvane
