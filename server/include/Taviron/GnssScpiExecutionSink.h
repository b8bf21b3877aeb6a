#pragma once
// CGnssScpiExecutionSink: the owner of the server's SCPI command set. The constructor
// registers the command tree (GnssCommandTree.h) as "ExampleScpiCommands", parser type 1,
// at the device manager; from then on every SCPI manager's parser calls Execute with the
// command id of a matched header. Execute wraps the call in a CCommandExecutionData, looks
// the id up in a table of handler entries, one per id (GnssCommand), and runs the handler,
// which works on the GNSS database and writes its reply or SCPI error into the execution data.
//
// Contract: the device manager's administration interface must be registered at the root
// when the sink is made; a refused registration is a fatal report that leaves the
// constructor. The database must outlive the sink, and the sink must outlive the device
// manager's use of it (the destructor does not withdraw the command set).
//
// Results of Execute: QvScpiInput_Stopping comes back unchanged; everything else ends as 0, with the
// SCPI error the handler recorded, or -200 when it failed without one. Ids above
// kGnssMaxCommandId and ids without handler give -200 with "Internal parser error: Command
// ID exceeds valid range." or "Internal parser error: Command ID unknown.". An exception
// thrown by a handler ends here as -200 with its text as detail; it never reaches the parser.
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
// GnssScpiExecutionSinkConfiguration.cpp (the one handler of the configuration commands,
// whose rows are in GnssConfigurationCommands.cpp).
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
#include "QvScpiParameter.h"
#include "QvScpiParserInterfaces.h"
#include "Taviron/GnssCommandTree.h"

namespace Taviron {

class CGnssDatabase;

class CGnssScpiExecutionSink : public QvOrvane::IQVScpiExecutionSink {
public:
    using Data = QvOrvane::CCommandExecutionData;
    using Handler = int32_t (CGnssScpiExecutionSink::*)(Data&);
    using IntegerHandler = int32_t (CGnssScpiExecutionSink::*)(Data&, int32_t);
    using StringHandler = int32_t (CGnssScpiExecutionSink::*)(Data&, std::string);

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
    int32_t Execute(QvOrvane::IQVScpiParser* pContext, uint32_t remotePath, uint32_t subInstrument, uint32_t command,
                    uint8_t bQuery, const uint32_t (&suffixes)[QvOrvane::QvScpiSuffixCount], uint64_t parameterCount,
                    const QvOrvane::SScpiParameter* pParameters, const char* pText,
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
    // The id of every entry the constructor writes into the table, in its order: each
    // configuration row, then each command with a handler of its own. Of an id listed twice
    // only the last entry would stay.
    static std::vector<uint32_t> HandlerEntryIds();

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

private:
    struct SHandlerEntry {
        uint32_t id;
        Handler handler;
    };
    static std::vector<SHandlerEntry> HandlerEntries();
    void FillTable();
    int32_t Dispatch(Data& data, uint32_t command);

    // ---- Configuration commands ----
    // Every id of the table of GnssConfigurationCommands.h: reads parameter 0 as the row's
    // setter takes it, then applies the row.
    int32_t Configure(Data& data);

    // ---- Position-fix replies ----
    int32_t FetchPositioningFixes(Data& data);  // direct: reads its keyword or string itself
    int32_t FetchMeasurementFixes(Data& data);

    // ---- Measurement control and data commands ----
    int32_t InitiateMeasurementFixes(Data& data);
    int32_t StopMeasurementFixes(Data& data);
    int32_t FetchBinaryData(Data& data, std::string choice);  // string adapter
    int32_t PushBinaryData(Data& data, std::string text);     // string adapter
    int32_t FetchCarrierToNoise(Data& data);
    int32_t AbortMeasurementFixes(Data& data);
    int32_t InitiateUdpMeasurement(Data& data);
    int32_t StopUdpMeasurement(Data& data);
    int32_t FetchUdpBidirect(Data& data);
    int32_t AbortUdpMeasurement(Data& data);
    int32_t InitiateStartMonitor(Data& data);
    int32_t FetchLogDirectory(Data& data);
    int32_t InitiateSuplSession(Data& data);
    int32_t StopSuplSession(Data& data);
    int32_t AbortSuplSession(Data& data);
    int32_t ConfigureProcessStop(Data& data);
    int32_t InitiateAssistanceData(Data& data, int32_t value);  // integer adapter

    // The plug-in's error text, read once: "" and "SCLBS_ERR_SUCCESS" are no error; any
    // other text is recorded as -300 with it as detail.
    int32_t CheckPluginError(Data& data);

    std::array<Handler, kHandlerCount> m_handlers{};  // indexed by command id; empty: no handler
    CGnssDatabase* m_pDatabase;                       // not owned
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

}  // namespace Taviron
