// Handlers not built yet. Their ids are listed here and their table entries stay empty, so
// they answer -200 "Internal parser error: Command ID unknown." like an id without handler;
// the definitions below only let the table name them. A handler that is built leaves this
// file: its id from the list and its definition.
#include "Taviron/GnssScpiExecutionSink.h"

namespace Taviron {

namespace {

int32_t Pending(QvOrvane::CCommandExecutionData& data)
{
    return data.SetExecutionErrorText(CGnssScpiExecutionSink::kIdUnknownText);
}

} // namespace

std::vector<uint32_t> CGnssScpiExecutionSink::PendingCommandIds()
{
    return {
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

// ---- Position-fix replies ----
int32_t CGnssScpiExecutionSink::FetchPositioningFixes(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::FetchMeasurementFixes(Data& data) { return Pending(data); }

// ---- Measurement control and data commands ----
int32_t CGnssScpiExecutionSink::InitiateMeasurementFixes(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::StopMeasurementFixes(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::FetchBinaryData(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::PushBinaryData(Data& data, std::string) { return Pending(data); }
int32_t CGnssScpiExecutionSink::FetchCarrierToNoise(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::AbortMeasurementFixes(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::InitiateUdpMeasurement(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::StopUdpMeasurement(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::FetchUdpBidirect(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::AbortUdpMeasurement(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::InitiateStartMonitor(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::FetchLogDirectory(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::InitiateSuplSession(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::StopSuplSession(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::AbortSuplSession(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::ConfigureProcessStop(Data& data) { return Pending(data); }
int32_t CGnssScpiExecutionSink::InitiateAssistanceData(Data& data, int32_t) { return Pending(data); }

} // namespace Taviron
