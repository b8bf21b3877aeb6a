// Handlers not built yet. Their ids are listed here and their table entries stay empty, so
// they answer -200 "Internal parser error: Command ID unknown." like an id without handler;
// the definitions below only let the table name them. A handler that is built leaves this
// file: its id from the list and its definition.
#include "Taviron/GnssScpiExecutionSink.h"

namespace Taviron {

namespace {

// Shared body of the handlers below. It reads no parameter, does not ask whether the command is a
// query and touches no database, so the set form and the query form get the same reply.
int32_t Pending(QvOrvane::CCommandExecutionData& data)
{
    // This is the text Configure also gives when it finds no row for a command, so a client cannot
    // tell the two cases apart by the text.
    return data.SetExecutionErrorText(CGnssScpiExecutionSink::kIdUnknownText);
}

} // namespace

// Builds a new vector on each call and returns it by value, so a caller can sort or change its
// copy without effect on later calls.
std::vector<uint32_t> CGnssScpiExecutionSink::PendingCommandIds()
{
    // The ids are grouped by kind and not by number: 5 and 21 stand after 85, and 74 and 75 close
    // the list. Each id occurs once; 34, 35 and 83 do not occur. The link between number and
    // handler is only in the trailing comment, so the compiler does not notice a wrong number.
    // Check both when an entry is removed.
    return {
        // Configuration commands
        0, // ConfigureWitsLocalPort
        1, // ConfigurePositioningMethod
        2, // ConfigureForcedAssistance
        3, // ConfigurePositionCalculation
        4, // ConfigureSignalingProtocol
        6, // ConfigureCsvParsing
        7, // ConfigureCplTransportMethod
        8, // ConfigureEcidRsrp
        9, // ConfigureEcidRsrq
        10, // ConfigureWitsPort
        11, // ConfigureReportingInterval
        12, // ConfigurePeriodicTimeout
        13, // ConfigureNumberOfFixes
        14, // ConfigureHorizontalUncertainty
        15, // ConfigureVerticalUncertainty
        16, // ConfigureWitsApiType
        17, // ConfigureAccuracy
        18, // ConfigureRstGps
        26, // ConfigureUdpPort
        27, // ConfigureUdpBitRate
        36, // ConfigureGnssAssistanceFiles
        37, // ConfigureSuplNotification
        38, // ConfigureProfileIndex
        39, // ConfigureCallFlowMethod
        40, // ConfigureSuplEndAfterSpi
        41, // ConfigureSignalingParameters
        42, // ConfigureGnssScenario
        43, // ConfigureHorizontalAccuracy
        44, // ConfigureResponseTime
        45, // ConfigureTimeOfDay
        46, // ConfigureTimeOfDayOffset
        47, // ConfigureFrameOffset
        48, // ConfigureScenarioStartTime
        49, // ConfigureLocationMode
        50, // ConfigureMessageInitiator
        51, // ConfigureIpVersion
        52, // ConfigureSuplSlpAddress
        53, // ConfigureSuplUeAddress
        54, // ConfigureAssistanceDataPath
        55, // ConfigureSuplInitiationMethod
        56, // ConfigureSuplPositioningMethod
        57, // ConfigureSuplPositioningTechnology
        61, // ConfigureReferenceLocation
        62, // ConfigureBsReferenceLocation
        63, // ConfigureSuplSsl
        64, // ConfigureSuplMessageInitiator
        65, // ConfigureLteDlEarfcn
        66, // ConfigureCellArfcn
        67, // ConfigureMarkerSfn
        68, // ConfigureSuplEmergency
        69, // ConfigureSuplEslpFqdn
        70, // ConfigureSuplSlpFqdn
        71, // ConfigureSuplSlpPort
        72, // ConfigureWcdmaRelease
        73, // ConfigureScenarioTime
        76, // ConfigureTransportPlane
        77, // ConfigureGsmRelease
        78, // ConfigureLppRelease
        79, // ConfigureLppeRelease
        80, // ConfigureSuplRelease
        81, // ConfigureMdlEnable
        82, // ConfigureRrcStackConfig
        84, // ConfigureConnectivityOption
        85, // ConfigureAdError
        // Position-fix replies
        5, // FetchPositioningFixes
        21, // FetchMeasurementFixes
        // Measurement control and data commands
        19, // InitiateMeasurementFixes
        20, // StopMeasurementFixes
        22, // FetchBinaryData
        23, // PushBinaryData
        24, // FetchCarrierToNoise
        25, // AbortMeasurementFixes
        28, // InitiateUdpMeasurement
        29, // StopUdpMeasurement
        30, // FetchUdpBidirect
        31, // AbortUdpMeasurement
        32, // InitiateStartMonitor
        33, // FetchLogDirectory
        58, // InitiateSuplSession
        59, // StopSuplSession
        60, // AbortSuplSession
        74, // ConfigureProcessStop
        75, // InitiateAssistanceData
    };
}

// ---- Configuration commands ----
int32_t CGnssScpiExecutionSink::ConfigureWitsLocalPort(Data& data, int32_t) { return Pending(data); }
// From here to ConfigureConnectivityOption the handlers take one int32_t. It has no name because
// the body does not use it; it stays in the signature so that the definition matches its
// declaration in the class.
int32_t CGnssScpiExecutionSink::ConfigureSignalingProtocol(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureEcidRsrp(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureEcidRsrq(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureWitsPort(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureReportingInterval(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigurePeriodicTimeout(Data& data, int32_t) { return Pending(data); }
// No range is checked here: 5 and -1 get the same reply, and neither is stored.
int32_t CGnssScpiExecutionSink::ConfigureNumberOfFixes(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureHorizontalUncertainty(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureVerticalUncertainty(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureWitsApiType(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureAccuracy(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureRstGps(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureUdpPort(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureUdpBitRate(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureProfileIndex(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureCallFlowMethod(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplEndAfterSpi(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureHorizontalAccuracy(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureResponseTime(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureTimeOfDay(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureTimeOfDayOffset(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureFrameOffset(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureLocationMode(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureMessageInitiator(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureIpVersion(Data& data, int32_t) { return Pending(data); }
// An on/off setting such as this one also arrives as int32_t and not as bool, so a real body has
// to decide what values other than 0 and 1 mean.
int32_t CGnssScpiExecutionSink::ConfigureSuplSsl(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplMessageInitiator(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureLteDlEarfcn(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureCellArfcn(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureMarkerSfn(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplEmergency(Data& data, int32_t) { return Pending(data); }
// The port is an integer, while the SLP address and the SLP FQDN are separate commands that take
// text.
int32_t CGnssScpiExecutionSink::ConfigureSuplSlpPort(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureWcdmaRelease(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureTransportPlane(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureGsmRelease(Data& data, int32_t) { return Pending(data); }
// LPP takes its release as an integer, as GSM and WCDMA do, but LPPe and SUPL take theirs as text.
// The parameter type cannot be told from the handler's name.
int32_t CGnssScpiExecutionSink::ConfigureLppRelease(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureMdlEnable(Data& data, int32_t) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureConnectivityOption(Data& data, int32_t) { return Pending(data); }
// From here to ConfigureAdError the handlers take one std::string. It is passed by value, so a
// body owns its copy and can move it on, as Configure does with the text it reads.
int32_t CGnssScpiExecutionSink::ConfigurePositioningMethod(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureForcedAssistance(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigurePositionCalculation(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureCsvParsing(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureCplTransportMethod(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureGnssAssistanceFiles(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplNotification(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSignalingParameters(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureGnssScenario(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplSlpAddress(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplUeAddress(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureAssistanceDataPath(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplInitiationMethod(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplPositioningMethod(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplPositioningTechnology(Data& data, std::string) { return Pending(data); }
// The location comes as one string, so splitting it into its parts and checking them would be the
// work of the handler's body.
int32_t CGnssScpiExecutionSink::ConfigureReferenceLocation(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureBsReferenceLocation(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplEslpFqdn(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplSlpFqdn(Data& data, std::string) { return Pending(data); }
// Takes text, unlike ConfigureScenarioStartTime, which takes a double, and ConfigureTimeOfDay,
// which takes an int32_t. The three are separate commands with separate ids: 73, 48 and 45.
int32_t CGnssScpiExecutionSink::ConfigureScenarioTime(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureLppeRelease(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureSuplRelease(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureRrcStackConfig(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureAdError(Data& data, std::string) { return Pending(data); }
// The only handler in this list with a double parameter.
int32_t CGnssScpiExecutionSink::ConfigureScenarioStartTime(Data& data, double) { return Pending(data); }

// ---- Position-fix replies ----
int32_t CGnssScpiExecutionSink::FetchPositioningFixes(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::FetchMeasurementFixes(Data& data) { return Pending(data); }

// ---- Measurement control and data commands ----
int32_t CGnssScpiExecutionSink::InitiateMeasurementFixes(Data& data) { return Pending(data); }
// Stop, abort and fetch give the same error as initiate. No measurement state is kept here, so the
// order in which a client sends these commands makes no difference to the replies.
int32_t CGnssScpiExecutionSink::StopMeasurementFixes(Data& data) { return Pending(data); }
// One of the two commands in this group with a text parameter; the other is PushBinaryData.
int32_t CGnssScpiExecutionSink::FetchBinaryData(Data& data, std::string) { return Pending(data); }
// A std::string carries its own length, so the argument can hold zero bytes. A body that passes it
// on should use size() and not rely on a terminating zero. Here the content is dropped.
int32_t CGnssScpiExecutionSink::PushBinaryData(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::FetchCarrierToNoise(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::AbortMeasurementFixes(Data& data) { return Pending(data); }
// The UDP commands have their own set of initiate, stop, fetch and abort ids (28 to 31), apart
// from those for measurement fixes (19, 20, 21 and 25).
int32_t CGnssScpiExecutionSink::InitiateUdpMeasurement(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::StopUdpMeasurement(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::FetchUdpBidirect(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::AbortUdpMeasurement(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::InitiateStartMonitor(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::FetchLogDirectory(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::InitiateSuplSession(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::StopSuplSession(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::AbortSuplSession(Data& data) { return Pending(data); }
// Despite its prefix it takes no parameter, and its id 74 is listed with the control commands and
// not with the configuration ones.
int32_t CGnssScpiExecutionSink::ConfigureProcessStop(Data& data) { return Pending(data); }
// The only handler of this group with an int32_t parameter; the other initiate handlers take none.
int32_t CGnssScpiExecutionSink::InitiateAssistanceData(Data& data, int32_t) { return Pending(data); }

} // namespace Taviron
