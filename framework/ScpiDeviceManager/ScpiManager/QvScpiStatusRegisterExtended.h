#pragma once
// CScpiStatusRegisterExtended: the per-instrument refinement of one SCPI
// status register of a manager. 16 rows (the bits of the base register) by 16
// columns (instruments) of cells, five detail bytes each; the enabled events
// of the cells are summarised by the mode: 1 into the base register (rows)
// and the instance register (columns), 2 into the mapped register through
// the instrument bit map, 3 into a row of the parent extended register.
//
// Threading: thread-safe. One process-wide recursive lock serialises every
// extended register (a mode-3 parent is entered again on the same thread);
// under it the target registers take their own locks, so the order is
// status-management lock, then this lock, then register locks. A cell wait
// leaves the lock while it blocks, at most its time-out; register waits block
// in the register, outside the lock.

#include <array>
#include <cstdint>
#include <vector>

#include "QvClearSignal.h"
#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiResultCodes.h"

namespace QvOrvane {

class CScpiStatusRegister;

class CScpiStatusRegisterExtended : public IQVScpiStatusRegisterExtended {
public:
    static constexpr uint32_t kSize = 16;
    static constexpr uint32_t kDetails = 5;
    enum EDetail : uint32_t {
        Detail_Condition = 0,
        Detail_Enable = 1,
        Detail_NegativeTransition = 2,
        Detail_PositiveTransition = 3,
        Detail_Event = 4,
    };
    static constexpr int32_t kWaitDeviceClear = QvScpiWait_DeviceClear;
    static constexpr int32_t kWaitTimedOut = QvScpiWait_TimedOut;

    CScpiStatusRegisterExtended() = default;
    virtual ~CScpiStatusRegisterExtended() = default;
    CScpiStatusRegisterExtended(const CScpiStatusRegisterExtended&) = delete;
    CScpiStatusRegisterExtended& operator=(const CScpiStatusRegisterExtended&) = delete;

    bool GetRegisterValue(uint32_t aspect, uint32_t detail, uint32_t* pValue) override;
    bool SetRegisterValue(uint32_t aspect, uint32_t detail, uint32_t value, uint32_t mask) override;
    bool GetRegisterBit(uint32_t aspect, uint32_t detail, uint32_t bit, bool* pValue) override;
    bool SetRegisterBit(uint32_t aspect, uint32_t detail, uint32_t bit, bool bValue) override;
    bool GetDetailValue(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t* pValue) override;
    bool SetDetailValue(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t value, uint32_t mask) override;
    bool GetDetailBit(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t bit, bool* pValue) override;
    bool SetDetailBit(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t bit, bool bValue) override;
    int32_t WaitRegisterValue(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t mask,
                              uint32_t* pValue) override;
    bool SetRegisterValueWithParents(uint32_t aspect, uint32_t detail, uint32_t value, uint32_t mask) override;
    int32_t WaitRegisterBit(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t bit, bool* pValue) override;
    bool SetRegisterBitWithParents(uint32_t aspect, uint32_t detail, uint32_t bit, bool bValue) override;
    int32_t WaitDetailValue(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t index, uint32_t mask,
                            uint32_t* pBits) override;
    bool SetDetailValueAndTargets(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t value,
                                  uint32_t mask) override;
    int32_t WaitDetailBit(uint32_t aspect, uint32_t detail, uint32_t timeoutMs, uint32_t index, uint32_t bit,
                          bool* pValue) override;
    bool SetDetailBitAndTargets(uint32_t aspect, uint32_t detail, uint32_t index, uint32_t bit, bool bValue) override;
    bool SetCellCondition(uint32_t row, uint32_t column, bool bValue) override;
    bool PulseCellCondition(uint32_t row, uint32_t column) override;
    void ClearEvents() override;
    void ClearConditions() override;
    void Preset() override;
    void SetParentExtended(IQVScpiStatusRegisterExtended* pExtended) override;
    IQVScpiStatusRegisterExtended* GetParentExtended(IQVScpiStatusRegisterExtended** ppExtended) override;
    void SetMode(uint32_t mode) override;
    uint32_t GetMode(uint32_t* pMode) override;
    void SetInstrumentBitMap(const std::vector<uint32_t>& bitMap) override;
    void GetInstrumentBitMap(std::vector<uint32_t>& bitMap) override;
    void SetParentRow(uint32_t row) override;
    uint32_t GetParentRow(uint32_t* pRow) override;
    // Rows above 15 or more than 16 columns answer false and write nothing.
    bool CopyDetailBytes(uint32_t detail, uint32_t rowCount, const uint32_t* pRows, uint32_t columnCount,
                         uint8_t* pBytes) override;
    // The event that ends the cell waits from now on, in place of a source.
    void SetDeviceClearEvent(CQvEvent* pEvent) override;
    void ResetCell(uint32_t row, uint32_t column) override;

    // Where a cell wait finds the clear signal that ends it (the manager's
    // turn), in place of an event.
    void SetClearSignalSource(const IClearSignalSource* pSource);

    // The registers the summaries reach; any of them may be null (skipped).
    void SetTargets(CScpiStatusRegister* pBase, CScpiStatusRegister* pInstance, CScpiStatusRegister* pMapped,
                    IQVScpiStatusRegisterExtended* pParentExtended);

private:
    struct SWaitSlice {
        uint32_t start = 0;
        uint32_t length = 0;
        uint32_t stride = 0;
    };

    static uint32_t CellIndex(uint32_t row, uint32_t column) { return (row * kSize + column) * kDetails; }
    // The cell of position k of a row (aspect 0) or column (aspect 1).
    static void CellOf(uint32_t aspect, uint32_t index, uint32_t k, uint32_t* pRow, uint32_t* pColumn);
    uint8_t& Byte(uint32_t row, uint32_t column, uint32_t detail) { return m_aCells[CellIndex(row, column) + detail]; }
    bool IsActive(uint32_t row, uint32_t column);
    bool IsRowActive(uint32_t row);
    bool IsColumnActive(uint32_t column);
    // The mapped-register bit of a column; false for column 0, a missing
    // element and an element that names no 16-bit bit.
    bool MappedBit(uint32_t column, uint32_t* pBit) const;
    CScpiStatusRegister* StandardRegister(uint32_t aspect);
    // Reads and clears an EVENt byte; the summary follows when the cell was active.
    bool ReadCellEvent(uint32_t row, uint32_t column);
    void UpdateCellSummary(uint32_t row, uint32_t column);
    void PropagateDetailBit(uint32_t row, uint32_t column, uint32_t detail);
    void CheckWaitSlice();
    // Caller holds the lock; leaves it while it waits.
    int32_t WaitOnSlice(CCritSectionLocker& locker, uint32_t aspect, uint32_t detail, uint32_t index, uint32_t low,
                        uint32_t high, uint32_t timeoutMs, std::vector<uint8_t>* pHits);
    void CheckWaitArguments(uint32_t aspect, uint32_t detail, uint32_t maxAspect);

    std::array<uint8_t, kSize * kSize * kDetails> m_aCells{};
    IQVScpiStatusRegisterExtended* m_pParentExtended = nullptr;
    CScpiStatusRegister* m_pMappedRegister = nullptr;
    CScpiStatusRegister* m_pBaseRegister = nullptr;
    CScpiStatusRegister* m_pInstRegister = nullptr;
    uint32_t m_eMode = 1;
    std::vector<uint32_t> m_aBitMap;
    uint32_t m_iParentRow = 0xFFFFFFFFu;
    CQvEvent m_WaitEvent{true, false};  // manual reset, initially reset
    CQvEvent* m_pDeviceClearEvent = nullptr;
    const IClearSignalSource* m_pClearSource = nullptr;
    SWaitSlice m_WaitSlice;
    std::vector<uint8_t> m_aWaitHits;
    uint64_t m_iWaitGeneration = 0;  // a newer wait supersedes an older one
};

// The process-wide lock of every extended register.
CCritSection& GetExtendedRegisterLock();

}  // namespace QvOrvane
