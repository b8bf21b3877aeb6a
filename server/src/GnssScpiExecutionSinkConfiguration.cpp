// The sink's one handler of the CONFigure commands: it reads the command's parameter as its
// row's setter takes it and applies the row of GnssConfigurationCommands.h.
#include "Taviron/GnssScpiExecutionSink.h"

#include <Taviron/GnssConfigurationCommands.h>

#include <string>
#include <utility>
#include <variant>

namespace Taviron {

namespace {

using Data = CGnssScpiExecutionSink::Data;

// Visitor for std::visit: the type held by the row's query result picks the overload, so integers,
// booleans, numbers, raw text and quoted text each reach their own writer. All overloads return
// int32_t because std::visit needs one common result type.
struct ReplyWriter {
    Data& data;
    int32_t operator()(std::int64_t value) const { return data.WriteInteger(value); }
    int32_t operator()(bool value) const { return data.WriteBoolean(value); }
    int32_t operator()(double value) const { return data.WriteDouble(value); }
    int32_t operator()(const SRawText& reply) const
    {
        return data.WriteRawValue(reply.text.c_str(), reply.text.size(), true);
    }
    int32_t operator()(const SQuotedText& reply) const { return data.WriteString(reply.text.c_str()); }
};

bool Has(const SConfigurationCommand& row, EConfigurationRule rule)
{
    // The rules are bits of one value, so a row can carry several of them at once.
    return (row.rules & rule) != 0;
}

// The row once its parameter was read: the query form answers; the set form makes the row's
// checks and calls set. negative: the parameter is a number below 0.
template <class Set>
int32_t Apply(Data& data, CGnssDatabase& database, const SConfigurationCommand& row, bool negative, Set set)
{
    if (data.IsQuery()) {
        if (Has(row, kQueryTakesNoParameter)) {
            // A nonzero result is passed back unchanged, before the database is queried.
            if (const int32_t result = data.CheckNoParameter()) {
                return result;
            }
        }
        return std::visit(ReplyWriter{data}, row.query(database));
    }
    if (Has(row, kSetTakesOneParameter)) {
        if (const int32_t result = data.CheckParameterCount(1, true)) {
            return result;
        }
    }
    // Configure works out the flag for integer parameters only; text and double setters pass
    // false, so this rule has no effect on their rows.
    if (negative && Has(row, kSetRefusesNegative)) {
        return data.SetScpiError(CGnssScpiExecutionSink::kDataOutOfRange);
    }
    // The setter runs after all checks, so a command refused above changes nothing.
    const SSetOutcome outcome = set();
    return outcome.accepted ? Data::Done : data.SetScpiError(outcome.error);
}

}  // namespace

int32_t CGnssScpiExecutionSink::Configure(Data& data)
{
    const SConfigurationCommand* row = FindConfigurationCommand(data.GetCommand());
    if (row == nullptr) {
        return data.SetExecutionErrorText(kIdUnknownText);
    }
    CGnssDatabase& database = Database();
    if (const auto* set = std::get_if<SConfigurationCommand::IntegerSet>(&row->set)) {
        int32_t value = 0;
        // The read comes before the split into query and set, so a failed read ends either form.
        const int32_t read = ReadIntegerParameter(data, value);
        if (read != Data::Done) {
            return read;
        }
        return Apply(data, database, *row, value < 0, [&] { return (*set)(database, value); });
    }
    if (const auto* set = std::get_if<SConfigurationCommand::TextSet>(&row->set)) {
        std::string text;
        const int32_t read = ReadStringParameter(data, text);
        if (read != Data::Done) {
            return read;
        }
        // The text is moved out, so the lambda may run only once; Apply calls it at most once.
        return Apply(data, database, *row, false, [&] { return (*set)(database, std::move(text)); });
    }
    // The last alternative is taken without a test. A new setter type in the variant needs its own
    // branch above, or std::get throws std::bad_variant_access.
    const SConfigurationCommand::NumberSet set = std::get<SConfigurationCommand::NumberSet>(row->set);
    double value = -1.0;
    const int32_t read = ReadNumberParameter(data, value);
    if (read != Data::Done) {
        return read;
    }
    return Apply(data, database, *row, false, [&] { return set(database, value); });
}

}  // namespace Taviron
