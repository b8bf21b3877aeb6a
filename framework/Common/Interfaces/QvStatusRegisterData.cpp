#include "QvStatusRegisterData.h"

#include <cstring>

#include "QvStatusByteBits.h"
#include "QvSystemError.h"

namespace QvOrvane {

StatusRegisterData::StatusRegisterData(const char* pName, const char* pParentName, int32_t bitInParent, uint32_t kind,
                                       bool bEnableAll, bool bParentUpdate)
    : m_sName(pName),
      m_sParentName(pParentName),
      m_iBitInParent(bitInParent),
      m_eKind(kind),
      m_bEnableAll(bEnableAll),
      m_bParentUpdate(bParentUpdate),
      m_bExtendedSettings(false),
      m_iParentRow(0),
      m_eExtendedMode(0),
      m_aConditions{}
{
}

bool StatusRegisterData::CheckIndex(uint32_t iSubInstrument) const
{
    if (iSubInstrument < sizeof(m_aConditions) / sizeof(RegType)) {
        return true;
    }
    QV_REPORT_ERROR("iSubInstrument < sizeof(m_aConditions) / sizeof(RegType)", "QvOrvane::StatusRegisterData", nullptr,
                    "Sub-instrument index exceeds hard-coded limit. Sorry!", 1);
    return false;
}

StatusRegisterData::RegType StatusRegisterData::GetCondition(uint32_t iSubInstrument) const
{
    return CheckIndex(iSubInstrument) ? m_aConditions[iSubInstrument] : 0;
}

void StatusRegisterData::SetCondition(uint32_t iSubInstrument, RegType value)
{
    if (CheckIndex(iSubInstrument)) {
        m_aConditions[iSubInstrument] = value;
    }
}

void StatusRegisterData::ModifyCondition(uint32_t iSubInstrument, RegType mask, RegType value)
{
    if (CheckIndex(iSubInstrument)) {
        RegType& word = m_aConditions[iSubInstrument];
        word = static_cast<RegType>((word & ~mask) | (value & mask));
    }
}

const StatusRegisterDataPtr& GetStandardStatusRegister(const char* pName)
{
    static const StatusRegisterDataPtr ppe =
        std::make_shared<StatusRegisterData>("PPE", nullptr, -1, StatusRegisterKind_Condition, false, false);
    static const StatusRegisterDataPtr stb =
        std::make_shared<StatusRegisterData>("STB", "PPE", -1, StatusRegisterKind_Condition, false, false);
    static const StatusRegisterDataPtr esr = std::make_shared<StatusRegisterData>(
        "ESR", "STB", StatusByte::kEventStatusBit, StatusRegisterKind_EventStatus, false, true);
    static const StatusRegisterDataPtr oper = std::make_shared<StatusRegisterData>(
        "STATus:OPERation", "STB", StatusByte::kOperationBit, StatusRegisterKind_Scpi, false, true);
    static const StatusRegisterDataPtr ques = std::make_shared<StatusRegisterData>(
        "STATus:QUEStionable", "STB", StatusByte::kQuestionableBit, StatusRegisterKind_Scpi, false, true);
    static const StatusRegisterDataPtr none;
    if (pName == nullptr) {
        return none;
    }
    if (std::strcmp(pName, "PPE") == 0) {
        return ppe;
    }
    if (std::strcmp(pName, "STB") == 0) {
        return stb;
    }
    if (std::strcmp(pName, "ESR") == 0) {
        return esr;
    }
    if (std::strcmp(pName, "STATus:OPERation") == 0) {
        return oper;
    }
    if (std::strcmp(pName, "STATus:QUEStionable") == 0) {
        return ques;
    }
    return none;
}

}  // namespace QvOrvane
