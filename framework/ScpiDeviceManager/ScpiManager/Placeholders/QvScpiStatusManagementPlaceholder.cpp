/*
 * Holds a status byte and two enable masks as plain values under one lock and gives fixed answers
 * for the rest of the status interface. The byte changes through SetConditionBit and
 * ModifyCondition when they name the "STB" register, and GetStatusByte reads it back. The enables
 * are stored and returned but do not affect the byte, and nothing here sets the service-request
 * event. Several operations leave only an entry in the call recorder.
 */
#include "QvScpiStatusManagementPlaceholder.h"

#include <cstring>

namespace QvOrvane {

CScpiStatusManagementPlaceholder::CScpiStatusManagementPlaceholder() : m_ServiceRequestEvent(true, false) {}

// Only the call is recorded: the status byte and both enables keep their values.
void CScpiStatusManagementPlaceholder::ClearStatus()
{
    m_StatusCalls.Record("ClearStatus");
}

void CScpiStatusManagementPlaceholder::Preset()
{
    m_StatusCalls.Record("Preset");
}

uint8_t CScpiStatusManagementPlaceholder::GetStatusByte()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iStatusByte;
}

uint8_t CScpiStatusManagementPlaceholder::GetServiceRequestEnable()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iServiceRequestEnable;
}

void CScpiStatusManagementPlaceholder::SetServiceRequestEnable(uint8_t value)
{
    CCritSectionLocker locker(&m_Lock, true);
    m_iServiceRequestEnable = value;
}

uint16_t CScpiStatusManagementPlaceholder::GetParallelPollEnable()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iParallelPollEnable;
}

void CScpiStatusManagementPlaceholder::SetParallelPollEnable(uint16_t value)
{
    CCritSectionLocker locker(&m_Lock, true);
    m_iParallelPollEnable = value;
}

bool CScpiStatusManagementPlaceholder::GetIST()
{
    return false;
}

uint8_t CScpiStatusManagementPlaceholder::ReadESR()
{
    return 0;
}

uint8_t CScpiStatusManagementPlaceholder::GetEventStatusEnable()
{
    return 0;
}

void CScpiStatusManagementPlaceholder::SetEventStatusEnable(uint8_t) {}

// Every name gets null, so a caller has to test the result before using it.
IQVScpiStatusRegister* CScpiStatusManagementPlaceholder::GetRegisterInterface(const char*)
{
    return nullptr;
}

IQVScpiStatusRegisterExtended* CScpiStatusManagementPlaceholder::GetExtendedRegisterInterface(const char*)
{
    return nullptr;
}

// Sets or clears one bit of the status byte. With the byte at 0x41, bit 4 gives mask 0x10: setting
// yields 0x51, and clearing it again yields 0x41. The call is recorded even when the register or
// bit is then ignored.
void CScpiStatusManagementPlaceholder::SetConditionBit(const char* pRegister, uint32_t bit, bool bSet)
{
    m_StatusCalls.Record("SetConditionBit");
    // The null test has to come before strcmp, and the bound on bit keeps the shifted mask within
    // the eight bits of the status byte.
    if (pRegister != nullptr && std::strcmp(pRegister, "STB") == 0 && bit < 8) {
        CCritSectionLocker locker(&m_Lock, true);
        const uint8_t mask = static_cast<uint8_t>(1u << bit);
        m_iStatusByte = static_cast<uint8_t>(bSet ? (m_iStatusByte | mask) : (m_iStatusByte & ~mask));
    }
}

// Replaces the masked bits of the status byte in one locked step and leaves the others. From 0x41,
// mask 0x0F and value 0x14 give 0x40 | 0x04 = 0x44; the 0x10 in value lies outside the mask and is
// dropped. Mask bits above the low eight are lost in the cast.
void CScpiStatusManagementPlaceholder::ModifyCondition(const char* pRegister, uint32_t mask, uint32_t value)
{
    m_StatusCalls.Record("ModifyCondition");
    if (pRegister != nullptr && std::strcmp(pRegister, "STB") == 0) {
        CCritSectionLocker locker(&m_Lock, true);
        m_iStatusByte = static_cast<uint8_t>((m_iStatusByte & ~mask) | (value & mask));
    }
}

void CScpiStatusManagementPlaceholder::PulseCondition(const char*, uint32_t) {}
void CScpiStatusManagementPlaceholder::SetParentUpdate(bool) {}
void CScpiStatusManagementPlaceholder::AddPendingOperation() {}
void CScpiStatusManagementPlaceholder::RemovePendingOperation() {}

uint32_t CScpiStatusManagementPlaceholder::GetPendingOperations()
{
    return 0;
}

// Returns 0 at once whatever the timeout, in line with GetPendingOperations, which reports no
// operation to wait for.
int32_t CScpiStatusManagementPlaceholder::WaitForOperationComplete(uint32_t)
{
    return 0;
}

void CScpiStatusManagementPlaceholder::SetOperationComplete() {}

bool CScpiStatusManagementPlaceholder::QueryOperationComplete()
{
    return true;
}

uint32_t CScpiStatusManagementPlaceholder::GetState()
{
    return 0;
}

bool CScpiStatusManagementPlaceholder::Query24()
{
    return false;
}

// Returns 0 without blocking and without looking at the service-request event.
int32_t CScpiStatusManagementPlaceholder::WaitForServiceRequest(uint32_t)
{
    return 0;
}

void CScpiStatusManagementPlaceholder::ResetOperationComplete()
{
    m_StatusCalls.Record("ResetOperationComplete");
}

void CScpiStatusManagementPlaceholder::ClearPendingOperations()
{
    m_StatusCalls.Record("ClearPendingOperations");
}

void CScpiStatusManagementPlaceholder::SetSubInstrumentConditions(uint32_t)
{
    m_StatusCalls.Record("SetSubInstrumentConditions");
}

void CScpiStatusManagementPlaceholder::ApplyScpiMode()
{
    m_StatusCalls.Record("ApplyScpiMode");
}

uint16_t CScpiStatusManagementPlaceholder::GetParallelPollCondition()
{
    return 0;
}

}  // namespace QvOrvane
