// The table of the CONFigure commands: one row per command id.
#include <Taviron/GnssConfigurationCommands.h>

#include <Taviron/GnssCommandTree.h>
#include <Taviron/GnssDatabase.h>

#include <array>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Taviron {

namespace {

using namespace GnssCommand;
using D = CGnssDatabase;

constexpr std::int16_t kCommandError = -100;
constexpr std::int16_t kOutOfRange = -222;
constexpr std::int16_t kIllegalValue = -224;

constexpr std::uint32_t Q = kQueryTakesNoParameter;
constexpr std::uint32_t S = kSetTakesOneParameter;
constexpr std::uint32_t N = kSetRefusesNegative;

// The first parameter of a database setter, and the value the sink's adapter hands over for
// it: a text for a text, else the signed 32-bit integer (cut to the setter's type as a cast).
template <class Member>
struct SetterArgument;
template <class R, class A, class... More>
struct SetterArgument<R (D::*)(A, More...)> {
    using type = A;
};
template <auto Set>
using ArgumentOf = typename SetterArgument<decltype(Set)>::type;
template <auto Set>
using AdapterValue = std::conditional_t<std::is_same_v<ArgumentOf<Set>, std::string>, std::string, std::int32_t>;

// ---- Query forms: the getter and the form of its reply ----

template <auto Get>
ConfigurationReply Integer(D& db)
{
    return static_cast<std::int64_t>((db.*Get)());
}
template <auto Get>
ConfigurationReply Flag(D& db)
{
    return static_cast<bool>((db.*Get)());
}
template <auto Get>
ConfigurationReply Double(D& db)
{
    return static_cast<double>((db.*Get)());
}
template <auto Get>
ConfigurationReply Raw(D& db)
{
    return SRawText{(db.*Get)()};
}
template <auto Get>
ConfigurationReply Quoted(D& db)
{
    return SQuotedText{(db.*Get)()};
}
ConfigurationReply EmptyText(D&)
{
    return SRawText{};
}

// ---- Set forms ----

// The database refuses with its own error number.
template <auto Set>
SSetOutcome Checked(D& db, AdapterValue<Set> value)
{
    std::int16_t error = 0;
    const bool accepted = (db.*Set)(static_cast<ArgumentOf<Set>>(std::move(value)), error);
    return {accepted, error};
}

// The operation cannot refuse.
template <auto Set>
SSetOutcome Always(D& db, AdapterValue<Set> value)
{
    (db.*Set)(static_cast<ArgumentOf<Set>>(std::move(value)));
    return {};
}

// The operation answers false for a refusal, which records this error.
template <auto Set, std::int16_t Error>
SSetOutcome RefusedWith(D& db, AdapterValue<Set> value)
{
    return {(db.*Set)(static_cast<ArgumentOf<Set>>(std::move(value))), Error};
}

// The WITS API type is answered empty and never stored.
SSetOutcome NeverStored(D&, std::int32_t)
{
    return {false, kCommandError};
}

// An empty path keeps the current one.
SSetOutcome AssistanceDataPath(D& db, std::string path)
{
    if (!path.empty()) {
        db.SetAssistanceDataPath(std::move(path));
    }
    return {};
}

// The strict parse throws; its failure is the command's error and nothing is written.
SSetOutcome RrcStackConfig(D& db, std::string text)
{
    try {
        db.SetRrcStackConfig(std::move(text));
    } catch (const std::out_of_range&) {
        return {false, kOutOfRange};
    } catch (const std::invalid_argument&) {
        return {false, kIllegalValue};
    }
    return {};
}

// Below -1 or beyond the signed 64-bit range (where the cut would be undefined).
SSetOutcome ScenarioStartTime(D& db, double value)
{
    if (!(value >= -1.0 && value < 9.2e18)) {
        return {false, kOutOfRange};
    }
    std::int16_t error = 0;
    const bool accepted = db.SetScenarioStartTime(static_cast<std::int64_t>(value), error);
    return {accepted, error};
}

const SConfigurationCommand kCommands[] = {
    // id  rules      query                                               set
    // Numeric settings.
    {kWitsLocalPort, Q | S | N, &Integer<&D::GetWitsLocalPort>, &Always<&D::SetWitsLocalPort>},
    {kWitsPort, Q | S | N, &Integer<&D::GetWitsPort>, &Always<&D::SetWitsPort>},
    {kUdpPort, Q | S | N, &Integer<&D::GetUdpPort>, &Always<&D::SetUdpPort>},
    {kUdpBitRate, Q | S | N, &Integer<&D::GetUdpBitRate>, &Checked<&D::SetUdpBitRate>},
    {kTimeBetweenFixes, Q | S | N, &Double<&D::GetReportingInterval>, &Checked<&D::SetReportingInterval>},
    {kPeriodicTimeout, Q | S | N, &Double<&D::GetMovingScnTimeout>, &RefusedWith<&D::SetMovingScnTimeout, kOutOfRange>},
    {kNumberOfFixes, Q | S | N, &Integer<&D::GetReportingAmount>, &Always<&D::SetReportingAmount>},
    {kHorizontalUncertainty, Q | S | N, &Integer<&D::GetHorizontalUncertainty>, &Checked<&D::SetHorizontalUncertainty>},
    {kVerticalUncertainty, Q | S | N, &Integer<&D::GetVerticalUncertainty>, &Checked<&D::SetVerticalUncertainty>},
    {kRstGps, Q | S | N, &Integer<&D::GetRstGps>, &Checked<&D::SetRstGps>},
    {kEcidRsrp, Q | S | N, &Flag<&D::GetEcidRSRPMeasurementEnabled>, &Checked<&D::SetEcidRSRPMeasurementEnabled>},
    {kEcidRsrq, Q | S | N, &Flag<&D::GetEcidRSRQMeasurementEnabled>, &Checked<&D::SetEcidRSRQMeasurementEnabled>},
    {kLbsHorizontalAccuracy, Q | S | N, &Integer<&D::GetHorizontalAccuracy>, &Checked<&D::SetHorizontalAccuracy>},
    {kLbsResponseTime, Q | S | N, &Integer<&D::GetResponseTime>, &Checked<&D::SetResponseTime>},
    {kLbsTimeOfDay, Q | S | N, &Integer<&D::GetTimeOfDay>, &Checked<&D::SetTimeOfDay>},
    // The offset may be negative.
    {kLbsTimeOfDayOffset, Q | S, &Integer<&D::GetRandomOffset4TOD>, &Checked<&D::SetRandomOffset4TOD>},
    {kLbsFrameOffset, Q | S | N, &Integer<&D::GetRandomOffset4FrameStructureStart>,
     &Checked<&D::SetRandomOffset4FrameStructureStart>},
    {kLppLteDlEarfcn, Q | S | N, &Integer<&D::GetLtedlEarfcn>, &Checked<&D::SetLtedlEarfcn>},
    {kLbsCellArfcn, Q | S | N, &Integer<&D::GetRadioArfcn>, &Checked<&D::SetRadioArfcn>},
    {kLbsMarkerSfn, Q | S | N, &Integer<&D::GetFrameMarkerSfn>, &Checked<&D::SetFrameMarkerSfn>},
    {kWcdmaReleaseNumber, Q | S | N, &Integer<&D::GetWcdmaReleaseNumber>, &Checked<&D::SetWcdmaReleaseNumber>},
    {kGsmReleaseNumber, Q | S | N, &Integer<&D::GetGsmReleaseNumber>, &Checked<&D::SetGsmReleaseNumber>},
    {kLppReleaseNumber, Q | S | N, &Integer<&D::GetLppReleaseNumber>, &Checked<&D::SetLppReleaseNumber>},
    {kSuplSsl, Q | S | N, &Flag<&D::GetSuplSsl>, &Checked<&D::SetSuplSsl>},
    {kSuplEmergency, Q | S | N, &Flag<&D::GetSuplEmergency>, &Checked<&D::SetSuplEmergency>},
    {kSuplSlpPort, Q | S | N, &Integer<&D::GetSuplSlpPort>, &Checked<&D::SetSuplSlpPort>},
    {kLbsScenarioStartTime, Q | S, &Double<&D::GetScenarioStartTime>, &ScenarioStartTime},
    // Mnemonic settings: the set form hands the mnemonic id on.
    {kSignalingProtocol, Q | S, &Raw<&D::GetSignalingProtocol>, &Checked<&D::setSignalingProtocol>},
    {kAccuracy, Q | S, &Raw<&D::GetFineTimeAssistance>, &Checked<&D::SetFineTimeAssistance>},
    {kLbsLocationMode, Q | S, &Raw<&D::GetPositionMode>, &Checked<&D::SetPositionMode>},
    {kLbsMessageInitiator, Q | S, &Raw<&D::GetMessageInitiator>, &Checked<&D::SetMessageInitiator>},
    {kIpVersion, Q | S, &Raw<&D::GetSuplIpVersion>, &Checked<&D::SetSuplIpVersion>},
    {kSuplMessageInitiator, Q | S, &Raw<&D::GetSuplMessageInitiator>, &Checked<&D::SetSuplMessageInitiator>},
    {kLbsTransportPlane, Q | S, &Raw<&D::GetTransportPlane>, &Checked<&D::SetTransportPlane>},
    // Text settings.
    {kLbsPositioningMethod, Q | S, &Raw<&D::GetLbsPositioningMethod>, &Checked<&D::SetLbsPositioningMethod>},
    {kForcedAssistance, Q | S, &Raw<&D::GetForcedAssistance>, &Checked<&D::SetForcedAssistance>},
    {kLbsCalculationMethod, Q | S, &Raw<&D::GetLbsPositionCalculationMethods>,
     &Always<&D::SetLbsPositionCalculationMethod>},
    {kCsvParsing, Q | S, &Raw<&D::GetCsvParsingMode>, &Always<&D::SetCsvParsingMode>},
    {kCplTransportMethod, Q | S, &Raw<&D::GetCplTransportMethod>, &Always<&D::SetCplTransportMethod>},
    {kLbsGnssAssistance, Q, &Raw<&D::GetGnssAssistanceDataFiles>, &Checked<&D::SetGnssAssistanceDataFiles>},
    {kSuplNotification, 0, &Raw<&D::GetSuplNotification>, &RefusedWith<&D::SetSuplNotification, kCommandError>},
    {kLbsGnssSignaling, Q, &Raw<&D::GetSignalingParameters>, &Checked<&D::SetSignalingParameters>},
    {kLbsGnssScenario, Q, &Raw<&D::GetGnssScenarioType>, &Checked<&D::SetGnssScenarioType>},
    {kLbsReferenceLocation, Q | S, &Raw<&D::GetReferenceLocation>, &Checked<&D::SetReferenceLocation>},
    {kOtdoaBsReferenceLocation, Q | S, &Raw<&D::GetBsReferenceLocation>, &Checked<&D::SetBsReferenceLocation>},
    {kSuplEslpFqdn, Q | S, &Raw<&D::GetSuplEslpFqdn>, &Checked<&D::SetSuplEslpFqdn>},
    {kSuplSlpFqdn, Q | S, &Raw<&D::GetSuplSlpFqdn>, &Checked<&D::SetSuplSlpFqdn>},
    {kSuplSlpAddress, Q | S, &Quoted<&D::GetSuplSlpAddress>, &Checked<&D::SetSuplSlpAddress>},
    {kSuplUeIpAddress, Q | S, &Quoted<&D::GetSuplUeAddress>, &Checked<&D::SetSuplUeAddress>},
    {kSuplInitiationMethod, Q | S, &Quoted<&D::GetSuplInitiationMethod>, &Checked<&D::SetSuplInitiationMethod>},
    {kSuplPositioningMethod, Q | S, &Quoted<&D::GetSuplPositioningModes>, &Checked<&D::SetSuplPositioningModes>},
    {kSuplPositioningTechnology, Q | S, &Quoted<&D::GetSuplPositioningTechnology>,
     &Checked<&D::SetSuplPositioningTechnology>},
    {kAssistanceDataPath, Q | S, &Quoted<&D::GetAssistanceDataPath>, &AssistanceDataPath},
    {kLbsScenarioTime, Q | S, &Quoted<&D::GetScenarioTime>, &Checked<&D::SetScenarioTime>},
    {kLppeReleaseNumber, Q | S, &Quoted<&D::GetLppeReleaseNumber>, &Always<&D::SetLppeReleaseNumber>},
    {kSuplReleaseNumber, Q | S, &Quoted<&D::GetSuplReleaseNumber>, &Always<&D::SetSuplReleaseNumber>},
    {kRrcStackConfig, Q | S, &Quoted<&D::GetRrcStackConfig>, &RrcStackConfig},
    {kLbsAdError, Q | S, &Quoted<&D::GetAdError>, &Always<&D::SetAdError>},
    // Commands with rules of their own.
    {kWitsApiType, Q | S | N, &EmptyText, &NeverStored},
    {kProfileIndex, Q, &Integer<&D::GetCurrentGnssProfileIndex>, &Checked<&D::SetCurrentGnssProfileIndex>},
    {kCallFlowMethod, Q, &Integer<&D::GetCallFlowMethod>, &Checked<&D::SetCallFlowMethod>},
    {kSplEndAfterSpi, 0, &Integer<&D::GetSuplWarmBoot>, &Always<&D::SetSuplWarmBoot>},
    {kMdlEnable, Q | S, &Flag<&D::GetMdlFlag>, &Checked<&D::SetMdlEnabled>},
    {kConnectivityOption, Q | S, &Integer<&D::GetNrDeploymentConfigOption>,
     &RefusedWith<&D::SetNrDeploymentConfigOption, kOutOfRange>},  // out of range, not -108
};

}  // namespace

std::span<const SConfigurationCommand> ConfigurationCommands()
{
    return kCommands;
}

const SConfigurationCommand* FindConfigurationCommand(std::uint32_t id)
{
    static const auto byId = [] {
        std::array<const SConfigurationCommand*, kGnssMaxCommandId + 1> index{};
        for (const SConfigurationCommand& row : kCommands) {
            index.at(row.id) = &row;
        }
        return index;
    }();
    return id < byId.size() ? byId[id] : nullptr;
}

}  // namespace Taviron
