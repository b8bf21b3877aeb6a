#pragma once
// The server's database between the SCPI command handlers and the signalling library: the
// bound plug-in, the cache of the session settings whose master copy is LppGlobalParams,
// and the status and error reports to SCPI manager 0.
//
// Contract: a query answers the cache and never asks Corvel; a set writes LppGlobalParams
// and caches what Corvel gives back. Setters that can refuse take a signed 16-bit SCPI
// error number that the caller sets to 0; a refusal writes -222 there, returns false and
// changes nothing. Without a bound plug-in no operation calls it: those that need it report
// -300 "no signalling plug-in" with STATus:QUEStionable bit 3 and return false (the error
// number stays 0). Status and error reports made before SetStatusManagement and
// SetErrorManagement are dropped, each with one log line. Log lines go to the plug-in's
// Log with level 0. A binding failure is appended to "TavironError.log" in the working
// directory.
//
// Files: GnssDatabase.cpp (construction, snapshot, reset, logging, reports),
// GnssDatabaseProtocol.cpp (protocol switch), GnssDatabaseMeasurement.cpp (the stop and
// reset of a measurement), GnssDatabaseSettings.cpp (measurement settings),
// GnssDatabaseSessionSettings.cpp (numeric session settings and plug-in forwarding).
//
// Threading: thread-safe. m_settingsLock (re-entrant) guards the settings cache, the
// protocol name and the plug-in calls made for settings; m_fixQueueLock guards the
// measurement's queues; the two are never held at once. m_reportLock guards only the two
// report references and is never held while anything is called. Operations that stop a
// measurement under the settings lock wait at most 2000 ms for it.

#include <Taviron/LoadPlugin.h>

#include <QvCritSection.h>
#include <QvEvent.h>
#include <QvScpiManagerInterfaces.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace Taviron {

class CGnssDatabase {
public:
    // Binds the plug-in: a std::exception from the loader becomes the binding error text;
    // other exceptions, and those of Initialize and the snapshot, leave the constructor.
    explicit CGnssDatabase(std::shared_ptr<ILoadPlugin> loader);
    virtual ~CGnssDatabase();
    CGnssDatabase(const CGnssDatabase&) = delete;
    CGnssDatabase& operator=(const CGnssDatabase&) = delete;

    void SetStatusManagement(std::shared_ptr<QvOrvane::IQVScpiStatusManagement> status);
    void SetErrorManagement(std::shared_ptr<QvOrvane::IQVScpiErrorManagement> errors);

    // Reads LppGlobalParams into the cache; callers hold the settings lock.
    void LoadSettingsSnapshot();
    std::string GetBindingErrorText();
    // Device reset; false after a binding error, without plug-in, or when a running
    // measurement does not stop in time.
    bool ResetConfig();

    // Enters the error and sets QUES bit 4 for -299 to -200, else bit 3; an empty text
    // changes nothing.
    void ReportScpiError(std::int16_t error, std::string text);

    // ---- Protocol (plug-in binding) ----
    bool setSignalingProtocol(std::uint32_t index, std::int16_t& error);
    std::string GetSignalingProtocol();

    // ---- Measurement stop and reset (the thread comes with the measurement side) ----
    bool StopMeasurementThread(std::int16_t& error);
    bool ResetMeasurementThreadParams(std::int16_t& error);

    // ---- Measurement settings ----
    std::uint32_t GetWitsLocalPort();
    bool SetWitsLocalPort(std::uint32_t value);
    std::uint32_t GetWitsPort();
    bool SetWitsPort(std::uint32_t value);
    double GetReportingInterval();
    bool SetReportingInterval(std::int32_t value, std::int16_t& error);
    std::uint32_t GetReportingAmount();
    bool SetReportingAmount(std::uint32_t value);
    double GetMovingScnTimeout();
    bool SetMovingScnTimeout(std::int32_t value);
    bool SetAssistanceDataPath(std::string path);
    std::string GetAssistanceDataPath();
    std::uint32_t GetHorizontalUncertainty();
    bool SetHorizontalUncertainty(std::uint32_t value, std::int16_t& error);
    std::uint32_t GetVerticalUncertainty();
    bool SetVerticalUncertainty(std::uint32_t value, std::int16_t& error);
    std::string GetFineTimeAssistance();
    bool SetFineTimeAssistance(std::uint32_t index, std::int16_t& error);
    bool GetRstGps();
    bool SetRstGps(std::uint32_t value, std::int16_t& error);
    std::uint32_t GetUdpPort();
    bool SetUdpPort(std::uint32_t value);
    std::uint32_t GetUdpBitRate();
    bool SetUdpBitRate(std::uint32_t value, std::int16_t& error);
    std::string GetSuplNotification();
    bool SetSuplNotification(std::string text);
    std::uint32_t GetNrDeploymentConfigOption();
    bool SetNrDeploymentConfigOption(std::uint32_t value);
    std::string GetAdError();
    void SetAdError(std::string text);
    std::string GetLogDirectory();
    // The MDL flag of the MDL command handler, kept beside LppGlobalParams::MdlUse.
    bool GetMdlFlag() const { return m_mdlFlag.load(); }
    void SetMdlFlag(bool value) { m_mdlFlag.store(value); }

    // ---- Numeric session settings ----
    std::int32_t GetHorizontalAccuracy();
    bool SetHorizontalAccuracy(std::uint32_t value, std::int16_t& error);
    std::int32_t GetResponseTime();
    bool SetResponseTime(std::uint32_t value, std::int16_t& error);
    std::int32_t GetTimeOfDay();
    bool SetTimeOfDay(std::uint32_t value, std::int16_t& error);
    std::int32_t GetRandomOffset4TOD();
    bool SetRandomOffset4TOD(std::uint32_t value, std::int16_t& error);
    std::int32_t GetRandomOffset4FrameStructureStart();
    bool SetRandomOffset4FrameStructureStart(std::uint32_t value, std::int16_t& error);
    std::int32_t GetRadioArfcn();
    bool SetRadioArfcn(std::uint32_t value, std::int16_t& error);
    std::int32_t GetLtedlEarfcn();
    bool SetLtedlEarfcn(std::uint32_t value, std::int16_t& error);
    std::int32_t GetFrameMarkerSfn();
    bool SetFrameMarkerSfn(std::uint32_t value, std::int16_t& error);
    std::int32_t GetLppReleaseNumber();
    bool SetLppReleaseNumber(std::uint32_t value, std::int16_t& error);
    std::int32_t GetGsmReleaseNumber();
    bool SetGsmReleaseNumber(std::uint32_t value, std::int16_t& error);
    std::int32_t GetWcdmaReleaseNumber();
    bool SetWcdmaReleaseNumber(std::uint32_t value, std::int16_t& error);
    std::string GetPositionMode();
    bool SetPositionMode(std::uint32_t id, std::int16_t& error);
    std::string GetMessageInitiator();
    bool SetMessageInitiator(std::uint32_t id, std::int16_t& error);
    std::string GetTransportPlane();
    bool SetTransportPlane(std::uint32_t id, std::int16_t& error);
    bool GetEcidRSRPMeasurementEnabled();
    bool SetEcidRSRPMeasurementEnabled(std::uint32_t value, std::int16_t& error);
    bool GetEcidRSRQMeasurementEnabled();
    bool SetEcidRSRQMeasurementEnabled(std::uint32_t value, std::int16_t& error);
    std::uint32_t GetCurrentGnssProfileIndex();
    bool SetCurrentGnssProfileIndex(std::uint32_t index, std::int16_t& error);
    std::int32_t GetCallFlowMethod();
    bool SetCallFlowMethod(std::int32_t method, std::int16_t& error);
    std::int32_t GetSuplWarmBoot();
    void SetSuplWarmBoot(std::int32_t value);
    std::uint64_t GetScenarioStartTime();
    bool SetScenarioStartTime(std::int64_t selector, std::int16_t& error);

    // ---- Plug-in forwarding ----
    bool StopUdpMeasurement(std::int16_t& error);
    bool StartMonitor(std::int16_t& error);
    bool StopSuplSession(std::int16_t& error);
    bool PushBinaryData(std::string data);
    // "SCLBS_ERR_SUCCESS" when the plug-in has no error; "no signalling plug-in" without one.
    std::string GetPluginErrorString();

    // The reference location text composed by the snapshot.
    std::string GetReferenceLocationText();

private:
    // A numeric setting: accepted range, cache member and the LppGlobalParams round trip.
    template <class Write, class Read>
    bool SetNumeric(bool accepted, std::int32_t value, std::int32_t& cache, std::int16_t& error, Write write,
                    Read read);
    void Log(const std::string& text);              // to the plug-in, level 0
    void SetStatusBit(const char* name, std::uint32_t bit, bool value);
    void AddScpiError(std::int16_t error, const std::string& text);
    bool RequirePlugin();                           // reports -300 when none is bound
    void ApplyPluginType();                         // needs m_settingsLock
    void AppendErrorLog(const std::string& prefix); // the binding error text, when the log is open

    std::shared_ptr<ILoadPlugin> m_loader;          // shared with the application object
    std::shared_ptr<ServerPluginInterface> m_plugin; // GUARDED_BY(m_settingsLock); empty while none is bound
    std::string m_protocol = "DUMMY";               // GUARDED_BY(m_settingsLock)
    std::string m_bindingError;                     // set only by the constructor
    std::uint32_t m_measurementMode = 0;            // mode of the last measurement start
    std::ofstream m_errorLog;                       // opened only when binding throws

    // Settings kept by the database. GUARDED_BY(m_settingsLock)
    std::atomic<bool> m_mdlFlag{false};
    std::uint32_t m_witsLocalPort = 0;
    std::uint32_t m_witsPort = 0;
    std::uint32_t m_reportingAmount = 0;
    std::uint32_t m_horizontalUncertainty = 0;
    std::uint32_t m_verticalUncertainty = 0;
    double m_reportingInterval = 0.0;
    bool m_rstGps = false;
    std::uint32_t m_movingScnTimeout = 0;
    std::uint32_t m_fineTimeAssist = 0;             // 0 none, 1 coarse, 2 fine
    std::uint32_t m_udpPort = 0;
    std::uint32_t m_udpBitRate = 0;

    QvOrvane::CCritSection m_settingsLock;
    QvOrvane::CCritSection m_fixQueueLock;
    std::mutex m_reportLock;                        // guards the two references below
    std::shared_ptr<QvOrvane::IQVScpiStatusManagement> m_status;
    std::shared_ptr<QvOrvane::IQVScpiErrorManagement> m_errors;
    QvOrvane::CQvEvent m_RunningEvent{true, false};        // signalled while a measurement runs
    QvOrvane::CQvEvent m_MeasThreadStopEvent{true, false}; // makes the measurement thread end

    // Mirrored session settings. GUARDED_BY(m_settingsLock)
    std::int32_t m_horizontalAccuracy = 0;
    std::int32_t m_responseTime = 0;
    std::int32_t m_timeOfDay = 0;
    std::int32_t m_randomOffset4TOD = 0;
    std::int32_t m_frameMarkerSfn = 0;
    std::int32_t m_randomOffset4FrameStructureStart = 0;
    std::uint64_t m_scenarioStartTime = 0;
    std::uint32_t m_positionMode = 0;
    std::uint32_t m_messageInitiator = 0;
    std::string m_callFlowText;
    std::uint32_t m_transportPlane = 0;
    std::uint32_t m_currentGnssProfileIndex = 0xFFFFFFFFu;
    std::int32_t m_callFlowMethod = 0;
    std::int32_t m_radioArfcn = 0;
    std::int32_t m_suplWarmBoot = 0;
    std::int32_t m_ltedlEarfcn = 0;
    bool m_ecidRsrp = false;
    bool m_ecidRsrq = false;
    bool m_suplSsl = false;
    bool m_suplEmergency = false;
    std::uint32_t m_suplMessageInitiator = 0;
    std::uint32_t m_suplIpVersion = 0;
    std::uint32_t m_suplInitiationMethod = 0;
    std::uint32_t m_suplPositioningMode = 0;
    std::uint32_t m_suplPositioningTechnology = 0;
    std::string m_slpAddress;
    std::string m_ueAddress;
    std::string m_suplReleaseText = "2.0.0";
    std::string m_rrcStackConfigText;
    std::string m_lppeReleaseText = "1.0.0";
    std::uint32_t m_slpPort = 0;
    std::string m_referenceLocationText;
    std::string m_bsReferenceLocationText;
    std::string m_scenarioTimeText;
    std::string m_eslpFqdn;
    std::string m_slpFqdn;
    std::int32_t m_wcdmaReleaseNumber = 0;
    std::int32_t m_gsmReleaseNumber = 0;
    std::int32_t m_lppReleaseNumber = 0;
    std::uint32_t m_nrDeploymentConfigOption = 3;
};

} // namespace Taviron
