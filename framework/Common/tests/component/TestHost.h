/*
 * Collects the framework's error reports for the component tests. The callback copies each report
 * into plain values under a lock, and they wait until a test takes them. One host serves the whole
 * process, so reports from an earlier test remain until somebody empties the list.
 */
#pragma once
// Device callbacks for the component tests: they keep every error report.

#include <mutex>
#include <string>
#include <vector>

#include "QvEmbeddedShell.h"
#include "QvErrorObject.h"

namespace QvComponentTest {

struct Report {
    bool nonFatal;
    int32_t code;
    std::string condition;
    std::string function;
    std::string message;
    std::string objectName;
};

class TestHost : public QvOrvane::CEmbeddedShell::CDeviceCallbacks {
public:
    std::string GetDeviceName() override { return "TestDevice"; }
    std::string GetSoftwareVersion() override { return "1.0"; }
    bool GetRuntimeDir(int32_t, std::string& directory) override
    {
        directory.clear();
        return true;
    }
    // Copies the texts, so that a kept report does not depend on the error object after the
    // callback returns.
    void OnErrorReport(QvOrvane::CErrorObject* p) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.push_back({p->IsNonFatal(), p->GetCode(), p->GetCondition().c_str(),
                             p->GetFunction().c_str(), p->GetAdditionalInfo().c_str(),
                             p->GetObjectName().c_str()});
    }

    std::vector<Report> Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<Report> reports;
        // The swap hands over the reports and empties the list under one lock, so none is lost or
        // delivered twice.
        reports.swap(m_reports);
        return reports;
    }

    // The host of the whole test process, installed on first use.
    static TestHost& Installed()
    {
        // The initializer runs once, even when threads meet here. The host is not deleted, so the
        // pointer given to the shell stays valid until the process ends.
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

}  // namespace QvComponentTest
