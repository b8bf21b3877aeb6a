#pragma once
// Device callbacks shared by the framework tests: they keep a copy of every
// error report and count the fatal-error notices.

#include <mutex>
#include <string>
#include <vector>

#include "QvEmbeddedShell.h"
#include "QvErrorObject.h"

namespace QvTest {

struct Report {
    bool nonFatal;
    int32_t code;
    std::string condition;
    std::string function;
    std::string message;
    std::string thread;
    std::string objectName;
    std::string component;
};

class TestHost : public QvOrvane::CEmbeddedShell::CDeviceCallbacks {
public:
    std::string deviceName = "TestDevice";
    std::string materialNumber = "0000.0000k00";
    std::string serialNumber = "000000";
    std::string runtimeDir;
    bool runtimeDirResult = true;
    int fatalNotices = 0;

    std::string GetDeviceName() override { return deviceName; }
    std::string GetMaterialNumber() override { return materialNumber; }
    std::string GetSerialNumber() override { return serialNumber; }
    std::string GetSoftwareVersion() override { return "1.0"; }
    bool GetRuntimeDir(int32_t, std::string& directory) override
    {
        directory = runtimeDir;
        return runtimeDirResult;
    }
    void OnErrorReport(QvOrvane::CErrorObject* p) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.push_back({p->IsNonFatal(), p->GetCode(), p->GetCondition().c_str(), p->GetFunction().c_str(),
                             p->GetAdditionalInfo().c_str(), p->GetThreadName().c_str(), p->GetObjectName().c_str(),
                             p->GetComponent().c_str()});
    }
    void OnFatalErrorReported() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++fatalNotices;
    }

    std::vector<Report> Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<Report> reports;
        reports.swap(m_reports);
        return reports;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reports.size();
    }
    int FatalNotices()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return fatalNotices;
    }

    // The host of the whole test process, installed on first use.
    static TestHost& Installed()
    {
        static TestHost* host = [] {
            auto* h = new TestHost;
            QvOrvane::CEmbeddedShell::SetDeviceCallbacks(h);
            return h;
        }();
        return *host;
    }

private:
    std::mutex m_lock;
    std::vector<Report> m_reports;
};

}  // namespace QvTest
