// The GNSS execution sink: handler table, parameter adapters, Execute and interface slots.
#include "Taviron/GnssScpiExecutionSink.h"

#include <exception>
#include <limits>

#include "QvErrorObject.h"
#include "QvScpiAdministrationTemplate.h"

namespace Taviron {


CGnssScpiExecutionSink::CGnssScpiExecutionSink(CGnssDatabase* pDatabase) : m_pDatabase(pDatabase)
{
    FillTable();
    for (uint32_t id : PendingCommandIds()) {
        m_handlers.at(id) = nullptr;
    }
    QvOrvane::CScpiAdministrationTemplate::RegisterCmdSet(this, CommandSetTableSize, CommandSetTables, kSetName,
                                                         kParserType, true, true, false);
}

CGnssScpiExecutionSink::~CGnssScpiExecutionSink() = default;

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

void CGnssScpiExecutionSink::ObjectFactoryDelete() { delete this; }

void CGnssScpiExecutionSink::FillTable()
{
    using S = CGnssScpiExecutionSink;
    auto& t = m_handlers;

    // Integer adapter.
    t[0] = &S::InvokeWithInteger<&S::ConfigureWitsLocalPort>;
    t[4] = &S::InvokeWithInteger<&S::ConfigureSignalingProtocol>;
    t[8] = &S::InvokeWithInteger<&S::ConfigureEcidRsrp>;
    t[9] = &S::InvokeWithInteger<&S::ConfigureEcidRsrq>;
    t[10] = &S::InvokeWithInteger<&S::ConfigureWitsPort>;
    t[11] = &S::InvokeWithInteger<&S::ConfigureReportingInterval>;
    t[12] = &S::InvokeWithInteger<&S::ConfigurePeriodicTimeout>;
    t[13] = &S::InvokeWithInteger<&S::ConfigureNumberOfFixes>;
    t[14] = &S::InvokeWithInteger<&S::ConfigureHorizontalUncertainty>;
    t[15] = &S::InvokeWithInteger<&S::ConfigureVerticalUncertainty>;
    t[16] = &S::InvokeWithInteger<&S::ConfigureWitsApiType>;
    t[17] = &S::InvokeWithInteger<&S::ConfigureAccuracy>;
    t[18] = &S::InvokeWithInteger<&S::ConfigureRstGps>;
    t[26] = &S::InvokeWithInteger<&S::ConfigureUdpPort>;
    t[27] = &S::InvokeWithInteger<&S::ConfigureUdpBitRate>;
    t[38] = &S::InvokeWithInteger<&S::ConfigureProfileIndex>;
    t[39] = &S::InvokeWithInteger<&S::ConfigureCallFlowMethod>;
    t[40] = &S::InvokeWithInteger<&S::ConfigureSuplEndAfterSpi>;
    t[43] = &S::InvokeWithInteger<&S::ConfigureHorizontalAccuracy>;
    t[44] = &S::InvokeWithInteger<&S::ConfigureResponseTime>;
    t[45] = &S::InvokeWithInteger<&S::ConfigureTimeOfDay>;
    t[46] = &S::InvokeWithInteger<&S::ConfigureTimeOfDayOffset>;
    t[47] = &S::InvokeWithInteger<&S::ConfigureFrameOffset>;
    t[49] = &S::InvokeWithInteger<&S::ConfigureLocationMode>;
    t[50] = &S::InvokeWithInteger<&S::ConfigureMessageInitiator>;
    t[51] = &S::InvokeWithInteger<&S::ConfigureIpVersion>;
    t[63] = &S::InvokeWithInteger<&S::ConfigureSuplSsl>;
    t[64] = &S::InvokeWithInteger<&S::ConfigureSuplMessageInitiator>;
    t[65] = &S::InvokeWithInteger<&S::ConfigureLteDlEarfcn>;
    t[66] = &S::InvokeWithInteger<&S::ConfigureCellArfcn>;
    t[67] = &S::InvokeWithInteger<&S::ConfigureMarkerSfn>;
    t[68] = &S::InvokeWithInteger<&S::ConfigureSuplEmergency>;
    t[71] = &S::InvokeWithInteger<&S::ConfigureSuplSlpPort>;
    t[72] = &S::InvokeWithInteger<&S::ConfigureWcdmaRelease>;
    t[75] = &S::InvokeWithInteger<&S::InitiateAssistanceData>;
    t[76] = &S::InvokeWithInteger<&S::ConfigureTransportPlane>;
    t[77] = &S::InvokeWithInteger<&S::ConfigureGsmRelease>;
    t[78] = &S::InvokeWithInteger<&S::ConfigureLppRelease>;
    t[81] = &S::InvokeWithInteger<&S::ConfigureMdlEnable>;
    t[84] = &S::InvokeWithInteger<&S::ConfigureConnectivityOption>;

    // String adapter.
    t[1] = &S::InvokeWithString<&S::ConfigurePositioningMethod>;
    t[2] = &S::InvokeWithString<&S::ConfigureForcedAssistance>;
    t[3] = &S::InvokeWithString<&S::ConfigurePositionCalculation>;
    t[5] = &S::InvokeWithString<&S::FetchPositioningFixes>;
    t[6] = &S::InvokeWithString<&S::ConfigureCsvParsing>;
    t[7] = &S::InvokeWithString<&S::ConfigureCplTransportMethod>;
    t[22] = &S::InvokeWithString<&S::FetchBinaryData>;
    t[23] = &S::InvokeWithString<&S::PushBinaryData>;
    t[36] = &S::InvokeWithString<&S::ConfigureGnssAssistanceFiles>;
    t[37] = &S::InvokeWithString<&S::ConfigureSuplNotification>;
    t[41] = &S::InvokeWithString<&S::ConfigureSignalingParameters>;
    t[42] = &S::InvokeWithString<&S::ConfigureGnssScenario>;
    t[52] = &S::InvokeWithString<&S::ConfigureSuplSlpAddress>;
    t[53] = &S::InvokeWithString<&S::ConfigureSuplUeAddress>;
    t[54] = &S::InvokeWithString<&S::ConfigureAssistanceDataPath>;
    t[55] = &S::InvokeWithString<&S::ConfigureSuplInitiationMethod>;
    t[56] = &S::InvokeWithString<&S::ConfigureSuplPositioningMethod>;
    t[57] = &S::InvokeWithString<&S::ConfigureSuplPositioningTechnology>;
    t[61] = &S::InvokeWithString<&S::ConfigureReferenceLocation>;
    t[62] = &S::InvokeWithString<&S::ConfigureBsReferenceLocation>;
    t[69] = &S::InvokeWithString<&S::ConfigureSuplEslpFqdn>;
    t[70] = &S::InvokeWithString<&S::ConfigureSuplSlpFqdn>;
    t[73] = &S::InvokeWithString<&S::ConfigureScenarioTime>;
    t[79] = &S::InvokeWithString<&S::ConfigureLppeRelease>;
    t[80] = &S::InvokeWithString<&S::ConfigureSuplRelease>;
    t[82] = &S::InvokeWithString<&S::ConfigureRrcStackConfig>;
    t[85] = &S::InvokeWithString<&S::ConfigureAdError>;

    // Number adapter.
    t[48] = &S::InvokeWithNumber<&S::ConfigureScenarioStartTime>;

    // Direct.
    t[19] = &S::InitiateMeasurementFixes;
    t[20] = &S::StopMeasurementFixes;
    t[21] = &S::FetchMeasurementFixes;
    t[24] = &S::FetchCarrierToNoise;
    t[25] = &S::AbortMeasurementFixes;
    t[28] = &S::InitiateUdpMeasurement;
    t[29] = &S::StopUdpMeasurement;
    t[30] = &S::FetchUdpBidirect;
    t[31] = &S::AbortUdpMeasurement;
    t[32] = &S::InitiateStartMonitor;
    t[33] = &S::FetchLogDirectory;
    t[58] = &S::InitiateSuplSession;
    t[59] = &S::StopSuplSession;
    t[60] = &S::AbortSuplSession;
    t[74] = &S::ConfigureProcessStop;
}

int32_t CGnssScpiExecutionSink::Execute(QvOrvane::IQVScpiParser* /*pContext*/, uint32_t remotePath,
                                        uint32_t /*subInstrument*/, uint32_t command, uint8_t bQuery,
                                        const uint32_t (&suffixes)[QvOrvane::QvScpiSuffixCount],
                                        uint64_t parameterCount, const QvOrvane::SScpiParameter* pParameters,
                                        const char* pText, QvOrvane::IQVScpiOutputBuffer* pReply)
{
    Data data;
    data.SetRemotePath(remotePath);
    data.SetCommand(command, bQuery != 0);
    data.SetSuffixes(suffixes);
    data.SetParameters(parameterCount, pParameters);
    data.SetCommandText(pText);
    data.SetOutputBuffer(pReply);
    data.SetKeywordTable(GnssMnemonicTexts);

    const int32_t result = Dispatch(data, command);
    if (result == QvOrvane::QvScpiInput_Stopping) {
        data.CompleteExecution(result);
        return result;
    }
    if (result != Data::Done && result != Data::NotMine && data.GetScpiError() == 0) {
        data.SetExecutionError();
    }
    data.CompleteExecution(Data::Done);
    return Data::Done;
}

int32_t CGnssScpiExecutionSink::Dispatch(Data& data, uint32_t command)
{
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
        delete pError;
        return data.SetExecutionErrorText(text.c_str());
    } catch (...) {
        return data.SetExecutionErrorText("Unknown exception in command handler.");
    }
}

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
    value = static_cast<int32_t>(number);
    return Data::Done;
}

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
    value = -1.0;
    if (data.GetParameterCount() == 0) {
        return Data::Done;
    }
    return data.GetDoubleParameter(&value, 0);
}

} // namespace Taviron
