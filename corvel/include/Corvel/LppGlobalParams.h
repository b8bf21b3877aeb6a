#pragma once
// Process-wide parameters of the location sessions that the signalling library runs:
// positioning method and mode, reporting, accuracy and timing, radio and release settings,
// reference and simulated positions, forced assistance elements, SUPL settings, scenario
// time, signalling information elements and log files.
//
// One object per process: LppGlobalParams::instance creates it on first use and
// LppGlobalParams::DestroyInstance destroys it (a later instance() creates a fresh one with
// the defaults). Members are declared in the order of the layout shared with the server;
// the slots that the library uses for its own settings hold them.
//
// Threading: the object has no lock of its own. Callers serialise their reads and writes
// (the server under its settings lock). The plug-in reads it only on the thread that calls
// Initialize, PreStartCheck, StartSession, StartSessionUserPlane,
// ReInitializeAssistanceData, GetPositionResponses or ResetConfiguration, and writes there
// only the error string, the hand-over error text and the two error flags, and in
// ResetConfiguration every setting (RestoreDefaults). HOTimingError and OoSyncError
// are atomic flags, so the server may read and clear them in one step from any thread while
// the plug-in sets them (exchangeHOTimingError, exchangeOoSyncError). instance() and
// DestroyInstance() are safe against each other; a reference from instance() dies with
// DestroyInstance().
//
// Choices of the library (where the shared header leaves them open):
// - Every setter stores what it is given and the matching getter returns it (round trip),
//   except where a line below says otherwise.
// - setCurrentGnssProfileIndex accepts 0 to 15 and setCallFlowMethod 0 to 9; other values
//   return false and change nothing.
// - setLppeReleaseNumber and setSuplReleaseNumber accept "M.m.p": three non-negative
//   base-10 numbers of at most nine digits joined by "."; any other text leaves the value.
//   The defaults are 1.0.0 (LPPe) and 2.0.0 (SUPL).
// - SetLbsCallFlowMethodInfo reads the text form of CallFlowMethodList.h; a malformed text
//   changes nothing and sets the error string. The default list has response time 10 s.
// - getPositionMethod folds the positioning-method mask into one method: GNSS 0x2, OTDOA
//   0x1 and ECID 0x4 as combined in LbsCommon::PositioningMethods; WLAN alone (0x20,
//   0x1000 or 0x20000) gives WLAN, nothing of these NONE_METHOD. getPositionMethodStr names
//   it: "GNSS", "oTDOA", "eCID", "GNSS_oTDOA", "GNSS_eCID", "GNSS_oTDOA_eCID",
//   "oTDOA_eCID", "WLAN", "None". The mask starts at 0x2 (GNSS).
// - setForcedAssistanceElements: a first integer of 0 clears only bit 17 and a third of 0
//   only bit 6 of the flag word (getForcedAssistanceFlags); above 0 they set those bits, and
//   the second integer sets or clears bit 0.
// - GetRequestLocationResponseTime is 240000 ms for reporting amount 100000, else the
//   call-flow response time in ms plus 5000 with SAP or 1000 without.
// - The log-file names, the log path and the assistance-data texts are only stored; the
//   plug-in opens assistance-data files only inside its data directory (SimulatedDevice.h).

#include <Corvel/CallFlowMethodList.h>
#include <Corvel/LbsCommon.h>
#include <Corvel/LbsScenarioTime.h>
#include <Corvel/LbsSignalingParameters.h>
#include <Corvel/SuplSettings.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The GNSS elements that an RRLP session requests; the library's own.
class RrlpGnssRequestedElements;

// Forced states of one GNSS's nine assistance elements.
struct assistElements {
    forceMode refTime = FORCE_NONE;
    forceMode refLoc = FORCE_NONE;
    forceMode utcModel = FORCE_NONE;
    forceMode timeModel = FORCE_NONE;
    forceMode acqAssist = FORCE_NONE;
    forceMode navModel = FORCE_NONE;
    forceMode ionoModel = FORCE_NONE;
    forceMode almanac = FORCE_NONE;
    forceMode auxInfo = FORCE_NONE;
};

// The seven GNSS's records in this order (not that of the class members).
struct assistElementsGroup {
    assistElements gps;
    assistElements sbas;
    assistElements qzss;
    assistElements glonass;
    assistElements galileo;
    assistElements beidou;
    assistElements modernizedGps;
};

class LppGlobalParams {
public:
    // A flag that the plug-in sets and the server clears from another thread.
    class AtomicFlag {
    public:
        AtomicFlag() = default;
        AtomicFlag(const AtomicFlag& other) : m_value(other.load()) {}
        AtomicFlag& operator=(const AtomicFlag& other)
        {
            m_value.store(other.load());
            return *this;
        }
        bool load() const { return m_value.load(); }
        void store(bool value) { m_value.store(value); }
        bool exchange(bool value) { return m_value.exchange(value); }

    private:
        std::atomic<bool> m_value{false};
    };

    // ---- Singleton ----
    static LppGlobalParams& instance();
    static void DestroyInstance();

    LppGlobalParams(const LppGlobalParams&) = default;
    LppGlobalParams& operator=(const LppGlobalParams&) = default;
    // The library's own: every setting back to the default of a fresh instance but the plug-in
    // type (the server's protocol switch sets it) and the log file names and folder. The
    // signalling parameters and RRLP elements keep their objects, with default contents.
    // The plug-in's ResetConfiguration calls it.
    void RestoreDefaults();

    // ---- Members defined here ----
    void useSAP(bool value) { m_useSAP = value; }
    bool useSAP() { return m_useSAP; }
    void HwTriggerEnabled(bool value) { m_hwTriggerEnabled = value; }
    bool HwTriggerEnabled() const { return m_hwTriggerEnabled; }
    void HOTimingError(bool value) { m_hoTimingError.store(value); }
    bool HOTimingError() const { return m_hoTimingError.load(); }
    void OoSyncError(bool value) { m_ooSyncError.store(value); }
    bool OoSyncError() const { return m_ooSyncError.load(); }
    // Read and set in one atomic step; returns the value before.
    bool exchangeHOTimingError(bool value) { return m_hoTimingError.exchange(value); }
    bool exchangeOoSyncError(bool value) { return m_ooSyncError.exchange(value); }
    void RnD(bool value) { m_rnd = value; }
    bool RnD() const { return m_rnd; }
    void MdlUse(bool value) { m_mdlUse = value; }
    bool MdlUse() const { return m_mdlUse; }
    void NrRel15(bool value) { m_nrRel15 = value; }
    bool NrRel15() const { return m_nrRel15; }

    std::string getErrorString() { return m_errorString; }
    void setErrorString(std::string value) { m_errorString = std::move(value); }
    std::string HOErrorStr() { return m_hoErrorStr; }
    void HOErrorStr(std::string value) { m_hoErrorStr = std::move(value); }

    std::uint64_t getStartTime() const { return m_startTime; }
    void setStartTime(std::uint64_t value) { m_startTime = value; }
    std::uint64_t getFinishTime() const { return m_finishTime; }
    void setFinishTime(std::uint64_t value) { m_finishTime = value; }

    int SuplNotification() const { return m_suplNotification; }
    void SuplNotification(int value) { m_suplNotification = value; }
    int getMsgTransmissionType() const { return m_msgTransmissionType; }
    void SetMsgTransmissionType(int value) { m_msgTransmissionType = value; }
    unsigned getMovingScnTimeout() const { return m_movingScnTimeout; }
    void setMovingScnTimeout(unsigned value) { m_movingScnTimeout = value; }
    std::string AssistanceDataPath() { return m_assistanceDataPath; }
    void AssistanceDataPath(std::string value) { m_assistanceDataPath = std::move(value); }

    LbsCommon::HybridPositionRequestSequence getLppHybridPositionRequestSequence() const
    {
        return m_lppHybridPositionRequestSequence;
    }
    void setLppHybridPositionRequestSequence(LbsCommon::HybridPositionRequestSequence value)
    {
        m_lppHybridPositionRequestSequence = value;
    }
    LbsCommon::NR_DEPLOYEMENT_OPTION NrDeploymentConfigOption() const { return m_nrDeploymentConfigOption; }
    void NrDeploymentConfigOption(LbsCommon::NR_DEPLOYEMENT_OPTION value) { m_nrDeploymentConfigOption = value; }
    LbsCommon::GnssScenarioType getGnssScenarioType() const { return m_gnssScenarioType; }
    void setGnssScenarioType(LbsCommon::GnssScenarioType value) { m_gnssScenarioType = value; }
    unsigned getCurrentGnssProfileIndex() const { return m_currentGnssProfileIndex; }
    LbsSignalingParameters* getLbsSignalingParams() const { return m_lbsSignalingParams; }
    RrlpGnssRequestedElements* getRrlpGnssRequestedElements() const { return m_rrlpGnssRequestedElements; }

    std::string getFileName_ZURODirizozNormalLog() { return m_fileNameNormalLog; }
    void setFileName_ZURODirizozNormalLog(std::string value) { m_fileNameNormalLog = std::move(value); }
    std::string getFileName_ZURODirizozDebugLog() { return m_fileNameDebugLog; }
    void setFileName_ZURODirizozDebugLog(std::string value) { m_fileNameDebugLog = std::move(value); }
    std::string getLogPath() { return m_logPath; }
    void setLogPath(std::string value) { m_logPath = std::move(value); }

    void setGpsAssistElements(assistElements value) { m_gpsAssistElements = value; }
    void setGloAssistElements(assistElements value) { m_gloAssistElements = value; }
    void setBdsAssistElements(assistElements value) { m_bdsAssistElements = value; }
    void setGalAssistElements(assistElements value) { m_galAssistElements = value; }
    void setSbasAssistElements(assistElements value) { m_sbasAssistElements = value; }
    void setQzssAssistElements(assistElements value) { m_qzssAssistElements = value; }
    void setMGpsAssistElements(assistElements value) { m_mgpsAssistElements = value; }

    // Forced state of one element of a GNSS; an id outside 0 to 6 answers FORCE_NONE.
    forceMode isRefTimeForced(LbsCommon::Gnss_ID id) const { return forced(id, &assistElements::refTime); }
    forceMode isRefLocForced(LbsCommon::Gnss_ID id) const { return forced(id, &assistElements::refLoc); }
    forceMode isUtcModelForced(LbsCommon::Gnss_ID id) const { return forced(id, &assistElements::utcModel); }
    forceMode isTimeModelForced(LbsCommon::Gnss_ID id) const { return forced(id, &assistElements::timeModel); }
    forceMode isAcqAssistForced(LbsCommon::Gnss_ID id) const { return forced(id, &assistElements::acqAssist); }
    forceMode isNavModelForced(LbsCommon::Gnss_ID id) const { return forced(id, &assistElements::navModel); }
    forceMode isIonoModelForced(LbsCommon::Gnss_ID id) const { return forced(id, &assistElements::ionoModel); }
    forceMode isAlmanacForced(LbsCommon::Gnss_ID id) const { return forced(id, &assistElements::almanac); }
    forceMode isAuxInfoForced(LbsCommon::Gnss_ID id) const { return forced(id, &assistElements::auxInfo); }

    // Copies the group's records and updates the flag word (see the choices above).
    void setForcedAssistanceElements(assistElementsGroup group, int first, int second, int third)
    {
        m_gpsAssistElements = group.gps;
        m_sbasAssistElements = group.sbas;
        m_qzssAssistElements = group.qzss;
        m_gloAssistElements = group.glonass;
        m_galAssistElements = group.galileo;
        m_bdsAssistElements = group.beidou;
        m_mgpsAssistElements = group.modernizedGps;
        std::uint32_t flags = m_forcedAssistanceFlags;
        flags = first > 0 ? (flags | 0x20000u) : (flags & ~0x20000u);
        flags = second > 0 ? (flags | 0x1u) : (flags & ~0x1u);
        flags = third > 0 ? (flags | 0x40u) : (flags & ~0x40u);
        m_forcedAssistanceFlags = flags;
    }
    std::uint32_t getForcedAssistanceFlags() const { return m_forcedAssistanceFlags; }

    // Milliseconds the server waits for a location response (see the choices above).
    int GetRequestLocationResponseTime()
    {
        if (getReportingAmount() == ra_Infinity) {
            return 240000;
        }
        return m_callFlowMethodList.responseTime * 1000 + (m_useSAP ? 5000 : 1000);
    }

    // ---- Members defined by the library ----
    void setPluginType(PluginType type);
    PluginType getPluginType() const;

    LbsCommon::PositioningMethods getPositionMethod() const;
    std::string getPositionMethodStr() const;
    unsigned getPositioningMethod() const;
    void setPositioningMethod(unsigned mask);
    LbsCommon::PositioningModes getPositionMode() const;
    void setPositionMode(LbsCommon::PositioningModes mode);
    std::vector<LbsCommon::PositioningMethods> getLbsPositionCalculationMethods() const;
    void setLbsPositionCalculationMethod(LbsCommon::PositioningMethods method);  // appends
    void clearLbsPositionCalculationMethod();

    ReportingAmount getReportingAmount() const;
    void setReportingAmount(ReportingAmount amount);
    ReportingInterval getReportingInterval() const;
    void setReportingInterval(ReportingInterval interval);
    WcdmaLbs::ReportingInterval getWcdmaReportingInterval() const;
    void setWcdmaReportingInterval(WcdmaLbs::ReportingInterval interval);

    int getHorizontalAccuracy() const;
    void setHorizontalAccuracy(int value);
    int getResponseTime() const;
    void setResponseTime(int value);
    int getTimeOfDay() const;
    void setTimeOfDay(int value);
    int getRandomOffset4TOD() const;
    void setRandomOffset4TOD(int value);
    int getRandomOffset4FrameStructureStart() const;
    void setRandomOffset4FrameStructureStart(int value);
    bool getFineTimeAssist() const;
    void setFineTimeAssist(bool value);
    double getLocUncert() const;
    void setLocUncert(double value);
    double getMaxVelocity() const;  // metres per second
    void setMaxVelocity(double value);

    int getRadioArfcn() const;
    void setRadioArfcn(int value);
    int getLtedlEarfcn() const;
    void setLtedlEarfcn(int value);
    int getFrameMarkerSfn() const;
    void setFrameMarkerSfn(int value);
    int getRrcTransportBlock() const;
    void setRrcTransportBlock(int value);
    int getRrcTti() const;
    void setRrcTti(int value);

    int getLppReleaseNumber() const;
    void setLppReleaseNumber(int value);
    int getWcdmaReleaseNumber() const;
    void setWcdmaReleaseNumber(int value);
    int getGsmReleaseNumber() const;
    void setGsmReleaseNumber(int value);
    s_Version getLppeReleaseNumber() const;
    s_Version getSuplReleaseNumber() const;
    void setLppeReleaseNumber(std::string text);
    void setSuplReleaseNumber(std::string text);

    // Degrees and metres.
    double getRefLatitude() const;
    double getRefLongitude() const;
    double getRefAltitude() const;
    void setRefLatitude(double value);
    void setRefLongitude(double value);
    void setRefAltitude(double value);
    double getSimuLatitude() const;
    double getSimuLongitude() const;
    double getSimuAltitude() const;
    void setSimuLatitude(double value);
    void setSimuLongitude(double value);
    void setSimuAltitude(double value);
    double getBSRefLatitude() const;
    double getBSRefLongitude() const;
    double getBSRefAltitude() const;
    void setBSRefLatitude(double value);
    void setBSRefLongitude(double value);
    void setBSRefAltitude(double value);

    LbsCommon::MessageInitiator getMessageInitiator() const;
    void setMessageInitiator(LbsCommon::MessageInitiator value);
    LbsTransportPlane getTransportPlane() const;
    void setTransportPlane(LbsTransportPlane value);

    int getCallFlowMethod() const;
    bool setCallFlowMethod(int& method);
    void SetLbsCallFlowMethodInfo(std::string text);
    t_CallFlowMethodList GetCallFlowMsgInfoList() const;
    void incrementAndSetAsstDataCount();
    int getAsstDataCount() const;  // how often incrementAndSetAsstDataCount was called

    std::string getGnssAssistanceDataFiles() const;  // names joined by ","
    void setGnssAssistanceDataFiles(std::string files);
    LbsCommon::ParsingMode getCsvParsingMode() const;
    void setCsvParsingMode(LbsCommon::ParsingMode mode);
    std::string getAdError() const;
    void setAdError(std::string text);

    bool getEcidRSRPMeasurementEnabled() const;
    void setEcidRSRPMeasurementEnabled(bool value);
    bool getEcidRSRQMeasurementEnabled() const;
    void setEcidRSRQMeasurementEnabled(bool value);

    Uplane::SUPL_Settings& getSUPL_Settings();
    int getSuplWarmBoot() const;
    void setSuplWarmBoot(int& value);

    LbsScenarioTime& getScenarioTime();
    std::uint64_t getTbzSystemTimeOfScenarioStart() const;
    void setTbzSystemTimeOfScenarioStart(std::uint64_t value);

    bool setCurrentGnssProfileIndex(unsigned& index);

private:
    LppGlobalParams();
    virtual ~LppGlobalParams();

    forceMode forced(LbsCommon::Gnss_ID id, forceMode assistElements::*element) const
    {
        switch (id) {
        case LbsCommon::GPS: return m_gpsAssistElements.*element;
        case LbsCommon::SBAS: return m_sbasAssistElements.*element;
        case LbsCommon::QZSS: return m_qzssAssistElements.*element;
        case LbsCommon::GALILEO: return m_galAssistElements.*element;
        case LbsCommon::GLONASS: return m_gloAssistElements.*element;
        case LbsCommon::BEIDOU: return m_bdsAssistElements.*element;
        case LbsCommon::MODERNIZED_GPS: return m_mgpsAssistElements.*element;
        }
        return FORCE_NONE;
    }

    std::string m_errorString;        // pending error text of the session
    bool m_hwTriggerEnabled = false;  // scenario start on the hardware trigger
    AtomicFlag m_hoTimingError;       // a hand-over timing error waits to be reported
    AtomicFlag m_ooSyncError;         // an out-of-sync report waits to be reported
    bool m_rnd = false;               // research mode
    bool m_fineTimeAssist = false;    // fine time assistance
    std::string m_hoErrorStr;         // text of the hand-over timing error
    std::uint64_t m_startTime = 0;    // session start time
    std::uint64_t m_finishTime = 0;   // session finish time
    assistElements m_gpsAssistElements;
    assistElements m_gloAssistElements;
    assistElements m_bdsAssistElements;
    assistElements m_galAssistElements;
    assistElements m_sbasAssistElements;
    assistElements m_qzssAssistElements;
    assistElements m_mgpsAssistElements;
    int m_suplNotification = 0;  // SUPL notification type
    bool m_mdlUse = false;       // responses are consumed elsewhere

    // Further session settings.
    PluginType m_pluginType = PLUGIN_LPP;
    unsigned m_positioningMethod = 0x2;  // technology mask, GNSS by default
    LbsCommon::PositioningModes m_positionMode = LbsCommon::UE_BASED;
    ReportingAmount m_reportingAmount = ra1;
    ReportingInterval m_reportingInterval = ri0_25;
    WcdmaLbs::ReportingInterval m_wcdmaReportingInterval = WcdmaLbs::ril1;
    int m_horizontalAccuracy = 0;
    int m_responseTime = 10;
    int m_timeOfDay = 0;
    int m_randomOffset4TOD = 0;
    int m_randomOffset4FrameStructureStart = 0;
    double m_locUncert = 0.0;
    double m_maxVelocity = 0.0;
    int m_radioArfcn = 0;
    int m_ltedlEarfcn = 0;
    int m_frameMarkerSfn = 0;
    int m_rrcTransportBlock = 148;
    int m_rrcTti = 10;
    int m_lppReleaseNumber = 0;
    int m_wcdmaReleaseNumber = 0;
    int m_gsmReleaseNumber = 0;
    s_Version m_lppeReleaseNumber{1, 0, 0};
    s_Version m_suplReleaseNumber{2, 0, 0};
    double m_refLatitude = 0.0;
    double m_refLongitude = 0.0;
    double m_refAltitude = 0.0;
    double m_simuLatitude = 0.0;
    double m_simuLongitude = 0.0;
    double m_simuAltitude = 0.0;
    double m_bsRefLatitude = 0.0;
    double m_bsRefLongitude = 0.0;
    double m_bsRefAltitude = 0.0;
    LbsCommon::MessageInitiator m_messageInitiator = LbsCommon::NetworkInitiated;
    LbsTransportPlane m_transportPlane = C_PLANE_TRANSPORT;
    int m_callFlowMethod = 0;
    LbsCommon::ParsingMode m_csvParsingMode = LbsCommon::PARSING_OFF;
    bool m_ecidRSRPMeasurementEnabled = false;
    bool m_ecidRSRQMeasurementEnabled = false;
    int m_suplWarmBoot = 0;
    std::uint64_t m_tbzSystemTimeOfScenarioStart = 0;
    unsigned m_movingScnTimeout = 0;            // moving-scenario timeout
    std::uint32_t m_forcedAssistanceFlags = 0;  // flag word of setForcedAssistanceElements

    Uplane::SUPL_Settings m_suplSettings;
    int m_asstDataCount = 0;        // assistance-data transitions counted
    int m_msgTransmissionType = 0;  // message transmission type
    bool m_useSAP = false;          // SAP as control-plane transport
    std::vector<LbsCommon::PositioningMethods> m_lbsPositionCalculationMethods;
    LbsScenarioTime m_scenarioTime;         // scenario start
    std::string m_assistanceDataPath;       // folder of the assistance-data files
    std::string m_gnssAssistanceDataFiles;  // assistance-data file names joined by ","
    std::string m_adError;                  // assistance-data error text
    unsigned m_currentGnssProfileIndex = 0;
    t_CallFlowMethodList m_callFlowMethodList;
    LbsCommon::HybridPositionRequestSequence m_lppHybridPositionRequestSequence{};
    LbsCommon::NR_DEPLOYEMENT_OPTION m_nrDeploymentConfigOption{};
    LbsSignalingParameters* m_lbsSignalingParams = nullptr;            // owned by the instance
    RrlpGnssRequestedElements* m_rrlpGnssRequestedElements = nullptr;  // owned by the instance
    LbsCommon::GnssScenarioType m_gnssScenarioType = LbsCommon::GNSS_SCENARIO_3GPP;
    std::string m_fileNameNormalLog;  // A-GNSS handler's normal log
    std::string m_fileNameDebugLog;   // A-GNSS handler's debug log
    std::string m_logPath;            // log folder
    bool m_nrRel15 = false;           // NR release 15
};
