/*
 * Passes the input trace switch and file name to the apply callback, stores them under a lock, and
 * replays them on request.
 */
#include "QvScpiTraceManagement.h"

namespace QvOrvane {

bool CScpiTraceManagement::SetInputTrace(bool bOn, const std::string& fileName)
{
    bool bApplied = true;
    if (m_Apply) {
        bApplied = m_Apply(bOn, fileName);
    }
    CMutexLock guard(m_Lock);
    // A failed apply stores off but keeps the file name, so a later reapply passes false.
    m_bOn = bOn && bApplied;
    m_sFileName = fileName;
    return bApplied;
}

void CScpiTraceManagement::GetInputTraceSetting(bool& bOn, std::string& fileName)
{
    CMutexLock guard(m_Lock);
    bOn = m_bOn;
    fileName = m_sFileName;
}

void CScpiTraceManagement::ReapplyInputTrace()
{
    bool bOn = false;
    std::string fileName;
    GetInputTraceSetting(bOn, fileName);
    if (m_Apply) {
        m_Apply(bOn, fileName);
    }
}

}  // namespace QvOrvane
