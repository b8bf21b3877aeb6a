/*
 * Collects reported errors in a list under one lock and hands out its count or a copy, while
 * additions and clears are also noted in the call recorder.
 */
#include "QvScpiErrorManagementPlaceholder.h"

#include <algorithm>

namespace QvOrvane {

// The sizes are raised to their minimums and only reported by GetQueueSizes; AddError does not
// trim the list to them. For example, (3, 100) is kept as 5 and 100.
CScpiErrorManagementPlaceholder::CScpiErrorManagementPlaceholder(uint32_t queueSize, uint32_t infoSize)
    : m_iQueueSize(std::max<uint64_t>(queueSize, 5)), m_iInfoSize(std::max<uint64_t>(infoSize, 30))
{
}

void CScpiErrorManagementPlaceholder::AddError(int16_t code, const char* pDetail)
{
    m_ErrorCalls.Record("AddError");
    // A code of 0 is recorded as a call but adds no entry, so GetErrorCount stays as it was.
    if (code == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    // A null detail is stored as an empty string, because a std::string must not be built from a
    // null pointer.
    m_Errors.push_back({code, pDetail != nullptr ? pDetail : ""});
}

bool CScpiErrorManagementPlaceholder::GetLockFlag()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_bLockFlag;
}

void CScpiErrorManagementPlaceholder::SetLockFlag(bool bLockFlag)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_bLockFlag = bLockFlag;
}

void CScpiErrorManagementPlaceholder::ClearErrorQueue()
{
    m_ErrorCalls.Record("ClearErrorQueue");
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Errors.clear();
}

uint64_t CScpiErrorManagementPlaceholder::GetErrorCount()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Errors.size();
}

void CScpiErrorManagementPlaceholder::GetQueueSizes(uint64_t* pQueueSize, uint64_t* pInfoLength)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    *pQueueSize = m_iQueueSize;
    *pInfoLength = m_iInfoSize;
}

std::vector<CScpiErrorManagementPlaceholder::SError> CScpiErrorManagementPlaceholder::GetErrors()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Errors;
}

}  // namespace QvOrvane
