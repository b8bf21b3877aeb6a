/*
 * Answers the shell with fixed names and an empty runtime directory, and gathers the report texts
 * in one process-wide list. Nothing here empties that list, so a test that counts messages has to
 * allow for earlier ones.
 */
#pragma once
// Device callbacks for the table tests: installed once, they keep the
// messages of the error reports.

#include "QvEmbeddedShell.h"
#include "QvErrorObject.h"

#include <string>
#include <vector>

namespace QvOrvaneTest
{
class CTablesTestHost : public QvOrvane::CEmbeddedShell::CDeviceCallbacks
{
public:
    static CTablesTestHost& Instance()
    {
        // The lambda runs on the first call only. The host is never deleted, so the pointer given
        // to the shell stays valid.
        static CTablesTestHost* host = [] {
            auto* h = new CTablesTestHost;
            QvOrvane::CEmbeddedShell::SetDeviceCallbacks(h);
            return h;
        }();
        return *host;
    }

    std::string GetDeviceName() override { return "TablesTest"; }
    std::string GetSoftwareVersion() override { return "1.0"; }
    bool GetRuntimeDir(int32_t, std::string& directory) override
    {
        directory.clear();
        return true;
    }
    void OnErrorReport(QvOrvane::CErrorObject* error) override
    {
        messages.push_back(std::string(error->GetAdditionalInfo().c_str()));
    }

    std::vector<std::string> messages;

private:
    CTablesTestHost() = default;
};
} // namespace QvOrvaneTest
