#pragma once
// CScpiTraceManagement: the trace part of an SCPI manager (IQVScpiTraceManagement,
// -936): the raw input trace switch and file name, handed to the input buffer
// now and at every start of the input thread. Threading: safe from any thread;
// the setting is handed on with no lock of this part held.

#include <functional>
#include <string>

#include "QvMutex.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

// What the input thread (CScpiManager) asks of the trace part as it starts:
// the stored setting handed to the input buffer again.
class IInputTraceReapply {
public:
    virtual void ReapplyInputTrace() = 0;

protected:
    ~IInputTraceReapply() = default;
};

class CScpiTraceManagement : public IQVScpiTraceManagement, public IInputTraceReapply {
public:
    // Applies a setting to the input buffer; false when the file cannot be made.
    using Apply = std::function<bool(bool, const std::string&)>;

    explicit CScpiTraceManagement(Apply apply) : m_Apply(std::move(apply)) {}
    virtual ~CScpiTraceManagement() = default;

    // Stores both and hands them on; false (and off) when the file cannot be created.
    bool SetInputTrace(bool bOn, const std::string& fileName) override;
    void GetInputTraceSetting(bool& bOn, std::string& fileName);
    // Hands the stored setting on again; the setting stays as stored, whether
    // the file could be made or not.
    void ReapplyInputTrace() override;

private:
    Apply m_Apply;
    CMutex m_Lock;
    bool m_bOn QV_GUARDED_BY(m_Lock) = false;
    std::string m_sFileName QV_GUARDED_BY(m_Lock);
};

}  // namespace QvOrvane
