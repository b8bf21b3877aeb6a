#pragma once
// CGnssScpiExecutionSink: the owner of the server's SCPI command set. The constructor
// registers the command tree (GnssCommandTree.h) as "ExampleScpiCommands", parser type 1,
// at the device manager; from then on every SCPI manager's parser calls Execute with the
// command id of a matched header. Execute wraps the call in a CCommandExecutionData, looks
// the id up in a table of 86 handler entries and runs the handler, which works on the
// GNSS database and writes its reply or SCPI error into the execution data.
//
// Contract: the device manager's administration interface must be registered at the root
// when the sink is made; a refused registration is a fatal report that leaves the
// constructor. The database must outlive the sink, and the sink must outlive the device
// manager's use of it (the destructor does not withdraw the command set).
//
// Results of Execute: -10112 comes back unchanged; everything else ends as 0, with the
// SCPI error the handler recorded, or -200 when it failed without one. Ids above 85 and
// ids without handler give -200 with "Internal parser error: Command ID exceeds valid
// range." or "Internal parser error: Command ID unknown.". An exception thrown by a
// handler ends here as -200 with its text as detail; it never reaches the parser.
//
// Adapters: each table entry either calls its handler directly or reads parameter 0
// first. Integer adapter: the mnemonic id of a character-data parameter, else the number
// (fraction cut off), 0 without parameter; a number outside the signed 32-bit range gives
// -222, and MINimum, MAXimum, UP, DOWN and DEFault (mnemonic ids 25 to 29, which the tree
// gives no numeric meaning) give -224. String adapter: the string, "" without parameter.
// Number adapter: the double, -1.0 without parameter. Parameter-type errors are recorded
// by the getters and end the command before its handler runs.
//
// Files: GnssScpiExecutionSink.cpp (table, adapters, Execute, interface slots),
// GnssMeasurementCommands.cpp (measurement control and data commands),
// GnssScpiExecutionSinkFixes.cpp (position-fix replies),
// GnssScpiExecutionSinkConfiguration.cpp (configuration commands).
//
// Threading: Execute runs on the input thread of whichever SCPI manager received the
// command, possibly on several at once. The sink holds no lock and changes no member
// after construction; the execution data lives on the caller's stack; handlers protect
// the database through its own locks. A start or stop of the measurement blocks its
// input thread for at most 2000 ms.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Remote/QvCommandExecutionData.h"
#include "QvScpiParserInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiParameter.h"
#include "Taviron/GnssCommandTree.h"

namespace Taviron {

class CGnssDatabase;

class CGnssScpiExecutionSink : public QvOrvane::IQVScpiExecutionSink {
public:
    using Data = QvOrvane::CCommandExecutionData;
    using Handler = int32_t (CGnssScpiExecutionSink::*)(Data&);
    using IntegerHandler = int32_t (CGnssScpiExecutionSink::*)(Data&, int32_t);
    using StringHandler = int32_t (CGnssScpiExecutionSink::*)(Data&, std::string);
    using NumberHandler = int32_t (CGnssScpiExecutionSink::*)(Data&, double);

    static constexpr uint32_t kHandlerCount = kGnssMaxCommandId + 1;
    static constexpr const char* kSetName = "ExampleScpiCommands";
    static constexpr uint32_t kParserType = 1;
    static constexpr const char* kIdOutOfRangeText = "Internal parser error: Command ID exceeds valid range.";
    static constexpr const char* kIdUnknownText = "Internal parser error: Command ID unknown.";
    // The numeric keywords MINimum to DEFault of the number descriptors, as mnemonic ids.
    static constexpr uint32_t kFirstNumericKeywordId = 25;
    static constexpr uint32_t kLastNumericKeywordId = 29;
    static constexpr int16_t kDataOutOfRange = -222;
    static constexpr int16_t kIllegalParameterValue = -224;

    // Fills the table, keeps the database (not owned) and registers the command set.
    explicit CGnssScpiExecutionSink(CGnssDatabase* pDatabase);
    virtual ~CGnssScpiExecutionSink();
    CGnssScpiExecutionSink(const CGnssScpiExecutionSink&) = delete;
    CGnssScpiExecutionSink& operator=(const CGnssScpiExecutionSink&) = delete;

    // IQVScpiExecutionSink. The context and the sub-instrument are not used.
    int32_t Execute(QvOrvane::IQVScpiParser* pContext, uint32_t remotePath, uint32_t subInstrument,
                    uint32_t command, uint8_t bQuery, const uint32_t (&suffixes)[QvOrvane::QvScpiSuffixCount],
                    uint64_t parameterCount, const QvOrvane::SScpiParameter* pParameters, const char* pText,
                    QvOrvane::IQVScpiOutputBuffer* pReply) override;

    // IQVInterfaceBase: -912 and -10 answer; not reference counted (the application owns
    // the sink); ObjectFactoryDelete deletes it.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override;

    // True when the id has a handler entry.
    bool HasHandler(uint32_t command) const { return command < kHandlerCount && m_handlers[command] != nullptr; }

protected:
    // Replaces one entry; for sinks derived in tests. A derived member is passed through
    // static_cast to Handler and must only be called on an object of that derived class.
    void SetHandler(uint32_t command, Handler handler) { m_handlers.at(command) = handler; }
    CGnssDatabase& Database() { return *m_pDatabase; }

    // What the adapters hand on: parameter 0 read as the header describes, or the default
    // without parameter. A non-zero result (an error recorded) ends the command.
    static int32_t ReadIntegerParameter(Data& data, int32_t& value);
    static int32_t ReadStringParameter(Data& data, std::string& text);
    static int32_t ReadNumberParameter(Data& data, double& value);

    // The adapters, bound per id to that command's handler (definitions below).
    template <IntegerHandler H>
    int32_t InvokeWithInteger(Data& data);
    template <StringHandler H>
    int32_t InvokeWithString(Data& data);
    template <NumberHandler H>
    int32_t InvokeWithNumber(Data& data);

private:
    void FillTable();
    int32_t Dispatch(Data& data, uint32_t command);

    // ---- Configuration commands (integer adapter) ----
    int32_t ConfigureWitsLocalPort(Data& data, int32_t value);          // 0
    int32_t ConfigureSignalingProtocol(Data& data, int32_t value);      // 4
    int32_t ConfigureEcidRsrp(Data& data, int32_t value);               // 8
    int32_t ConfigureEcidRsrq(Data& data, int32_t value);               // 9
    int32_t ConfigureWitsPort(Data& data, int32_t value);               // 10
    int32_t ConfigureReportingInterval(Data& data, int32_t value);      // 11
    int32_t ConfigurePeriodicTimeout(Data& data, int32_t value);        // 12
    int32_t ConfigureNumberOfFixes(Data& data, int32_t value);          // 13
    int32_t ConfigureHorizontalUncertainty(Data& data, int32_t value);  // 14
    int32_t ConfigureVerticalUncertainty(Data& data, int32_t value);    // 15
    int32_t ConfigureWitsApiType(Data& data, int32_t value);            // 16
    int32_t ConfigureAccuracy(Data& data, int32_t value);               // 17
    int32_t ConfigureRstGps(Data& data, int32_t value);                 // 18
    int32_t ConfigureUdpPort(Data& data, int32_t value);                // 26
    int32_t ConfigureUdpBitRate(Data& data, int32_t value);             // 27
    int32_t ConfigureProfileIndex(Data& data, int32_t value);           // 38
    int32_t ConfigureCallFlowMethod(Data& data, int32_t value);         // 39
    int32_t ConfigureSuplEndAfterSpi(Data& data, int32_t value);        // 40
    int32_t ConfigureHorizontalAccuracy(Data& data, int32_t value);     // 43
    int32_t ConfigureResponseTime(Data& data, int32_t value);           // 44
    int32_t ConfigureTimeOfDay(Data& data, int32_t value);              // 45
    int32_t ConfigureTimeOfDayOffset(Data& data, int32_t value);        // 46
    int32_t ConfigureFrameOffset(Data& data, int32_t value);            // 47
    int32_t ConfigureLocationMode(Data& data, int32_t value);           // 49
    int32_t ConfigureMessageInitiator(Data& data, int32_t value);       // 50
    int32_t ConfigureIpVersion(Data& data, int32_t value);              // 51
    int32_t ConfigureSuplSsl(Data& data, int32_t value);                // 63
    int32_t ConfigureSuplMessageInitiator(Data& data, int32_t value);   // 64
    int32_t ConfigureLteDlEarfcn(Data& data, int32_t value);            // 65
    int32_t ConfigureCellArfcn(Data& data, int32_t value);              // 66
    int32_t ConfigureMarkerSfn(Data& data, int32_t value);              // 67
    int32_t ConfigureSuplEmergency(Data& data, int32_t value);          // 68
    int32_t ConfigureSuplSlpPort(Data& data, int32_t value);            // 71
    int32_t ConfigureWcdmaRelease(Data& data, int32_t value);           // 72
    int32_t ConfigureTransportPlane(Data& data, int32_t value);         // 76
    int32_t ConfigureGsmRelease(Data& data, int32_t value);             // 77
    int32_t ConfigureLppRelease(Data& data, int32_t value);             // 78
    int32_t ConfigureMdlEnable(Data& data, int32_t value);              // 81
    int32_t ConfigureConnectivityOption(Data& data, int32_t value);     // 84

    // ---- Configuration commands (string adapter) ----
    int32_t ConfigurePositioningMethod(Data& data, std::string text);         // 1
    int32_t ConfigureForcedAssistance(Data& data, std::string text);          // 2
    int32_t ConfigurePositionCalculation(Data& data, std::string text);       // 3
    int32_t ConfigureCsvParsing(Data& data, std::string text);                // 6
    int32_t ConfigureCplTransportMethod(Data& data, std::string text);        // 7
    int32_t ConfigureGnssAssistanceFiles(Data& data, std::string text);       // 36
    int32_t ConfigureSuplNotification(Data& data, std::string text);          // 37
    int32_t ConfigureSignalingParameters(Data& data, std::string text);       // 41
    int32_t ConfigureGnssScenario(Data& data, std::string text);              // 42
    int32_t ConfigureSuplSlpAddress(Data& data, std::string text);            // 52
    int32_t ConfigureSuplUeAddress(Data& data, std::string text);             // 53
    int32_t ConfigureAssistanceDataPath(Data& data, std::string text);        // 54
    int32_t ConfigureSuplInitiationMethod(Data& data, std::string text);      // 55
    int32_t ConfigureSuplPositioningMethod(Data& data, std::string text);     // 56
    int32_t ConfigureSuplPositioningTechnology(Data& data, std::string text); // 57
    int32_t ConfigureReferenceLocation(Data& data, std::string text);         // 61
    int32_t ConfigureBsReferenceLocation(Data& data, std::string text);       // 62
    int32_t ConfigureSuplEslpFqdn(Data& data, std::string text);              // 69
    int32_t ConfigureSuplSlpFqdn(Data& data, std::string text);               // 70
    int32_t ConfigureScenarioTime(Data& data, std::string text);              // 73
    int32_t ConfigureLppeRelease(Data& data, std::string text);               // 79
    int32_t ConfigureSuplRelease(Data& data, std::string text);               // 80
    int32_t ConfigureRrcStackConfig(Data& data, std::string text);            // 82
    int32_t ConfigureAdError(Data& data, std::string text);                   // 85

    // ---- Configuration command (number adapter) ----
    int32_t ConfigureScenarioStartTime(Data& data, double value); // 48

    // ---- Position-fix replies ----
    int32_t FetchPositioningFixes(Data& data); // 5 (direct: reads its keyword or string itself)
    int32_t FetchMeasurementFixes(Data& data);                     // 21

    // ---- Measurement control and data commands ----
    int32_t InitiateMeasurementFixes(Data& data);            // 19
    int32_t StopMeasurementFixes(Data& data);                // 20
    int32_t FetchBinaryData(Data& data, std::string choice); // 22 (string adapter)
    int32_t PushBinaryData(Data& data, std::string text);    // 23 (string adapter)
    int32_t FetchCarrierToNoise(Data& data);                 // 24
    int32_t AbortMeasurementFixes(Data& data);               // 25
    int32_t InitiateUdpMeasurement(Data& data);              // 28
    int32_t StopUdpMeasurement(Data& data);                  // 29
    int32_t FetchUdpBidirect(Data& data);                    // 30
    int32_t AbortUdpMeasurement(Data& data);                 // 31
    int32_t InitiateStartMonitor(Data& data);                // 32
    int32_t FetchLogDirectory(Data& data);                   // 33
    int32_t InitiateSuplSession(Data& data);                 // 58
    int32_t StopSuplSession(Data& data);                     // 59
    int32_t AbortSuplSession(Data& data);                    // 60
    int32_t ConfigureProcessStop(Data& data);                // 74
    int32_t InitiateAssistanceData(Data& data, int32_t value); // 75 (integer adapter)

    // The plug-in's error text, read once: "" and "SCLBS_ERR_SUCCESS" are no error; any
    // other text is recorded as -300 with it as detail.
    int32_t CheckPluginError(Data& data);

    std::array<Handler, kHandlerCount> m_handlers{}; // indexed by command id; empty: no handler
    CGnssDatabase* m_pDatabase;                      // not owned
};

template <CGnssScpiExecutionSink::IntegerHandler H>
inline int32_t CGnssScpiExecutionSink::InvokeWithInteger(Data& data)
{
    int32_t value = 0;
    const int32_t read = ReadIntegerParameter(data, value);
    return read != Data::Done ? read : (this->*H)(data, value);
}

template <CGnssScpiExecutionSink::StringHandler H>
inline int32_t CGnssScpiExecutionSink::InvokeWithString(Data& data)
{
    std::string text;
    const int32_t read = ReadStringParameter(data, text);
    return read != Data::Done ? read : (this->*H)(data, text);
}

template <CGnssScpiExecutionSink::NumberHandler H>
inline int32_t CGnssScpiExecutionSink::InvokeWithNumber(Data& data)
{
    double value = -1.0;
    const int32_t read = ReadNumberParameter(data, value);
    return read != Data::Done ? read : (this->*H)(data, value);
}

} // namespace Taviron
