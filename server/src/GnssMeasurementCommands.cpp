// The handlers that drive a location test: start, stop and abort of fix and UDP
// measurements, SUPL sessions and the plug-in's monitor, the re-initialisation of
// assistance data, the process-stop notice, and the data commands (protocol messages, SMS
// text, carrier-to-noise values, the UDP link state, the log directory, pushed data).
#include "Taviron/GnssScpiExecutionSink.h"

#include <Taviron/GnssDatabase.h>

#include <string>

namespace Taviron {

namespace {

constexpr const char* kNoPluginError = "SCLBS_ERR_SUCCESS";
constexpr int16_t kDeviceSpecificError = -300;
constexpr uint32_t kFixMode = 0;
constexpr uint32_t kUdpMode = 1;

// A database operation's outcome: its error code when it failed (0 records nothing).
int32_t Outcome(CGnssScpiExecutionSink::Data& data, bool succeeded, int16_t error)
{
    return succeeded ? CGnssScpiExecutionSink::Data::Done : data.SetScpiError(error);
}

// One whole value: a query behind it in the same message answers after a ";".
int32_t WriteText(CGnssScpiExecutionSink::Data& data, const std::string& text)
{
    return data.WriteRawValue(text.data(), text.size(), true);
}

}  // namespace

int32_t CGnssScpiExecutionSink::CheckPluginError(Data& data)
{
    // Read once: a second read could find another text, or none.
    const std::string text = m_pDatabase->GetPluginErrorString();
    if (text.empty() || text == kNoPluginError) {
        return Data::Done;
    }
    return data.SetScpiErrorText(kDeviceSpecificError, text.c_str());
}

// ---- Event commands ----

int32_t CGnssScpiExecutionSink::InitiateMeasurementFixes(Data& data)
{
    int16_t error = 0;
    if (!m_pDatabase->StartMeasurementThread(kFixMode, error)) {
        return data.SetScpiError(error);
    }
    return m_pDatabase->GetSignalingProtocol() == "VzW" ? CheckPluginError(data) : Data::Done;
}

int32_t CGnssScpiExecutionSink::InitiateUdpMeasurement(Data& data)
{
    int16_t error = 0;
    if (!m_pDatabase->StartMeasurementThread(kUdpMode, error)) {
        return data.SetScpiError(error);
    }
    return CheckPluginError(data);
}

int32_t CGnssScpiExecutionSink::InitiateSuplSession(Data& data)
{
    int16_t error = 0;
    const bool started = m_pDatabase->StartMeasurementThread(kFixMode, error);
    return Outcome(data, started, error);
}

int32_t CGnssScpiExecutionSink::InitiateStartMonitor(Data& data)
{
    int16_t error = 0;
    const bool started = m_pDatabase->StartMonitor(error);
    return Outcome(data, started, error);
}

int32_t CGnssScpiExecutionSink::StopMeasurementFixes(Data& data)
{
    int16_t error = 0;
    const bool reset = m_pDatabase->ResetMeasurementThreadParams(error);
    return Outcome(data, reset, error);
}

int32_t CGnssScpiExecutionSink::AbortMeasurementFixes(Data& data)
{
    return StopMeasurementFixes(data);
}

int32_t CGnssScpiExecutionSink::StopUdpMeasurement(Data& /*data*/)
{
    int16_t error = 0;
    m_pDatabase->StopUdpMeasurement(error);
    return Data::Done;
}

int32_t CGnssScpiExecutionSink::AbortUdpMeasurement(Data& data)
{
    return StopUdpMeasurement(data);
}

int32_t CGnssScpiExecutionSink::StopSuplSession(Data& data)
{
    int16_t error = 0;
    const bool stopped = m_pDatabase->StopSuplSession(error);
    return Outcome(data, stopped, error);
}

int32_t CGnssScpiExecutionSink::AbortSuplSession(Data& data)
{
    return StopSuplSession(data);
}

int32_t CGnssScpiExecutionSink::ConfigureProcessStop(Data& data)
{
    int16_t error = 0;
    const bool ended = m_pDatabase->Exit(error);
    return Outcome(data, ended, error);
}

int32_t CGnssScpiExecutionSink::InitiateAssistanceData(Data& data, int32_t value)
{
    if (value < 0) {
        return data.SetScpiError(kDataOutOfRange);
    }
    int16_t error = 0;
    if (!m_pDatabase->ReInitializeAssistanceData(static_cast<uint32_t>(value), error)) {
        return data.SetScpiError(error);
    }
    // The set form shares the handler but must not answer: the client reads no reply.
    return data.IsQuery() ? data.WriteInteger(0) : Data::Done;
}

// ---- Data commands ----
// The FETCh handlers are queries: a set form (which the tree may still let through) would
// take data and answer a command that expects no reply, so it is refused with -103 first.

int32_t CGnssScpiExecutionSink::FetchBinaryData(Data& data, std::string choice)
{
    if (!data.IsQuery()) {
        return data.SetQueryOnlyError();
    }
    std::string reply = "Invalid Choice.";
    if (choice == "RRLP" || choice == "Rrlp" || choice == "LPP" || choice == "Lpp" || choice == "RRC" ||
        choice == "Rrc") {
        m_pDatabase->GetLbsMessageData(reply);
    } else if (choice == "SMS" || choice == "Sms") {
        m_pDatabase->GetLbsSmsData(reply);
    }
    WriteText(data, reply);
    return Data::Done;
}

int32_t CGnssScpiExecutionSink::PushBinaryData(Data& data, std::string text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        // A reply to a set command would be read as the answer to the client's next query.
        return data.SetScpiError(kIllegalParameterValue);
    }
    m_pDatabase->PushBinaryData(text.substr(colon + 1));
    return Data::Done;
}

int32_t CGnssScpiExecutionSink::FetchCarrierToNoise(Data& data)
{
    if (!data.IsQuery()) {
        return data.SetQueryOnlyError();
    }
    CarrierToNoiseRatios ratios;
    m_pDatabase->GetCarrierToNoiseRatios(ratios);
    const size_t count = ratios.satelliteIds.size();
    const int32_t written = data.WriteInteger(static_cast<int64_t>(count));
    if (count == 0 || written != Data::Done) {
        return written;
    }
    // The count again, then each satellite id with its value.
    std::string list = std::to_string(count);
    for (size_t i = 0; i < count; ++i) {
        list += "," + std::to_string(ratios.satelliteIds[i]);
        list += "," + std::to_string(i < ratios.values.size() ? ratios.values[i] : 0);
    }
    return WriteText(data, list);
}

int32_t CGnssScpiExecutionSink::FetchUdpBidirect(Data& data)
{
    if (!data.IsQuery()) {
        return data.SetQueryOnlyError();
    }
    const int32_t checked = CheckPluginError(data);
    if (checked != Data::Done) {
        return checked;
    }
    // Marked as followed by a separator, so that the empty value still ends in a reply.
    data.WriteRawValue("", 0, true);
    return Data::NotMine;  // success for the sink
}

int32_t CGnssScpiExecutionSink::FetchLogDirectory(Data& data)
{
    if (!data.IsQuery()) {
        return data.SetQueryOnlyError();
    }
    return WriteText(data, m_pDatabase->GetLogDirectory());
}

}  // namespace Taviron
