// The CONFigure command handlers: numeric, mnemonic, text and special settings.
#include <Taviron/GnssConfigurationHandlers.h>

#include <Taviron/GnssDatabase.h>

#include "Common/Remote/QvCommandExecutionData.h"

#include <stdexcept>

namespace Taviron {

namespace {

using QvOrvane::CCommandExecutionData;

constexpr std::int16_t kCommandError = -100;
constexpr std::int16_t kOutOfRange = -222;
constexpr std::int16_t kIllegalValue = -224;
constexpr const char* kUnknownId = "Internal parser error: Command ID unknown.";

enum class Reply { Integer, Flag, Double, Raw, Quoted };

std::int32_t Write(CCommandExecutionData& data, std::int64_t value) { return data.WriteInteger(value); }
std::int32_t WriteFlag(CCommandExecutionData& data, bool value) { return data.WriteBoolean(value); }
std::int32_t WriteRaw(CCommandExecutionData& data, const std::string& text)
{
    return data.WriteRawValue(text.c_str(), text.size(), true);
}
std::int32_t WriteQuoted(CCommandExecutionData& data, const std::string& text) { return data.WriteString(text.c_str()); }

// Q: no parameter, then the reply.
template <class Writer>
std::int32_t Query(CCommandExecutionData& data, Writer writer)
{
    if (const std::int32_t result = data.CheckNoParameter()) {
        return result;
    }
    return writer();
}

// S: exactly one parameter.
std::int32_t CheckOne(CCommandExecutionData& data) { return data.CheckParameterCount(1, true); }

// E: a refusal records the database's code (0 records nothing). The code is taken by
// reference, so that it is read after the set operation that writes it.
std::int32_t Refusal(CCommandExecutionData& data, bool accepted, const std::int16_t& error)
{
    return accepted ? CCommandExecutionData::Done : data.SetScpiError(error);
}

} // namespace

bool CGnssConfigurationHandlers::IsIntegerCommand(std::uint32_t id)
{
    switch (id) {
    case 0: case 4: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17:
    case 18: case 26: case 27: case 38: case 39: case 40: case 43: case 44: case 45: case 46: case 47:
    case 49: case 50: case 51: case 63: case 64: case 65: case 66: case 67: case 68: case 71: case 72:
    case 76: case 77: case 78: case 81: case 84:
        return true;
    default:
        return false;
    }
}

bool CGnssConfigurationHandlers::IsStringCommand(std::uint32_t id)
{
    switch (id) {
    case 1: case 2: case 3: case 6: case 7: case 36: case 37: case 41: case 42: case 52: case 53: case 54:
    case 55: case 56: case 57: case 61: case 62: case 69: case 70: case 73: case 79: case 80: case 82: case 85:
        return true;
    default:
        return false;
    }
}

std::int32_t CGnssConfigurationHandlers::ExecuteInteger(std::uint32_t id, CCommandExecutionData& data,
                                                        std::int32_t value)
{
    switch (id) {
    case 4: case 17: case 49: case 50: case 51: case 64: case 76:
        return Mnemonic(id, data, value);
    case 16: case 38: case 39: case 40: case 81: case 84:
        return Special(id, data, value);
    default:
        return IsIntegerCommand(id) ? Numeric(id, data, value) : data.SetExecutionErrorText(kUnknownId);
    }
}

std::int32_t CGnssConfigurationHandlers::Numeric(std::uint32_t id, CCommandExecutionData& data, std::int32_t value)
{
    CGnssDatabase& db = *m_database;
    if (data.IsQuery()) {
        return Query(data, [&]() -> std::int32_t {
            switch (id) {
            case 0: return Write(data, db.GetWitsLocalPort());
            case 10: return Write(data, db.GetWitsPort());
            case 26: return Write(data, db.GetUdpPort());
            case 27: return Write(data, db.GetUdpBitRate());
            case 11: return data.WriteDouble(db.GetReportingInterval());
            case 12: return data.WriteDouble(db.GetMovingScnTimeout());
            case 13: return Write(data, db.GetReportingAmount());
            case 14: return Write(data, db.GetHorizontalUncertainty());
            case 15: return Write(data, db.GetVerticalUncertainty());
            case 18: return Write(data, db.GetRstGps() ? 1 : 0);
            case 8: return WriteFlag(data, db.GetEcidRSRPMeasurementEnabled());
            case 9: return WriteFlag(data, db.GetEcidRSRQMeasurementEnabled());
            case 43: return Write(data, db.GetHorizontalAccuracy());
            case 44: return Write(data, db.GetResponseTime());
            case 45: return Write(data, db.GetTimeOfDay());
            case 46: return Write(data, db.GetRandomOffset4TOD());
            case 47: return Write(data, db.GetRandomOffset4FrameStructureStart());
            case 65: return Write(data, db.GetLtedlEarfcn());
            case 66: return Write(data, db.GetRadioArfcn());
            case 67: return Write(data, db.GetFrameMarkerSfn());
            case 72: return Write(data, db.GetWcdmaReleaseNumber());
            case 77: return Write(data, db.GetGsmReleaseNumber());
            case 78: return Write(data, db.GetLppReleaseNumber());
            case 63: return WriteFlag(data, db.GetSuplSsl());
            case 68: return WriteFlag(data, db.GetSuplEmergency());
            case 71: return Write(data, db.GetSuplSlpPort());
            default: return data.SetExecutionErrorText(kUnknownId);
            }
        });
    }
    if (const std::int32_t result = CheckOne(data)) {
        return result;
    }
    // The time-of-day offset may be negative; every other number below 0 is out of range.
    if (value < 0 && id != 46) {
        return data.SetScpiError(kOutOfRange);
    }
    const auto v = static_cast<std::uint32_t>(value);
    std::int16_t error = 0;
    bool accepted = true;
    switch (id) {
    case 0: db.SetWitsLocalPort(v); break;
    case 10: db.SetWitsPort(v); break;
    case 26: db.SetUdpPort(v); break;
    case 13: db.SetReportingAmount(v); break;
    case 12:
        if (!db.SetMovingScnTimeout(value)) {
            return data.SetScpiError(kOutOfRange);
        }
        break;
    case 27: accepted = db.SetUdpBitRate(v, error); break;
    case 11: accepted = db.SetReportingInterval(value, error); break;
    case 14: accepted = db.SetHorizontalUncertainty(v, error); break;
    case 15: accepted = db.SetVerticalUncertainty(v, error); break;
    case 18: accepted = db.SetRstGps(v, error); break;
    case 8: accepted = db.SetEcidRSRPMeasurementEnabled(v, error); break;
    case 9: accepted = db.SetEcidRSRQMeasurementEnabled(v, error); break;
    case 43: accepted = db.SetHorizontalAccuracy(v, error); break;
    case 44: accepted = db.SetResponseTime(v, error); break;
    case 45: accepted = db.SetTimeOfDay(v, error); break;
    case 46: accepted = db.SetRandomOffset4TOD(v, error); break;
    case 47: accepted = db.SetRandomOffset4FrameStructureStart(v, error); break;
    case 65: accepted = db.SetLtedlEarfcn(v, error); break;
    case 66: accepted = db.SetRadioArfcn(v, error); break;
    case 67: accepted = db.SetFrameMarkerSfn(v, error); break;
    case 72: accepted = db.SetWcdmaReleaseNumber(v, error); break;
    case 77: accepted = db.SetGsmReleaseNumber(v, error); break;
    case 78: accepted = db.SetLppReleaseNumber(v, error); break;
    case 63: accepted = db.SetSuplSsl(v, error); break;
    case 68: accepted = db.SetSuplEmergency(v, error); break;
    case 71: accepted = db.SetSuplSlpPort(v, error); break;
    default: return data.SetExecutionErrorText(kUnknownId);
    }
    return Refusal(data, accepted, error);
}

std::int32_t CGnssConfigurationHandlers::Mnemonic(std::uint32_t id, CCommandExecutionData& data, std::int32_t value)
{
    CGnssDatabase& db = *m_database;
    if (data.IsQuery()) {
        return Query(data, [&]() -> std::int32_t {
            switch (id) {
            case 4: return WriteRaw(data, db.GetSignalingProtocol());
            case 17: return WriteRaw(data, db.GetFineTimeAssistance());
            case 49: return WriteRaw(data, db.GetPositionMode());
            case 50: return WriteRaw(data, db.GetMessageInitiator());
            case 51: return WriteRaw(data, db.GetSuplIpVersion());
            case 64: return WriteRaw(data, db.GetSuplMessageInitiator());
            default: return WriteRaw(data, db.GetTransportPlane());
            }
        });
    }
    if (const std::int32_t result = CheckOne(data)) {
        return result;
    }
    const auto v = static_cast<std::uint32_t>(value);
    std::int16_t error = 0;
    bool accepted = false;
    switch (id) {
    case 4: accepted = db.setSignalingProtocol(v, error); break;
    case 17: accepted = db.SetFineTimeAssistance(v, error); break;
    case 49: accepted = db.SetPositionMode(v, error); break;
    case 50: accepted = db.SetMessageInitiator(v, error); break;
    case 51: accepted = db.SetSuplIpVersion(v, error); break;
    case 64: accepted = db.SetSuplMessageInitiator(v, error); break;
    default: accepted = db.SetTransportPlane(v, error); break;
    }
    return Refusal(data, accepted, error);
}

std::int32_t CGnssConfigurationHandlers::Special(std::uint32_t id, CCommandExecutionData& data, std::int32_t value)
{
    CGnssDatabase& db = *m_database;
    std::int16_t error = 0;
    switch (id) {
    case 16: // WITS API type: answered empty, never set
        if (data.IsQuery()) {
            return Query(data, [&] { return WriteRaw(data, std::string()); });
        }
        if (const std::int32_t result = CheckOne(data)) {
            return result;
        }
        return data.SetScpiError(value < 0 ? kOutOfRange : kCommandError);
    case 38:
        if (data.IsQuery()) {
            return Query(data, [&] { return Write(data, db.GetCurrentGnssProfileIndex()); });
        }
        return Refusal(data, db.SetCurrentGnssProfileIndex(static_cast<std::uint32_t>(value), error), error);
    case 39:
        if (data.IsQuery()) {
            return Query(data, [&] { return Write(data, db.GetCallFlowMethod()); });
        }
        return Refusal(data, db.SetCallFlowMethod(value, error), error);
    case 40:
        if (data.IsQuery()) {
            return Write(data, db.GetSuplWarmBoot());
        }
        db.SetSuplWarmBoot(value);
        return CCommandExecutionData::Done;
    case 81: // MDL: the flag and Corvel's MdlUse together, under the settings lock
        if (data.IsQuery()) {
            return Query(data, [&] { return WriteFlag(data, db.GetMdlFlag()); });
        }
        if (const std::int32_t result = CheckOne(data)) {
            return result;
        }
        return Refusal(data, db.SetMdlEnabled(static_cast<std::uint32_t>(value), error), error);
    case 84:
        if (data.IsQuery()) {
            return Query(data, [&] { return Write(data, db.GetNrDeploymentConfigOption()); });
        }
        if (const std::int32_t result = CheckOne(data)) {
            return result;
        }
        // A value outside the options is out of range, not a parameter that is not allowed.
        return Refusal(data, db.SetNrDeploymentConfigOption(static_cast<std::uint32_t>(value)), kOutOfRange);
    default:
        return data.SetExecutionErrorText(kUnknownId);
    }
}

std::int32_t CGnssConfigurationHandlers::ExecuteString(std::uint32_t id, CCommandExecutionData& data,
                                                       std::string text)
{
    if (!IsStringCommand(id)) {
        return data.SetExecutionErrorText(kUnknownId);
    }
    CGnssDatabase& db = *m_database;
    if (data.IsQuery()) {
        if (id == 37) { // answered without the parameter check
            return WriteRaw(data, db.GetSuplNotification());
        }
        return Query(data, [&]() -> std::int32_t {
            switch (id) {
            case 1: return WriteRaw(data, db.GetLbsPositioningMethod());
            case 2: return WriteRaw(data, db.GetForcedAssistance());
            case 3: return WriteRaw(data, db.GetLbsPositionCalculationMethods());
            case 6: return WriteRaw(data, db.GetCsvParsingMode());
            case 7: return WriteRaw(data, db.GetCplTransportMethod());
            case 36: return WriteRaw(data, db.GetGnssAssistanceDataFiles());
            case 41: return WriteRaw(data, db.GetSignalingParameters());
            case 42: return WriteRaw(data, db.GetGnssScenarioType());
            case 61: return WriteRaw(data, db.GetReferenceLocation());
            case 62: return WriteRaw(data, db.GetBsReferenceLocation());
            case 69: return WriteRaw(data, db.GetSuplEslpFqdn());
            case 70: return WriteRaw(data, db.GetSuplSlpFqdn());
            case 52: return WriteQuoted(data, db.GetSuplSlpAddress());
            case 53: return WriteQuoted(data, db.GetSuplUeAddress());
            case 55: return WriteQuoted(data, db.GetSuplInitiationMethod());
            case 56: return WriteQuoted(data, db.GetSuplPositioningModes());
            case 57: return WriteQuoted(data, db.GetSuplPositioningTechnology());
            case 54: return WriteQuoted(data, db.GetAssistanceDataPath());
            case 73: return WriteQuoted(data, db.GetScenarioTime());
            case 79: return WriteQuoted(data, db.GetLppeReleaseNumber());
            case 80: return WriteQuoted(data, db.GetSuplReleaseNumber());
            case 82: return WriteQuoted(data, db.GetRrcStackConfig());
            default: return WriteQuoted(data, db.GetAdError());
            }
        });
    }

    std::int16_t error = 0;
    // Sets without a count check.
    switch (id) {
    case 36: return Refusal(data, db.SetGnssAssistanceDataFiles(std::move(text), error), error);
    case 37: return Refusal(data, db.SetSuplNotification(std::move(text)), kCommandError);
    case 41: return Refusal(data, db.SetSignalingParameters(std::move(text), error), error);
    case 42: return Refusal(data, db.SetGnssScenarioType(std::move(text), error), error);
    default: break;
    }
    if (const std::int32_t result = CheckOne(data)) {
        return result;
    }
    bool accepted = true;
    switch (id) {
    case 1: accepted = db.SetLbsPositioningMethod(std::move(text), error); break;
    case 2: accepted = db.SetForcedAssistance(std::move(text), error); break;
    case 3: db.SetLbsPositionCalculationMethod(std::move(text)); break;
    case 6: db.SetCsvParsingMode(std::move(text)); break;
    case 7: db.SetCplTransportMethod(std::move(text)); break;
    case 61: accepted = db.SetReferenceLocation(std::move(text), error); break;
    case 62: accepted = db.SetBsReferenceLocation(std::move(text), error); break;
    case 69: accepted = db.SetSuplEslpFqdn(std::move(text), error); break;
    case 70: accepted = db.SetSuplSlpFqdn(std::move(text), error); break;
    case 52: accepted = db.SetSuplSlpAddress(std::move(text), error); break;
    case 53: accepted = db.SetSuplUeAddress(std::move(text), error); break;
    case 55: accepted = db.SetSuplInitiationMethod(std::move(text), error); break;
    case 56: accepted = db.SetSuplPositioningModes(std::move(text), error); break;
    case 57: accepted = db.SetSuplPositioningTechnology(std::move(text), error); break;
    case 54: // an empty path keeps the current one
        if (!text.empty()) {
            db.SetAssistanceDataPath(std::move(text));
        }
        break;
    case 73: accepted = db.SetScenarioTime(std::move(text), error); break;
    case 79: db.SetLppeReleaseNumber(std::move(text)); break;
    case 80: db.SetSuplReleaseNumber(std::move(text)); break;
    case 82:
        // The strict parse throws; its failure is the command's error and nothing is written.
        try {
            db.SetRrcStackConfig(std::move(text));
        } catch (const std::out_of_range&) {
            return data.SetScpiError(kOutOfRange);
        } catch (const std::invalid_argument&) {
            return data.SetScpiError(kIllegalValue);
        }
        break;
    default: db.SetAdError(std::move(text)); break;
    }
    return Refusal(data, accepted, error);
}

std::int32_t CGnssConfigurationHandlers::ExecuteScenarioStartTime(CCommandExecutionData& data, double value)
{
    CGnssDatabase& db = *m_database;
    if (data.IsQuery()) {
        return Query(data, [&] { return data.WriteDouble(static_cast<double>(db.GetScenarioStartTime())); });
    }
    if (const std::int32_t result = CheckOne(data)) {
        return result;
    }
    // Below -1 or beyond the signed 64-bit range (where the cut would be undefined).
    if (!(value >= -1.0 && value < 9.2e18)) {
        return data.SetScpiError(kOutOfRange);
    }
    std::int16_t error = 0;
    return Refusal(data, db.SetScenarioStartTime(static_cast<std::int64_t>(value), error), error);
}

} // namespace Taviron
