// The sink's CONFigure handlers: each forwards its command id and parameter to the
// configuration handlers, which check the form and work on the database.
#include "Taviron/GnssScpiExecutionSink.h"

#include <Taviron/GnssConfigurationHandlers.h>

#include <utility>

namespace Taviron {

namespace {

CGnssConfigurationHandlers Handlers(CGnssDatabase& database) { return CGnssConfigurationHandlers(&database); }

} // namespace

int32_t CGnssScpiExecutionSink::ConfigureWitsLocalPort(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(0, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureSignalingProtocol(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(4, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureEcidRsrp(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(8, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureEcidRsrq(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(9, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureWitsPort(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(10, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureReportingInterval(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(11, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigurePeriodicTimeout(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(12, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureNumberOfFixes(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(13, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureHorizontalUncertainty(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(14, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureVerticalUncertainty(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(15, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureWitsApiType(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(16, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureAccuracy(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(17, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureRstGps(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(18, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureUdpPort(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(26, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureUdpBitRate(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(27, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureProfileIndex(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(38, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureCallFlowMethod(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(39, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureSuplEndAfterSpi(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(40, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureHorizontalAccuracy(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(43, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureResponseTime(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(44, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureTimeOfDay(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(45, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureTimeOfDayOffset(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(46, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureFrameOffset(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(47, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureLocationMode(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(49, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureMessageInitiator(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(50, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureIpVersion(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(51, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureSuplSsl(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(63, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureSuplMessageInitiator(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(64, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureLteDlEarfcn(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(65, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureCellArfcn(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(66, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureMarkerSfn(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(67, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureSuplEmergency(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(68, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureSuplSlpPort(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(71, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureWcdmaRelease(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(72, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureTransportPlane(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(76, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureGsmRelease(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(77, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureLppRelease(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(78, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureMdlEnable(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(81, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigureConnectivityOption(Data& data, int32_t value)
{
    return Handlers(Database()).ExecuteInteger(84, data, value);
}

int32_t CGnssScpiExecutionSink::ConfigurePositioningMethod(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(1, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureForcedAssistance(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(2, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigurePositionCalculation(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(3, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureCsvParsing(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(6, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureCplTransportMethod(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(7, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureGnssAssistanceFiles(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(36, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSuplNotification(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(37, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSignalingParameters(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(41, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureGnssScenario(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(42, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSuplSlpAddress(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(52, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSuplUeAddress(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(53, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureAssistanceDataPath(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(54, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSuplInitiationMethod(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(55, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSuplPositioningMethod(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(56, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSuplPositioningTechnology(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(57, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureReferenceLocation(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(61, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureBsReferenceLocation(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(62, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSuplEslpFqdn(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(69, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSuplSlpFqdn(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(70, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureScenarioTime(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(73, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureLppeRelease(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(79, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureSuplRelease(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(80, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureRrcStackConfig(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(82, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureAdError(Data& data, std::string text)
{
    return Handlers(Database()).ExecuteString(85, data, std::move(text));
}

int32_t CGnssScpiExecutionSink::ConfigureScenarioStartTime(Data& data, double value)
{
    return Handlers(Database()).ExecuteScenarioStartTime(data, value);
}

} // namespace Taviron
