#pragma once
// The text commands of the management sub-address "HISLIPSERVER": which
// command a text is, and the parameters of attach and detach. Command words
// are matched as prefixes of the upper-cased text, in the table's order
// (so "HELPME" is HELP and "WHOIS" is WHO); parameters are read from the
// text as received, from byte 25 on.
// No sockets, no server: text in, command and values out.
// Threading: plain functions.

#include <cstdint>
#include <string>

namespace QvOrvane {

enum class EHiSlipManagementCommand {
    Help,         // "HELP", "SYST:HELP:HEAD?"
    WhoAmI,       // "WHOAMI"
    Who,          // "WHO"
    Instruments,  // "INSTR"
    Processes,    // "SYST:COMM:HISL:INFO?"
    Attach,       // "SYST:COMM:HISL:PROC:ATT? " and parameters (more than 25 bytes)
    Detach,       // "SYST:COMM:HISL:PROC:DET? " and a number (more than 25 bytes)
    TakeSession,  // "SYST:COMM:HISL:TAKE:SESS? #..." (more than 28 bytes)
    Diagnostics,  // "DIAG:KREM:TMON:ENAB" and the switch words
    Unknown,      // anything else: answered "ERROR...", changes nothing
};

// The listing of "HELP": ten lines, each with a line feed.
extern const char kHiSlipManagementHelp[];
// The reply to a text that is no command.
extern const char kHiSlipManagementUnknown[];

std::string HiSlipUpperCase(const std::string& text);
// The command of the upper-cased text.
EHiSlipManagementCommand ChooseHiSlipManagementCommand(const std::string& upper);

struct SHiSlipAttachParameters {
    uint32_t processId = 0;
    uint32_t instance = 0;
    uint32_t port = 0;
    std::string visaResource;
};
// Process id, separator, instance, separator, port, separator, VISA resource
// (up to the next blank), each after optional white space. What cannot be
// read counts as 0 (empty), and so does everything after it.
SHiSlipAttachParameters ParseHiSlipAttachParameters(const std::string& command);
// The unsigned decimal number after the command word; 0 when there is none.
uint32_t ParseHiSlipDetachParameter(const std::string& command);

// The diagnostic switches a Diagnostics text names (searched anywhere).
struct SHiSlipDiagnosticSwitches {
    bool bStat = false;
    bool bTrac = false;
    bool bRpc = false;
    bool bTim = false;
    bool Any() const { return bStat || bTrac || bRpc || bTim; }
};
SHiSlipDiagnosticSwitches ParseHiSlipDiagnosticSwitches(const std::string& upper);

}  // namespace QvOrvane
