// The GNSS execution sink: handler table, parameter adapters, Execute and interface slots.
#include "Taviron/GnssScpiExecutionSink.h"

#include <Taviron/GnssConfigurationCommands.h>

#include <exception>
#include <iterator>
#include <limits>

#include "QvErrorObject.h"
#include "QvScpiAdministrationTemplate.h"

namespace Taviron {

CGnssScpiExecutionSink::CGnssScpiExecutionSink(CGnssDatabase* pDatabase) : m_pDatabase(pDatabase)
{
    // The table is filled before registration, because the parser may call Execute as soon as it
    // knows this command set.
    FillTable();
    QvOrvane::CScpiAdministrationTemplate::RegisterCmdSet(this, CommandSetTableSize, CommandSetTables, kSetName,
                                                          kParserType, true, true, false);
}

CGnssScpiExecutionSink::~CGnssScpiExecutionSink() = default;

// Each cast selects the base subobject that belongs to the id, since a void pointer carries no
// type to adjust by later. The caller must cast the result back to exactly that interface; an
// unknown id gives nullptr.
void* CGnssScpiExecutionSink::GetInterface(int32_t id)
{
    if (id == QvOrvane::IQVScpiExecutionSink::InterfaceId) {
        return static_cast<QvOrvane::IQVScpiExecutionSink*>(this);
    }
    if (id == QvOrvane::IQVInterfaceBase::InterfaceId) {
        return static_cast<QvOrvane::IQVInterfaceBase*>(this);
    }
    return nullptr;
}

void CGnssScpiExecutionSink::ObjectFactoryDelete()
{
    // Requires an object created with new, and nothing may touch it after this call.
    delete this;
}

// The one list behind both FillTable and HandlerEntryIds, so the ids reported and the handlers
// installed come from the same rows.
std::vector<CGnssScpiExecutionSink::SHandlerEntry> CGnssScpiExecutionSink::HandlerEntries()
{
    using namespace GnssCommand;
    using S = CGnssScpiExecutionSink;

    // The configuration commands: one row each.
    std::vector<SHandlerEntry> entries;
    for (const SConfigurationCommand& row : ConfigurationCommands()) {
        entries.push_back({row.id, &S::Configure});
    }

    // Handlers that need a value besides Data are wrapped in an adapter, which gives every entry
    // the one signature Dispatch can call.
    const SHandlerEntry own[] = {
        // Adapters.
        {kInitiateAssistanceData, &S::InvokeWithInteger<&S::InitiateAssistanceData>},
        {kFetchBinaryData, &S::InvokeWithString<&S::FetchBinaryData>},
        {kPushBinaryData, &S::InvokeWithString<&S::PushBinaryData>},
        // Direct.
        {kInitiateMeasurementFixes, &S::InitiateMeasurementFixes},
        {kStopMeasurementFixes, &S::StopMeasurementFixes},
        {kFetchPositioningFixes, &S::FetchPositioningFixes},
        {kFetchMeasurementFixes, &S::FetchMeasurementFixes},
        {kFetchCarrierToNoise, &S::FetchCarrierToNoise},
        {kAbortMeasurementFixes, &S::AbortMeasurementFixes},
        {kInitiateUdpMeasurement, &S::InitiateUdpMeasurement},
        {kStopUdpMeasurement, &S::StopUdpMeasurement},
        {kFetchUdpBidirect, &S::FetchUdpBidirect},
        {kAbortUdpMeasurement, &S::AbortUdpMeasurement},
        {kInitiateStartMonitor, &S::InitiateStartMonitor},
        {kFetchLogDirectory, &S::FetchLogDirectory},
        {kInitiateSuplSession, &S::InitiateSuplSession},
        {kStopSuplSession, &S::StopSuplSession},
        {kAbortSuplSession, &S::AbortSuplSession},
        {kProcessStop, &S::ConfigureProcessStop},
    };
    entries.insert(entries.end(), std::begin(own), std::end(own));
    return entries;
}

std::vector<uint32_t> CGnssScpiExecutionSink::HandlerEntryIds()
{
    std::vector<uint32_t> ids;
    for (const SHandlerEntry& entry : HandlerEntries()) {
        ids.push_back(entry.id);
    }
    return ids;
}

void CGnssScpiExecutionSink::FillTable()
{
    for (const SHandlerEntry& entry : HandlerEntries()) {
        // at() throws for an id beyond the table, which makes construction fail instead of writing
        // out of bounds. If an id occurs twice the later entry wins, so a row of the own list
        // replaces a configuration row.
        m_handlers.at(entry.id) = entry.handler;
    }
}

// Runs one command and turns its outcome into what the parser expects. Apart from the stopping
// code, the return value is Done even after a failure; the error itself travels in Data.
int32_t CGnssScpiExecutionSink::Execute(QvOrvane::IQVScpiParser* /*pContext*/, uint32_t remotePath,
                                        uint32_t /*subInstrument*/, uint32_t command, uint8_t bQuery,
                                        const uint32_t (&suffixes)[QvOrvane::QvScpiSuffixCount],
                                        uint64_t parameterCount, const QvOrvane::SScpiParameter* pParameters,
                                        const char* pText, QvOrvane::IQVScpiOutputBuffer* pReply)
{
    // A fresh object for each call, so no error or parameter carries over from the previous
    // command.
    Data data;
    data.SetRemotePath(remotePath);
    data.SetCommand(command, bQuery != 0);
    data.SetSuffixes(suffixes);
    data.SetParameters(parameterCount, pParameters);
    data.SetCommandText(pText);
    data.SetOutputBuffer(pReply);
    data.SetKeywordTable(GnssMnemonicTexts);

    const int32_t result = Dispatch(data, command);
    // Stopping must reach the caller unchanged, so it leaves before the error handling that would
    // turn it into a failed command.
    if (result == QvOrvane::QvScpiInput_Stopping) {
        data.CompleteExecution(result);
        return result;
    }
    // Supplies a general error only when a handler failed without recording one; a more precise
    // code set earlier is kept. NotMine counts as success, as FetchUdpBidirect relies on.
    if (result != Data::Done && result != Data::NotMine && data.GetScpiError() == 0) {
        data.SetExecutionError();
    }
    data.CompleteExecution(Data::Done);
    return Data::Done;
}

int32_t CGnssScpiExecutionSink::Dispatch(Data& data, uint32_t command)
{
    // The bound is checked before the table is indexed. An id past the end and an id without a
    // handler get different texts, so the two cases can be told apart.
    if (command >= kHandlerCount) {
        return data.SetExecutionErrorText(kIdOutOfRangeText);
    }
    const Handler handler = m_handlers[command];
    if (handler == nullptr) {
        return data.SetExecutionErrorText(kIdUnknownText);
    }
    // A handler's exception ends here: the parser and the input thread never see it.
    try {
        return (this->*handler)(data);
    } catch (const std::exception& e) {
        return data.SetExecutionErrorText(e.what());
    } catch (QvOrvane::CErrorObject* pError) {
        // A fatal framework report, already delivered to the error handlers.
        const std::string text = pError != nullptr ? pError->GetAdditionalInfo().c_str() : "";
        // The exception arrives as a pointer, so this handler has to free it. The text was copied
        // beforehand, and deleting a null pointer does nothing.
        delete pError;
        return data.SetExecutionErrorText(text.c_str());
    } catch (...) {
        return data.SetExecutionErrorText("Unknown exception in command handler.");
    }
}

// Yields one integer from either a keyword or a number. A missing parameter gives 0 and Done, so a
// handler cannot tell it from a typed 0.
int32_t CGnssScpiExecutionSink::ReadIntegerParameter(Data& data, int32_t& value)
{
    value = 0;
    if (data.GetParameterCount() == 0) {
        return Data::Done;
    }
    uint32_t type = QvOrvane::ScpiParameter_None;
    data.GetParameterType(&type, 0);
    if (type == QvOrvane::ScpiParameter_Keyword) {
        uint32_t id = 0;
        const int32_t read = data.GetEnumParameter(&id, 0);
        if (read != Data::Done) {
            return read;
        }
        // The number descriptors list these words without giving them a value.
        if (id >= kFirstNumericKeywordId && id <= kLastNumericKeywordId) {
            return data.SetScpiError(kIllegalParameterValue);
        }
        // The keyword's id itself becomes the value, so handlers compare against ids, not words.
        value = static_cast<int32_t>(id);
        return Data::Done;
    }
    int64_t number = 0;
    const int32_t read = data.GetInt64Parameter(&number, 0);
    if (read != Data::Done) {
        return read;
    }
    // Cutting to the low 32 bits would turn 4294967297 into 1.
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
        return data.SetScpiError(kDataOutOfRange);
    }
    // The cast loses nothing after the range check: 2147483647 passes, 2147483648 has already been
    // refused.
    value = static_cast<int32_t>(number);
    return Data::Done;
}

// A missing parameter succeeds with an empty text. Clearing first also keeps the caller's old
// content from surviving a failed read.
int32_t CGnssScpiExecutionSink::ReadStringParameter(Data& data, std::string& text)
{
    text.clear();
    if (data.GetParameterCount() == 0) {
        return Data::Done;
    }
    uint32_t type = QvOrvane::ScpiParameter_None;
    data.GetParameterType(&type, 0);
    return data.GetStringParameter(text, 0);
}

int32_t CGnssScpiExecutionSink::ReadNumberParameter(Data& data, double& value)
{
    // -1.0 marks a missing parameter, which still returns Done; a client that sends -1 produces
    // the same value.
    value = -1.0;
    if (data.GetParameterCount() == 0) {
        return Data::Done;
    }
    return data.GetDoubleParameter(&value, 0);
}

}  // namespace Taviron
