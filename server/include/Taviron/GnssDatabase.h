#pragma once
// The server's database between the SCPI command handlers and the signalling library: the
// bound plug-in, the cache of the session settings whose master copy is LppGlobalParams,
// the measurement thread with its fix queue, and the status and error reports to SCPI
// manager 0.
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
// Measurement: one thread at a time polls the plug-in once a second, turns its position
// responses into PositionFixRecords and queues them (oldest first); QUES bit 11 (bit 10 for
// reporting amount 1) says that records wait, and makes a new positive transition only in a
// poll that queued new records. The queue holds at most kFixQueueCapacity records: the
// oldest stay, later ones are dropped, and the first drop of a measurement enters -350
// "Queue overflow". Starting and stopping wait at most 2000 ms for the thread and answer
// -200 when it does not start or end in time. A thread that did not end in time is never
// left behind: it ends at its next wait (its stop event stays signalled), and the next start
// waits for it (at most 2000 ms, else -200) and the destructor joins it, without limit,
// before any member goes.
//
// Files: GnssDatabase.cpp (construction, snapshot, reset, logging, reports),
// GnssDatabaseProtocol.cpp (protocol switch), GnssDatabaseMeasurement.cpp (start, stop and
// reset of a measurement, fetches, messages, SMS, exit, assistance data),
// GnssDatabaseMeasurementThread.cpp (the thread and its polling cycle),
// GnssDatabaseConversion.cpp (position response to fix record), GnssDatabaseRatSections.cpp
// (the RAT part of a fix reply), GnssDatabaseSettings.cpp
// (measurement settings), GnssDatabaseSessionSettings.cpp (numeric session settings and
// plug-in forwarding), GnssDatabaseAssistanceSettings.cpp, GnssDatabaseSuplSettings.cpp,
// GnssDatabaseReferencePositions.cpp and GnssDatabaseReleaseSettings.cpp (text settings).
//
// Threading: thread-safe. m_controlLock serialises the start, stop and reset of the
// measurement and the protocol switch and guards the thread handles; the measurement thread
// never takes it. m_settingsLock (re-entrant) guards the settings cache, the protocol name,
// LppGlobalParams and the plug-in calls that read it; m_fixQueueLock guards the fix queue,
// the protocol messages, the SMS text and the fix-fetched flag. Order: m_controlLock, then
// either m_settingsLock or m_fixQueueLock; the last two are never held at once, and no
// thread is waited for under either of them. m_refLock guards only the three shared
// references (plug-in, status, errors) and is never held while anything is called. The
// cached reporting amount, transport plane and SUPL initiation method are atomic, since the
// measurement thread reads them without a lock.

#include <Taviron/LoadPlugin.h>

#include <Corvel/LbsPositionResponse.h>

#include <QvCritSection.h>
#include <QvEvent.h>
#include <QvScpiManagerInterfaces.h>
#include <QvThreadAnnotations.h>
#include <Taviron/PositionFixRecord.h>

#include "Platform/QvPlatformThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Taviron {

// The carrier-to-noise values of the satellites, in two lists of equal length.
struct CarrierToNoiseRatios {
    std::vector<std::int32_t> satelliteIds;
    std::vector<std::int32_t> values;
};

class CGnssDatabase {
public:
    // Records the fix queue holds at most (each is about 150 kB).
    static constexpr std::size_t kFixQueueCapacity = 1000;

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
    // Device reset: the plug-in restores its settings' defaults, a running measurement is
    // stopped, the protocol goes back to "DUMMY", the settings that only the database keeps
    // to their initial values, the snapshot is taken again and the fix queue, protocol
    // messages and SMS text are emptied (QUES bits 9 to 11 cleared). False after a binding
    // error, without plug-in, or when a running measurement does not stop in time.
    bool ResetConfig();

    // Enters the error (with the number's standard text when the text is empty) and sets
    // QUES bit 4 for -299 to -200, else bit 3.
    void ReportScpiError(std::int16_t error, std::string text);

    // ---- Protocol (plug-in binding) ----
    bool setSignalingProtocol(std::uint32_t index, std::int16_t& error);
    std::string GetSignalingProtocol();

    // ---- Measurement ----
    // Starts a measurement (mode 0 fixes, 1 UDP; stored only): stops a running one, empties
    // the fix queue (and re-arms its overflow report) and clears QUES bit 4. False with -200
    // when the thread cannot be made, does not run within 2000 ms, or a thread that ended
    // late is still running.
    bool StartMeasurementThread(std::uint32_t mode, std::int16_t& error);
    // Ends the measurement (StopSession); true also when none runs; -200 after 2000 ms.
    bool StopMeasurementThread(std::int16_t& error);
    // Clears QUES condition bits 9, 10, 11, 3 and 4, then ends a running measurement
    // (AbortSession); -200 after 2000 ms. The error queue, the enable masks and the event
    // registers stay as they are: they are the client's to clear.
    bool ResetMeasurementThreadParams(std::int16_t& error);
    static unsigned MeasurementThreadEntry(void* database);  // 1 for a null pointer, else 0
    unsigned MeasurementThreadLpp();                         // the thread body; 0
    // The plug-in's pre-start check passes; takes no database lock (the thread holds
    // m_settingsLock around it, since the check reads LppGlobalParams).
    bool IsReadyToStart();
    // Takes the oldest record into record; an empty queue leaves record and the fix-fetched
    // flag as they were. Taking the last one clears QUES bits 10, 11 and 3.
    void GetPositionFixes(PositionFixRecord& record);
    // The next protocol message followed by ";", or "NONE;".
    void GetLbsMessageData(std::string& answer);
    // The SMS text followed by ";" (once), or "NONE;".
    void GetLbsSmsData(std::string& answer);
    // Empties both lists: the database has no source for these values.
    void GetCarrierToNoiseRatios(CarrierToNoiseRatios& ratios);
    // End of a test process: clears QUES bits 10 and 11, sets bit 9; the measurement runs on.
    bool Exit(std::int16_t& error);
    // Forwards to the plug-in; its error is entered here (with the session parameters' error
    // string), so error comes back 0 and the result is true.
    bool ReInitializeAssistanceData(std::uint32_t value, std::int16_t& error);
    // Fills record from response (taken by value); reads the call-flow text and clears the
    // hand-over and out-of-sync flags of LppGlobalParams, each in one atomic exchange.
    void ConvertPositionResponse(PositionFixRecord& record, LbsPositionResponse response);
    // The hybrid and sensor sections of a full fix reply for record (FixReplyRatSections.h),
    // with the positioning-method text of LppGlobalParams and log lines to the plug-in.
    // Takes no database lock; runs on the caller's copy of the record.
    void FormatRatSections(const PositionFixRecord& record, std::string& text);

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

    // ---- Assistance and positioning configuration (GnssDatabaseAssistanceSettings.cpp) ----
    // Words are found by case-sensitive substring search. An empty text is refused with -222
    // by the forced-assistance and the call-flow set.
    std::string GetForcedAssistance();
    bool SetForcedAssistance(std::string text, std::int16_t& error);
    std::string GetLbsPositioningMethod();
    bool SetLbsPositioningMethod(std::string callFlow, std::int16_t& error);
    bool SetLbsPositionCalculationMethod(std::string text);
    std::string GetLbsPositionCalculationMethods();
    std::string GetCsvParsingMode();
    // "DUAL", "PARSE" or "OFF" (the first present) selects the mode; other texts keep it.
    bool SetCsvParsingMode(std::string text);
    std::string GetCplTransportMethod();
    void SetCplTransportMethod(std::string text);
    bool SetGnssAssistanceDataFiles(std::string text, std::int16_t& error);
    std::string GetGnssAssistanceDataFiles();

    // ---- SUPL settings (GnssDatabaseSuplSettings.cpp) ----
    bool GetSuplSsl();
    bool SetSuplSsl(std::uint32_t value, std::int16_t& error);
    bool GetSuplEmergency();
    bool SetSuplEmergency(std::uint32_t value, std::int16_t& error);
    std::string GetSuplMessageInitiator();
    bool SetSuplMessageInitiator(std::uint32_t id, std::int16_t& error);
    std::string GetSuplIpVersion();
    bool SetSuplIpVersion(std::uint32_t id, std::int16_t& error);
    std::string GetSuplInitiationMethod();
    bool SetSuplInitiationMethod(std::string text, std::int16_t& error);
    std::string GetSuplPositioningModes();
    bool SetSuplPositioningModes(std::string text, std::int16_t& error);
    std::string GetSuplPositioningTechnology();
    bool SetSuplPositioningTechnology(std::string text, std::int16_t& error);
    std::string GetSuplSlpAddress();
    bool SetSuplSlpAddress(std::string text, std::int16_t& error);
    std::string GetSuplUeAddress();
    bool SetSuplUeAddress(std::string text, std::int16_t& error);
    std::string GetSuplEslpFqdn();
    bool SetSuplEslpFqdn(std::string text, std::int16_t& error);
    std::string GetSuplSlpFqdn();
    bool SetSuplSlpFqdn(std::string text, std::int16_t& error);
    std::uint32_t GetSuplSlpPort();
    bool SetSuplSlpPort(std::uint32_t port, std::int16_t& error);

    // ---- Reference positions (GnssDatabaseReferencePositions.cpp) ----
    // Comma lists of at most eight (three) decimal values read in the C locale; missing or
    // unreadable values are 0, surplus ones are ignored. A list with nan is refused with
    // -224, one with an infinite value (inf, 1e999) with -222; nothing changes then.
    std::string GetReferenceLocation();
    bool SetReferenceLocation(std::string text, std::int16_t& error);
    std::string GetBsReferenceLocation();
    bool SetBsReferenceLocation(std::string text, std::int16_t& error);

    // ---- Release versions and text-parsed session settings (GnssDatabaseReleaseSettings.cpp) ----
    std::string GetLppeReleaseNumber();
    bool SetLppeReleaseNumber(std::string text);
    std::string GetSuplReleaseNumber();
    bool SetSuplReleaseNumber(std::string text);
    std::string GetRrcStackConfig();
    // "block,tti" in base 10 (defaults 148 and 10). Throws std::invalid_argument for a part
    // without digits and std::out_of_range beyond 32 bits; nothing is written then.
    bool SetRrcStackConfig(std::string text);
    std::string GetScenarioTime();
    // Six comma fields and a time system; only UTC is written. Another or no time system is
    // refused with -224 and the cached text keeps the last accepted one.
    bool SetScenarioTime(std::string text, std::int16_t& error);
    bool SetSignalingParameters(std::string text, std::int16_t& error);
    std::string GetSignalingParameters();
    bool SetGnssScenarioType(std::string text, std::int16_t& error);
    std::string GetGnssScenarioType();
    // The MDL flag and LppGlobalParams::MdlUse together under the settings lock; values
    // other than 0 and 1 are refused with -222.
    bool SetMdlEnabled(std::uint32_t value, std::int16_t& error);

private:
    // A numeric setting: accepted range, cache member and the LppGlobalParams round trip.
    template <class Write, class Read>
    bool SetNumeric(bool accepted, std::int32_t value, std::int32_t CGnssDatabase::*cache, std::int16_t& error,
                    Write write, Read read);
    void Log(const std::string& text);  // to the plug-in, level 0
    void SetStatusBit(const char* name, std::uint32_t bit, bool value);
    void AddScpiError(std::int16_t error, const std::string& text);
    bool RequirePlugin();  // reports -300 when none is bound
    void ApplyPluginType() QV_REQUIRES(m_settingsLock);
    // The settings that the snapshot does not take, back to their initial values.
    void RestoreKeptSettings() QV_REQUIRES(m_settingsLock);
    void AppendErrorLog(const std::string& prefix);                 // the binding error text, when the log is open
    std::shared_ptr<ServerPluginInterface> PluginRef();             // a copy under m_refLock
    void SetPlugin(std::shared_ptr<ServerPluginInterface> plugin);  // needs m_settingsLock
    // The plug-in's error text, read once; "" and "SCLBS_ERR_SUCCESS" are no error. Otherwise
    // sets QUES bit 3 and enters -300 with the text; true then.
    bool ReportPluginError();
    // One polling cycle's collection: SMS text, position responses, records, QUES bits.
    void CollectResponses(ServerPluginInterface& plugin, std::uint32_t amount);
    // Ends the current thread within boundMs; otherwise keeps it among the late threads.
    bool EndThread(std::uint32_t boundMs) QV_REQUIRES(m_controlLock);
    // Waits until every late thread has ended, at most boundMs in all; true when none is
    // left.
    bool JoinLateThreads(std::uint32_t boundMs) QV_REQUIRES(m_controlLock);

    std::shared_ptr<ILoadPlugin> m_loader;  // shared with the application object
    std::shared_ptr<ServerPluginInterface>
        m_plugin;  // written under m_settingsLock and m_refLock; empty while none is bound
    std::string m_protocol QV_GUARDED_BY(m_settingsLock) = "DUMMY";
    std::string m_bindingError;            // set only by the constructor
    std::uint32_t m_measurementMode = 0;   // mode of the last measurement start
    std::ofstream m_errorLog;              // opened only when binding throws
    QvOrvane::CCritSection m_controlLock;  // start, stop, reset, protocol switch
    std::unique_ptr<QvPlatform::CPlatformThread> m_thread QV_GUARDED_BY(m_controlLock);
    // Threads that did not end in time; they end at their next wait.
    std::vector<std::unique_ptr<QvPlatform::CPlatformThread>> m_lateThreads QV_GUARDED_BY(m_controlLock);

    // Settings kept by the database.
    std::atomic<bool> m_mdlFlag{false};
    std::uint32_t m_witsLocalPort QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint32_t m_witsPort QV_GUARDED_BY(m_settingsLock) = 0;
    std::atomic<std::uint32_t> m_reportingAmount{0};
    std::uint32_t m_horizontalUncertainty QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint32_t m_verticalUncertainty QV_GUARDED_BY(m_settingsLock) = 0;
    double m_reportingInterval QV_GUARDED_BY(m_settingsLock) = 0.0;
    bool m_rstGps QV_GUARDED_BY(m_settingsLock) = false;
    std::uint32_t m_movingScnTimeout QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint32_t m_fineTimeAssist QV_GUARDED_BY(m_settingsLock) = 0;  // 0 none, 1 coarse, 2 fine
    std::uint32_t m_udpPort QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint32_t m_udpBitRate QV_GUARDED_BY(m_settingsLock) = 0;

    QvOrvane::CCritSection m_settingsLock;
    QvOrvane::CCritSection m_fixQueueLock;
    std::deque<PositionFixRecord> m_fixQueue QV_GUARDED_BY(m_fixQueueLock);  // front is the oldest
    bool m_fixOverflowReported QV_GUARDED_BY(m_fixQueueLock) = false;        // -350 entered this measurement
    std::vector<std::string> m_protocolMessages QV_GUARDED_BY(m_fixQueueLock);
    std::string m_smsText QV_GUARDED_BY(m_fixQueueLock);
    bool m_fixFetched QV_GUARDED_BY(m_fixQueueLock) = false;  // set by the first fetch
    QvOrvane::CCritSection m_refLock;                         // guards m_status, m_errors and writes of m_plugin
    std::shared_ptr<QvOrvane::IQVScpiStatusManagement> m_status QV_GUARDED_BY(m_refLock);
    std::shared_ptr<QvOrvane::IQVScpiErrorManagement> m_errors QV_GUARDED_BY(m_refLock);
    QvOrvane::CQvEvent m_RunningEvent{true, false};         // signalled while a measurement runs
    QvOrvane::CQvEvent m_MeasThreadStopEvent{true, false};  // makes the measurement thread end

    // Mirrored session settings.
    std::int32_t m_horizontalAccuracy QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_responseTime QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_timeOfDay QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_randomOffset4TOD QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_frameMarkerSfn QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_randomOffset4FrameStructureStart QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint64_t m_scenarioStartTime QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint32_t m_positionMode QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint32_t m_messageInitiator QV_GUARDED_BY(m_settingsLock) = 0;
    std::string m_callFlowText QV_GUARDED_BY(m_settingsLock);
    std::atomic<std::uint32_t> m_transportPlane{0};
    std::uint32_t m_currentGnssProfileIndex QV_GUARDED_BY(m_settingsLock) = 0xFFFFFFFFu;
    std::int32_t m_callFlowMethod QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_radioArfcn QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_suplWarmBoot QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_ltedlEarfcn QV_GUARDED_BY(m_settingsLock) = 0;
    bool m_ecidRsrp QV_GUARDED_BY(m_settingsLock) = false;
    bool m_ecidRsrq QV_GUARDED_BY(m_settingsLock) = false;
    bool m_suplSsl QV_GUARDED_BY(m_settingsLock) = false;
    bool m_suplEmergency QV_GUARDED_BY(m_settingsLock) = false;
    std::uint32_t m_suplMessageInitiator QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint32_t m_suplIpVersion QV_GUARDED_BY(m_settingsLock) = 0;
    std::atomic<std::uint32_t> m_suplInitiationMethod{0};
    std::uint32_t m_suplPositioningMode QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint32_t m_suplPositioningTechnology QV_GUARDED_BY(m_settingsLock) = 0;
    std::string m_slpAddress QV_GUARDED_BY(m_settingsLock);
    std::string m_ueAddress QV_GUARDED_BY(m_settingsLock);
    std::string m_suplReleaseText QV_GUARDED_BY(m_settingsLock) = "2.0.0";
    std::string m_rrcStackConfigText QV_GUARDED_BY(m_settingsLock);
    std::string m_lppeReleaseText QV_GUARDED_BY(m_settingsLock) = "1.0.0";
    std::uint32_t m_slpPort QV_GUARDED_BY(m_settingsLock) = 0;
    std::string m_referenceLocationText QV_GUARDED_BY(m_settingsLock);
    std::string m_bsReferenceLocationText QV_GUARDED_BY(m_settingsLock);
    std::string m_scenarioTimeText QV_GUARDED_BY(m_settingsLock);
    std::string m_eslpFqdn QV_GUARDED_BY(m_settingsLock);
    std::string m_slpFqdn QV_GUARDED_BY(m_settingsLock);
    std::int32_t m_wcdmaReleaseNumber QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_gsmReleaseNumber QV_GUARDED_BY(m_settingsLock) = 0;
    std::int32_t m_lppReleaseNumber QV_GUARDED_BY(m_settingsLock) = 0;
    std::uint32_t m_nrDeploymentConfigOption QV_GUARDED_BY(m_settingsLock) = 3;

    // The plug-in's responses of the current polling cycle; only the measurement thread
    // touches them, and it empties them at the end of every cycle.
    std::vector<LbsPositionResponse> m_positionResponses;
};

}  // namespace Taviron
