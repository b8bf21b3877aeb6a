// The bodies of the two fix queries.
#include <Taviron/FixFetchHandlers.h>

#include <Taviron/GnssCommandTree.h>
#include <Taviron/PositionFixReply.h>

#include <Corvel/LppGlobalParams.h>

#include <string>

namespace Taviron {

namespace {

std::int32_t WriteReply(QvOrvane::CCommandExecutionData& data, const std::string& reply)
{
    const std::int32_t written = data.WriteRawValue(reply.data(), reply.size(), true);
    // A closed reply (an input result) is passed on; the record is gone either way.
    return written < 0 ? written : QvOrvane::CCommandExecutionData::Done;
}

// The choice of parameter 0; a result other than Done is the recorded type error.
std::int32_t ReadChoice(QvOrvane::CCommandExecutionData& data, PositionChoice& choice)
{
    choice = PositionChoice::Unsupported;
    if (data.GetParameterCount() == 0) {
        return QvOrvane::CCommandExecutionData::Done;
    }
    std::uint32_t type = QvOrvane::ScpiParameter_None;
    data.GetParameterType(&type, 0);
    if (type == QvOrvane::ScpiParameter_Keyword) {
        std::uint32_t id = 0;
        const std::int32_t result = data.GetEnumParameter(&id, 0);
        if (result == QvOrvane::CCommandExecutionData::Done && id < static_cast<std::uint32_t>(kGnssMnemonicCount)) {
            choice = PositionChoiceFromKeyword(GnssMnemonicTexts[id]);
        }
        return result;
    }
    std::string text;
    const std::int32_t result = data.GetStringParameter(text, 0);
    if (result == QvOrvane::CCommandExecutionData::Done) {
        choice = PositionChoiceFromText(text);
    }
    return result;
}

}  // namespace

std::int32_t WriteMeasurementFixes(CGnssDatabase& database, QvOrvane::CCommandExecutionData& data)
{
    // The set form would take a record and answer a command that expects no reply.
    if (!data.IsQuery()) {
        return data.SetQueryOnlyError();
    }
    PositionFixRecord record;
    database.GetPositionFixes(record);
    const std::uint32_t mask = LppGlobalParams::instance().getPositioningMethod();
    std::string ratSections;
    if (record.responseTime != -1) {
        database.FormatRatSections(record, ratSections);
    }
    return WriteReply(data, FormatMeasurementFixReply(record, mask, ratSections));
}

std::int32_t WritePositioningFixes(CGnssDatabase& database, QvOrvane::CCommandExecutionData& data)
{
    if (!data.IsQuery()) {
        return data.SetQueryOnlyError();
    }
    PositionChoice choice = PositionChoice::Unsupported;
    const std::int32_t read = ReadChoice(data, choice);
    if (read != QvOrvane::CCommandExecutionData::Done) {
        return read;
    }
    PositionFixRecord record;
    database.GetPositionFixes(record);
    const std::uint32_t mask = LppGlobalParams::instance().getPositioningMethod();
    return WriteReply(data, FormatPositioningFixReply(record, mask, choice));
}

}  // namespace Taviron
