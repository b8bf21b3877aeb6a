#pragma once
// The CONFigure commands of the GNSS command tree as one table, a row per command: its id,
// the checks its handler makes, how the query reads the GNSS database and writes the reply,
// and how the set form hands its parameter to the database and what a refusal records. The
// execution sink binds every row's id to one handler (CGnssScpiExecutionSink::Configure),
// which reads parameter 0 as the row's setter takes it (integer, text or number adapter,
// GnssScpiExecutionSink.h) and then applies the row:
//
//   query form: kQueryTakesNoParameter -> CheckNoParameter (-108); then the reply
//   set form:   kSetTakesOneParameter  -> CheckParameterCount(1, exact) (-109, -115)
//               kSetRefusesNegative    -> -222 for a number below 0, before the database
//               the setter; a refusal records its error number (0 records nothing)
//
// Threading: immutable data; rows are applied on any SCPI manager's input thread, several
// at once; the database takes its own locks.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace Taviron {

class CGnssDatabase;

// A query's answer and how it is written: an integer in decimal with its sign, a flag as 1
// or 0, a double in the manager's FORMat, a text unchanged or a text as an SCPI string.
struct SRawText {
    std::string text;
};
struct SQuotedText {
    std::string text;
};
using ConfigurationReply = std::variant<std::int64_t, bool, double, SRawText, SQuotedText>;

// A set's outcome: a refusal records error (0 records nothing).
struct SSetOutcome {
    bool accepted = true;
    std::int16_t error = 0;
};

enum EConfigurationRule : std::uint32_t {
    kQueryTakesNoParameter = 1u << 0,
    kSetTakesOneParameter = 1u << 1,
    kSetRefusesNegative = 1u << 2,
};

struct SConfigurationCommand {
    using Query = ConfigurationReply (*)(CGnssDatabase&);
    // value: the mnemonic id of a character-data parameter, else the number; 0 without.
    using IntegerSet = SSetOutcome (*)(CGnssDatabase&, std::int32_t value);
    // text: the string parameter, empty without.
    using TextSet = SSetOutcome (*)(CGnssDatabase&, std::string text);
    // value: the number, -1.0 without.
    using NumberSet = SSetOutcome (*)(CGnssDatabase&, double value);

    std::uint32_t id;     // the command id of the header (both forms)
    std::uint32_t rules;  // EConfigurationRule bits
    Query query;
    std::variant<IntegerSet, TextSet, NumberSet> set;  // also chooses the parameter adapter
};

// Every row, in the order of the handler tables of the configuration commands.
std::span<const SConfigurationCommand> ConfigurationCommands();
// The row of a command id, or null when the id is no configuration command.
const SConfigurationCommand* FindConfigurationCommand(std::uint32_t id);

}  // namespace Taviron
