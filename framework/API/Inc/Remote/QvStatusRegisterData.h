#pragma once
// StatusRegisterData: the device-wide description of one status register,
// shared by the multichannel status management and read by every SCPI manager
// when it builds its registers.

#include <cstdint>
#include <memory>
#include <vector>

#include "QvStringEx.h"

namespace QvOrvane {

enum EStatusRegisterKind : uint32_t {
    StatusRegisterKind_Condition = 0,  // 16-bit, all bits enabled
    StatusRegisterKind_EventStatus = 1,
    StatusRegisterKind_Scpi = 2,
    StatusRegisterKind_ScpiExtended = 3,  // with a per-instrument register
};

class StatusRegisterData {
public:
    using RegType = uint16_t;
    using Text = QvUtilityLib::CQvStringEx<64>;
    static constexpr uint32_t SubInstrumentCount = 10;

    // Null texts count as empty.
    StatusRegisterData(const char* pName, const char* pParentName, int32_t bitInParent, uint32_t kind, bool bEnableAll,
                       bool bParentUpdate);

    // The condition word of a sub-instrument; an index of 10 or more is
    // reported and reads as 0.
    RegType GetCondition(uint32_t iSubInstrument) const;
    // Replaces the condition word; an index of 10 or more is reported and
    // changes nothing.
    void SetCondition(uint32_t iSubInstrument, RegType value);
    // Sets the bits of mask to those of value.
    void ModifyCondition(uint32_t iSubInstrument, RegType mask, RegType value);

    Text m_sName;              // the key
    Text m_sParentName;        // empty for a root register
    Text m_sThird;             // stays empty
    int32_t m_iBitInParent;    // -1: none
    uint32_t m_eKind;          // EStatusRegisterKind
    bool m_bEnableAll;         // enable 0xFFFF at start and on preset
    bool m_bParentUpdate;      // the summary reaches the parent
    bool m_bExtendedSettings;  // kind 3: the three settings below apply
    std::vector<uint32_t> m_aInstrumentBitMap;
    uint32_t m_iParentRow;
    uint32_t m_eExtendedMode;
    RegType m_aConditions[SubInstrumentCount];  // one per sub-instrument

private:
    bool CheckIndex(uint32_t iSubInstrument) const;
};

using StatusRegisterDataPtr = std::shared_ptr<StatusRegisterData>;

// The five built-in records: "PPE", "STB", "ESR", "STATus:OPERation" and
// "STATus:QUEStionable"; null for any other name.
const StatusRegisterDataPtr& GetStandardStatusRegister(const char* pName);

}  // namespace QvOrvane
