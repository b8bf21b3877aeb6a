#pragma once
// CScpiTraceManagement: the trace part of an SCPI manager (IQVScpiTraceManagement,
// -936): the raw input trace switch and file name, handed to the input buffer
// now and at every start of the input thread. Threading: safe from any thread.

#include <functional>
#include <mutex>
#include <string>

#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiTraceManagement : public IQVScpiTraceManagement {
public:
    // Applies a setting to the input buffer; false when the file cannot be made.
    using Apply = std::function<bool(bool, const std::string&)>;

    explicit CScpiTraceManagement(Apply apply) : m_Apply(std::move(apply)) {}
    virtual ~CScpiTraceManagement() = default;

    // Stores both and hands them on; false (and off) when the file cannot be created.
    bool SetInputTrace(bool bOn, const std::string& fileName) override;
    void GetInputTraceSetting(bool& bOn, std::string& fileName);

private:
    Apply m_Apply;
    std::mutex m_Lock;
    bool m_bOn = false;       // GUARDED_BY(m_Lock)
    std::string m_sFileName;  // GUARDED_BY(m_Lock)
};

}  // namespace QvOrvane
