#pragma once
// Stand-in for the trace-management part of an SCPI manager until it comes: it
// stores the input-trace switch and file name that the input thread hands to
// the input buffer at every start. Threading: safe from any thread.

#include <mutex>
#include <string>

#include "QvObjectData.h"
#include "QvPlaceholderCalls.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiTraceManagementPlaceholder : public IQVScpiTraceManagement, public CObjectDataReference {
public:
    void SetInputTraceSetting(bool bOn, const std::string& fileName)
    {
        m_TraceCalls.Record("SetInputTraceSetting");
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bOn = bOn;
        m_sFileName = fileName;
    }
    void GetInputTraceSetting(bool& bOn, std::string& fileName)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        bOn = m_bOn;
        fileName = m_sFileName;
    }

    CPlaceholderCalls m_TraceCalls;

protected:
    ~CScpiTraceManagementPlaceholder() override = default;

private:
    std::mutex m_Lock;
    bool m_bOn = false;
    std::string m_sFileName;
};

}  // namespace QvOrvane
