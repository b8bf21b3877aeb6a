#include "QvScpiCommandTemplates.h"

namespace QvOrvane {

CScpiCommandTemplates::CScpiCommandTemplates() : m_iPerformanceFrequency(0) {}

CScpiCommandTemplates::~CScpiCommandTemplates() = default;

CScpiCommandTemplates::SHrTimerSlot& CScpiCommandTemplates::TimerSlotLocked(uint32_t remotePath)
{
    if (remotePath >= m_aTimerSlots.size()) {
        m_aTimerSlots.resize(static_cast<size_t>(remotePath) + 1);
    }
    return m_aTimerSlots[remotePath];
}

int32_t CScpiCommandTemplates::ResetCommand(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ReservedCommand2(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ReservedCommand3(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::IdentificationQuery(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::SystemPreset(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::SystemPresetAll(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::SystemPresetBase(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::SystemReset(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::SystemResetAll(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::SystemResetBase(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::HelpHeaders(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::HelpSyntaxAll(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::HelpSyntax(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::WriteRegister(CCommandExecutionData& data, uint16_t /*value*/, uint32_t /*bitCount*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ClearStatus(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::EventStatusEnable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::EventStatusRegisterQuery(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ServiceRequestEnable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusByteQuery(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ParallelPollEnable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::IndividualStatusQuery(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::PowerOnStatusClear(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusPreset(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::OperationComplete(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::WaitToContinue(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ServiceRequestWait(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::GlobalOperationComplete(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::GlobalWait(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::GlobalClearStatus(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::Trigger(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::SelfTestQuery(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::OptionsQuery(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ExpressionEventStatusEnable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ExpressionEventStatusRegister(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ExpressionStatusByte(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ExpressionParallelPollEnable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ExpressionServiceRequestEnable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ErrorQuery(CCommandExecutionData& data, bool /*bCodesOnly*/, bool /*bAll*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::ErrorCountQuery(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusRegisterEnable(CCommandExecutionData& data, const char* /*pRegister*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusRegisterPositiveTransition(CCommandExecutionData& data, const char* /*pRegister*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusRegisterNegativeTransition(CCommandExecutionData& data, const char* /*pRegister*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusRegisterCondition(CCommandExecutionData& data, const char* /*pRegister*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusRegisterEvent(CCommandExecutionData& data, const char* /*pRegister*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusBitEnable(CCommandExecutionData& data, const char* /*pRegister*/, int32_t /*lowestBit*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusBitPositiveTransition(CCommandExecutionData& data, const char* /*pRegister*/, int32_t /*lowestBit*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusBitNegativeTransition(CCommandExecutionData& data, const char* /*pRegister*/, int32_t /*lowestBit*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusBitCondition(CCommandExecutionData& data, const char* /*pRegister*/, int32_t /*lowestBit*/)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::StatusBitEvent(CCommandExecutionData& data, const char* /*pRegister*/, int32_t /*lowestBit*/)
{
    return data.SetExecutionErrorText("Not available");
}

}  // namespace QvOrvane
