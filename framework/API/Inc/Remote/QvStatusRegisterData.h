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
    StatusRegisterKind_Condition = 0,       // 16-bit, all bits enabled
    StatusRegisterKind_EventStatus = 1,
    StatusRegisterKind_Scpi = 2,
    StatusRegisterKind_ScpiExtended = 3,    // with a per-instrument register
};

class StatusRegisterData {
public:
    using RegType = uint16_t;
    using Text = QvUtilityLib::CQvStringEx<64>;
    static constexpr uint32_t SubInstrumentCount = 10;

    // Null texts count as empty.
    StatusRegisterData(const char* pName, const char* pParentName, int32_t bitInParent, uint32_t kind,
                       bool bFlag1, bool bFlag2);

    // The condition word of a sub-instrument; an index of 10 or more is
    // reported and reads as 0.
    RegType GetCondition(uint32_t iSubInstrument) const;
    // Replaces the condition word; an index of 10 or more is reported and
    // changes nothing.
    void SetCondition(uint32_t iSubInstrument, RegType value);
    // Sets the bits of mask to those of value.
    void ModifyCondition(uint32_t iSubInstrument, RegType mask, RegType value);

    Text m_Name;
    Text m_ParentName;
    Text m_Third;
    int32_t m_nBitInParent;
    uint32_t m_nKind;
    uint8_t m_bFlag1;
    uint8_t m_bFlag2;
    uint8_t m_bHasList;
    std::vector<Text> m_List;
    RegType m_aConditions[SubInstrumentCount];

private:
    bool CheckIndex(uint32_t iSubInstrument) const;
};

using StatusRegisterDataPtr = std::shared_ptr<StatusRegisterData>;

// The three standard records built at start-up: "PPE", "STB" and "ESR".
const StatusRegisterDataPtr& GetStandardStatusRegister(const char* pName);

}  // namespace QvOrvane
