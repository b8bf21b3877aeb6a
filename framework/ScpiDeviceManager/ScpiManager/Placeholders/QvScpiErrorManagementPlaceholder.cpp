#include "QvScpiErrorManagementPlaceholder.h"

#include <algorithm>

namespace QvOrvane {

CScpiErrorManagementPlaceholder::CScpiErrorManagementPlaceholder(uint32_t queueSize, uint32_t infoSize)
    : m_iQueueSize(std::max<uint64_t>(queueSize, 5)), m_iInfoSize(std::max<uint64_t>(infoSize, 30))
{
}

void CScpiErrorManagementPlaceholder::AddError(int16_t code, const char* pDetail)
{
    m_ErrorCalls.Record("AddError");
    if (code == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Errors.push_back({code, pDetail != nullptr ? pDetail : ""});
}

void CScpiErrorManagementPlaceholder::AddErrorNoNotify(int16_t code, const char* pDetail)
{
    AddError(code, pDetail);
}

void CScpiErrorManagementPlaceholder::GetNextError(int16_t* pCode, Text& text)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    text.Clear();
    *pCode = 0;
    if (!m_Errors.empty()) {
        *pCode = m_Errors.front().m_iCode;
        text = m_Errors.front().m_sInfo.c_str();
        m_Errors.erase(m_Errors.begin());
    }
}

int32_t CScpiErrorManagementPlaceholder::WriteErrorResponse(bool, bool)
{
    return 0;
}

void CScpiErrorManagementPlaceholder::AddErrorEx(int16_t code, const char* pDetail, const QvUuid&, const char*)
{
    AddError(code, pDetail);
}

void CScpiErrorManagementPlaceholder::GetNextErrorEx(int16_t* pCode, Text& text, QvUuid&, Text& extra)
{
    extra.Clear();
    GetNextError(pCode, text);
}

void CScpiErrorManagementPlaceholder::SetQueueSizes(uint64_t queueSize, uint64_t infoLength)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_iQueueSize = std::max<uint64_t>(queueSize, 5);
    m_iInfoSize = std::max<uint64_t>(infoLength, 30);
}

bool CScpiErrorManagementPlaceholder::IsLockWaitAllowed()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_bLockFlag;
}

void CScpiErrorManagementPlaceholder::SetLockWaitAllowed(bool bLockFlag)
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
