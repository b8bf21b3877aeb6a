#pragma once
// COrvaneCallbackHandler: the server's identity towards the framework and its one framework
// event. As the embedding shell's device callbacks it answers the device name, material and
// serial numbers, software version and directories that the identification query and the
// framework's files use; as multichannel event observer it subscribes to the device reset
// (*RST) only and resets the GNSS database's configuration. It co-owns the database: in the
// application's shutdown its reference is the last one.
//
// Directories: TEMP, else TMP, else "/tmp/"; a variable that is set but empty counts as unset,
// so that the framework never writes into the file-system root.
//
// Error reports: every report of the framework, fatal or not, becomes one line on standard
// error (FormatErrorReport: its text and where it came from), written with one write call.
//
// Threading: the callbacks are called from any framework thread and read only constants and
// the environment; the error-line sink is called from any thread and must be safe for that
// (the default one is). Reset and Preset run on the input thread that executes *RST or SYSTem:PRESet, and the database
// serialises it under its own settings lock. The handler holds no lock of its own.

#include <QvEmbeddedShell.h>
#include <QvScpiMultichannelEventObserver.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Taviron {

class CGnssDatabase;

class COrvaneCallbackHandler : public QvOrvane::CEmbeddedShell::CDeviceCallbacks,
                               public QvOrvane::CBScpiMultichannelEventObserver {
public:
    // The identity texts.
    static constexpr const char* kDeviceName = "Taviron";
    static constexpr const char* kSerialNumber = "999999";
    // The directory used when neither TEMP nor TMP names one.
    static constexpr const char* kFallbackTempDir = "/tmp/";

    // Receives each error report's line (with its line feed).
    using ErrorLineSink = std::function<void(const std::string& line)>;

    // database may be empty (a reset then does nothing). An empty sink writes the lines to
    // standard error.
    explicit COrvaneCallbackHandler(std::shared_ptr<CGnssDatabase> database, ErrorLineSink errorLines = {});
    ~COrvaneCallbackHandler() override;
    COrvaneCallbackHandler(const COrvaneCallbackHandler&) = delete;
    COrvaneCallbackHandler& operator=(const COrvaneCallbackHandler&) = delete;

    // CEmbeddedShell::CDeviceCallbacks
    std::string GetDeviceName() override;
    std::string GetMaterialNumber() override;  // the serial number
    std::string GetSerialNumber() override;
    std::string GetSoftwareVersion() override;  // "12.53.3"
    std::string GetTempDir() override;
    // The temporary directory for every kind; true.
    bool GetRuntimeDir(int32_t kind, std::string& directory) override;
    // One line per report to the error-line sink.
    void OnErrorReport(QvOrvane::CErrorObject* pError) override;
    // GetHostServices keeps the base's answer: no host service.

    // CBScpiMultichannelEventObserver
    uint32_t GetEventMask() override;  // MultichannelEvent_Reset and _Preset (0x180000)
    // The reset (*RST) and preset (SYSTem:PRESet) notifications: ResetConfig on the
    // database; both arguments are ignored.
    void Reset(uint32_t remotePath, uint32_t subInstrument) override;
    void Preset(uint32_t remotePath, uint32_t subInstrument) override;

    CGnssDatabase* Database() const { return m_database.get(); }

    // "Velgor: error: <text> [<origin>]" and a line feed ("fatal error" for a fatal report).
    // The text is the report's message, else its failed condition; the origin names the
    // function, the reporting object and the source line, each where known. Control
    // characters become blanks, so the line stays one line.
    static std::string FormatErrorReport(const QvOrvane::CErrorObject& error);

private:
    std::shared_ptr<CGnssDatabase> m_database;
    ErrorLineSink m_errorLines;  // set at construction only
};

}  // namespace Taviron
