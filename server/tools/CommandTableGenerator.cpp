// velgor_command_table: writes the command reference of the programming manual
// (docs/scpi-commands.md) from the command trees the program serves, the IEEE 488.2
// kernel's and the GNSS tree, and the table of the CONFigure commands. What the trees know
// (headers, forms, parameters, their types, choices and units, optional parts) comes from
// them; the power-on and *RST answers of each CONFigure query come from a database over the
// signalling stand-in, asked once before and once after a device reset.
//
// Usage: velgor_command_table [OUTPUT]   (standard output without OUTPUT)
// The CTest test velgor_command_table_current compares the committed page with its output.
#include <Taviron/FixReplyRatSections.h>
#include <Taviron/GnssCommandTree.h>
#include <Taviron/GnssConfigurationCommands.h>
#include <Taviron/GnssDatabase.h>
#include <Taviron/LoadPlugin.h>
#include <Taviron/PositionFixReply.h>

#include <Corvel/LppGlobalParams.h>

#include "CommandParameterFacts.h"
#include "Common/Remote/QvScpiCommandTemplates.h"
#include "QvCommandTreeRecord.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiParserTable.h"
#include "ScpiKernel1174/QvCommandTable1174.h"
#include "ScpiKernel4882/QvScpiKernel4882Tree.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using QvOrvane::CMD_SET_RECORD;
namespace CmdTree = QvOrvane::CmdTree;

struct Header {
    std::string path;     // long form, mnemonic case, "[...]" around optional nodes
    bool common = false;  // a common command (*IDN)
    bool query = false;
    bool setting = false;
    bool setTakesData = false;
    int32_t dataType = 0;
    std::vector<int32_t> ids;  // command numbers of its forms
};

std::string Keyword(const char* field)
{
    return std::string(field, strnlen(field, CmdTree::kKeywordField));
}

// The headers whose own row is (diagnostic) or is not a diagnostic one, as the help listings
// sort them: a diagnostic node's children are listed by their own rows' flags.
void Walk(const CMD_SET_RECORD* tree, int32_t first, const std::string& prefix, std::vector<Header>& out,
          unsigned depth, bool diagnostic = false)
{
    if (depth > CmdTree::kMaxDepth) {
        return;
    }
    const int32_t length = tree[first].Hdr.Length;
    for (int32_t i = first; i < first + length; ++i) {
        const QvOrvane::SCmdHeaderRow& row = tree[i].Hdr;
        const std::string keyword = Keyword(row.Keyword);
        if (keyword == "undef" || keyword.empty()) {
            continue;  // padding
        }
        const bool common = (row.Follow & CmdTree::CCMD) != 0;
        // "[EVENt]" is an optional node: "STATus:OPERation[:EVENt]"; a numeric suffix is "<n>".
        std::string node = keyword;
        std::string separator = ":";
        if (node.size() > 2 && node.front() == '[' && node.back() == ']') {
            node = node.substr(1, node.size() - 2);
            separator = "[:";
            node += "]";
        }
        if ((row.Follow & CmdTree::NSUFF) != 0) {
            node += "<n>";
        }
        const std::string path =
            common ? "*" + keyword
                   : (prefix.empty() ? (separator == ":" ? node : "[" + node) : prefix + separator + node);
        const bool isCommand = row.NoDataMode != -1 || row.DataMode != -1;
        if (isCommand && ((row.Follow & CmdTree::HDR_DIAG) != 0) == diagnostic) {
            Header h;
            h.path = path;
            h.common = common;
            h.query = (row.Follow & CmdTree::QMARK) != 0;
            h.setting = (row.Follow & CmdTree::HDR_SET) != 0;
            h.setTakesData = (row.Follow & CmdTree::HDR) != 0;
            h.dataType = row.DataType;
            if (row.NoDataMode != -1) {
                h.ids.push_back(row.NoDataMode);
            }
            if (row.DataMode != -1 && row.DataMode != row.NoDataMode) {
                h.ids.push_back(row.DataMode);
            }
            out.push_back(h);
        }
        if (row.SubStart != 0) {
            Walk(tree, row.SubStart, path, out, depth + 1, diagnostic);
        }
    }
}

std::string TypeText(uint32_t type)
{
    std::vector<std::string> kinds;
    if ((type & (CmdTree::ARG_PFLOAT_S | CmdTree::ARG_NFLOAT_S)) != 0) {
        kinds.push_back((type & CmdTree::ARG_NFLOAT_S) != 0 ? "number" : "number >= 0");
    } else if ((type & (CmdTree::ARG_PINT | CmdTree::ARG_NINT)) != 0) {
        kinds.push_back((type & CmdTree::ARG_NINT) != 0 ? "integer" : "integer >= 0");
    }
    if ((type & (CmdTree::ARG_HEX | CmdTree::ARG_BIN | CmdTree::ARG_OCT)) != 0) {
        kinds.push_back("#H/#B/#Q");
    }
    if ((type & (CmdTree::ARG_STRG | CmdTree::ARG_STRGUD)) != 0) {
        kinds.push_back("string");
    }
    if ((type & CmdTree::ARG_BLOCK) != 0) {
        kinds.push_back("block");
    }
    if ((type & CmdTree::ARG_EXPR) != 0) {
        kinds.push_back("expression");
    }
    std::vector<std::string> words;
    if ((type & CmdTree::ARG_MINMAX) != 0) {
        words.push_back("MIN|MAX");
    }
    if ((type & CmdTree::ARG_DEFAULT) != 0) {
        words.push_back("DEF");
    }
    if ((type & CmdTree::ARG_UPDOWN) != 0) {
        words.push_back("UP|DOWN");
    }
    if ((type & CmdTree::ARG_OFF) != 0) {
        words.push_back("OFF");
    }
    if ((type & CmdTree::ARG_KEEP) != 0) {
        words.push_back("KEEP");
    }
    std::string text;
    for (const std::string& k : kinds) {
        text += (text.empty() ? "" : " or ") + k;
    }
    for (const std::string& w : words) {
        text += (text.empty() ? "" : ", ") + w;
    }
    return text;
}

std::string ListText(const CMD_SET_RECORD* tree, int32_t first)
{
    std::string text;
    const int32_t length = tree[first].List.TableLength;
    for (int32_t i = first; i < first + length; ++i) {
        text += (text.empty() ? "" : "|") + Keyword(tree[i].List.Text);
    }
    return text;
}

// One line per parameter row: "name: kinds; choices; units; count, optional".
std::string ParametersText(const CMD_SET_RECORD* tree, int32_t first)
{
    std::string text;
    for (int32_t p = first, guard = 0; p != 0 && guard < 64; p = tree[p].Par.NextPar, ++guard) {
        const QvOrvane::SCmdParameterRow& row = tree[p].Par;
        std::string one = TypeText(row.Type);
        if (row.Keywords != 0) {
            one += (one.empty() ? "" : "; ") + std::string("choices ") + ListText(tree, row.Keywords);
        }
        if (row.SuffixList != 0) {
            one += (one.empty() ? "" : "; ") + std::string("units ") + ListText(tree, row.SuffixList);
        }
        if (row.Count > 1) {
            one += "; up to " + std::to_string(row.Count) + " values";
        }
        if ((row.Exponent & CmdTree::ARG_FLAG_OPT) != 0) {
            one += "; optional";
        }
        text += (text.empty() ? "" : "<br>") + one;
    }
    return text;
}

std::string ReplyText(const Taviron::ConfigurationReply& reply)
{
    if (const auto* i = std::get_if<std::int64_t>(&reply)) {
        return std::to_string(*i);
    }
    if (const auto* b = std::get_if<bool>(&reply)) {
        return *b ? "1" : "0";
    }
    if (const auto* d = std::get_if<double>(&reply)) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << *d;
        return out.str();
    }
    if (const auto* r = std::get_if<Taviron::SRawText>(&reply)) {
        return r->text;
    }
    return "\"" + std::get<Taviron::SQuotedText>(reply).text + "\"";
}

std::string Cell(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '|') {
            out += "\\|";
        } else if (c == '*' || c == '_') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out.empty() ? "" : out;
}

// The reset and preset forms that the kernel serves only with its extended forms switched on.
bool IsExtendedForm(int32_t id)
{
    return id == QvOrvane::Command4882_SystemPresetAll || id == QvOrvane::Command4882_SystemPresetBase ||
           id == QvOrvane::Command4882_SystemReset || id == QvOrvane::Command4882_SystemResetAll ||
           id == QvOrvane::Command4882_SystemResetBase;
}

struct Answers {
    std::string powerOn;
    std::string reset;
};

using Taviron::SFixLineField;
using Taviron::SFixLineGroup;
using Taviron::CommandTable::EBeyond;
using Taviron::CommandTable::SParameterFacts;

// A fault of the facts against the code; the page is not written.
struct Faults {
    std::vector<std::string> lines;
    void Add(std::string line) { lines.push_back(std::move(line)); }
};

// The probed ranges of the integer CONFigure settings: each row's bounds against its setter.
void ProbeRanges(Taviron::CGnssDatabase& db, const std::map<std::string, uint32_t>& idOfHeader, Faults& faults)
{
    using IntegerSet = Taviron::SConfigurationCommand::IntegerSet;
    for (const SParameterFacts& facts : Taviron::CommandTable::ParameterFacts()) {
        if (facts.beyond == EBeyond::None) {
            continue;
        }
        const auto id = idOfHeader.find(facts.header);
        const Taviron::SConfigurationCommand* row =
            id != idOfHeader.end() ? Taviron::FindConfigurationCommand(id->second) : nullptr;
        const IntegerSet* set = row != nullptr ? std::get_if<IntegerSet>(&row->set) : nullptr;
        if (set == nullptr) {
            faults.Add(std::string(facts.header) + ": a probed range names no integer CONFigure setting");
            continue;
        }
        const auto takes = [&](std::int64_t value) { return (*set)(db, static_cast<std::int32_t>(value)).accepted; };
        const std::string name = facts.header;
        if (!takes(facts.low) || !takes(facts.high)) {
            faults.Add(name + ": refuses a bound of " + std::to_string(facts.low) + " to " +
                       std::to_string(facts.high));
        }
        // Below 0 the sink refuses before the setter when the row says so.
        if ((row->rules & Taviron::kSetRefusesNegative) == 0 && takes(facts.low - 1)) {
            faults.Add(name + ": takes " + std::to_string(facts.low - 1));
        }
        if (facts.beyond == EBeyond::Refused && takes(facts.high + 1)) {
            faults.Add(name + ": takes " + std::to_string(facts.high + 1));
        }
        if (facts.beyond == EBeyond::Clamped) {
            const bool taken = takes(facts.high + 1);
            const Taviron::ConfigurationReply reply = row->query(db);
            const auto* value = std::get_if<std::int64_t>(&reply);
            if (!taken || value == nullptr || *value != facts.high) {
                faults.Add(name + ": does not clamp " + std::to_string(facts.high + 1) + " to " +
                           std::to_string(facts.high));
            }
        }
    }
    db.ResetConfig();
}

// The CONFigure queries' answers, asked of a database over the stand-in in a scratch folder,
// and the probes of the ranges, after which the database is reset.
std::map<uint32_t, Answers> ConfigurationAnswers(const std::map<std::string, uint32_t>& idOfHeader, Faults& faults)
{
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("velgor_command_table." + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
    ::setenv("TEMP", scratch.c_str(), 1);
    ::unsetenv("CORVEL_SCENARIO");
    ::unsetenv("CORVEL_TIME_SCALE");
    std::map<uint32_t, Answers> answers;
    {
        Taviron::CGnssDatabase db(std::make_shared<LoadPluginNr>());
        for (const Taviron::SConfigurationCommand& row : Taviron::ConfigurationCommands()) {
            answers[row.id].powerOn = ReplyText(row.query(db));
        }
        db.ResetConfig();
        for (const Taviron::SConfigurationCommand& row : Taviron::ConfigurationCommands()) {
            answers[row.id].reset = ReplyText(row.query(db));
        }
        ProbeRanges(db, idOfHeader, faults);
    }
    std::filesystem::current_path(before);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return answers;
}

std::string FormsText(const CMD_SET_RECORD* tree, const Header& h)
{
    std::string forms;
    if (h.setting) {
        forms += "set";
    }
    if (h.query) {
        forms += forms.empty() ? "query" : ", query";
    }
    if (!h.setting && !h.query) {
        forms = "event";
    }
    for (int32_t id : h.ids) {
        if (tree == QvOrvane::GetScpiKernel4882Tree() && IsExtendedForm(id)) {
            forms += " (extended form: -113 unless switched on)";
            break;
        }
    }
    return forms;
}

const SParameterFacts* FindFacts(const std::string& header)
{
    for (const SParameterFacts& facts : Taviron::CommandTable::ParameterFacts()) {
        if (header == facts.header) {
            return &facts;
        }
    }
    return nullptr;
}

void WriteTable(std::ostream& out, const CMD_SET_RECORD* tree, const std::vector<Header>& headers,
                const std::map<uint32_t, Answers>& answers, std::set<std::string>& usedFacts, Faults& faults)
{
    out << "| header | forms | parameters | unit | range | power-on | after \\*RST |\n";
    out << "|---|---|---|---|---|---|---|\n";
    for (const Header& h : headers) {
        const std::string parameters = h.dataType != 0 ? ParametersText(tree, h.dataType) : "";
        const SParameterFacts* facts = FindFacts(h.path);
        if (facts != nullptr) {
            usedFacts.insert(facts->header);
        } else if (h.dataType != 0) {
            faults.Add(h.path + ": takes parameters and has no row in CommandParameterFacts.cpp");
        }
        std::string powerOn = facts != nullptr ? facts->powerOn : "";
        std::string reset = facts != nullptr ? facts->reset : "";
        for (int32_t id : h.ids) {
            const auto found = answers.find(static_cast<uint32_t>(id));
            if (found != answers.end() && h.query && h.path.rfind("CONFigure", 0) == 0) {
                powerOn = found->second.powerOn;
                reset = found->second.reset;
            }
        }
        out << "| `" << h.path << "` | " << FormsText(tree, h) << " | " << Cell(parameters) << " | "
            << Cell(facts != nullptr ? facts->unit : "") << " | " << Cell(facts != nullptr ? facts->range : "") << " | "
            << Cell(powerOn) << " | " << Cell(reset) << " |\n";
    }
}

// The control commands of the raw socket's data connection, listed (diagnostic false) or not.
std::vector<const QvOrvane::SCommand1174*> ControlCommands(bool diagnostic)
{
    std::vector<const QvOrvane::SCommand1174*> rows;
    std::set<std::string> seen;
    for (const QvOrvane::SCommand1174& row : QvOrvane::GetCommandTable1174()) {
        if (row.m_bListed != 0 && (row.m_bDiagnostic != 0) == diagnostic && seen.insert(row.m_pszName).second) {
            rows.push_back(&row);
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto* a, const auto* b) { return std::string(a->m_pszName) < std::string(b->m_pszName); });
    return rows;
}

// What each control command does.
const char* ControlCommandText(uint32_t command)
{
    switch (command) {
    case QvOrvane::Command1174_DeviceClear:
    case QvOrvane::Command1174_Abort:
    case QvOrvane::Command1174_Break: return "device clear of this connection; answers &DCL";
    case QvOrvane::Command1174_Poll:
    case QvOrvane::Command1174_StatusByte: return "answers the status byte as &nnn";
    case QvOrvane::Command1174_GoToLocal: return "go to local";
    case QvOrvane::Command1174_GoToRemote: return "go to remote";
    case QvOrvane::Command1174_LocalLockout: return "local lockout";
    case QvOrvane::Command1174_Trigger: return "device trigger, as *TRG";
    case QvOrvane::Command1174_NotRemoteEnable:
    case QvOrvane::Command1174_ReleaseSignal: return "releases remote enable; -200 where the connection cannot";
    case QvOrvane::Command1174_GoToMenu:
    case QvOrvane::Command1174_DisableFlowControl:
    case QvOrvane::Command1174_HardwareFlowControl:
    case QvOrvane::Command1174_SoftwareFlowControl: return "not supported: -360";
    case QvOrvane::Command1174_LocalState: return "local without lockout";
    case QvOrvane::Command1174_RemoteState: return "remote without lockout";
    case QvOrvane::Command1174_LocalWithLockout: return "local with lockout";
    case QvOrvane::Command1174_RemoteWithLockout: return "remote with lockout";
    case QvOrvane::Command1174_Device: return "answers the instrument number";
    default: return "";
    }
}

void WriteControlTable(std::ostream& out, const std::vector<const QvOrvane::SCommand1174*>& rows)
{
    out << "| header | forms | action |\n|---|---|---|\n";
    for (const QvOrvane::SCommand1174* row : rows) {
        out << "| `" << row->m_pszName << "` | " << (row->m_bQueryForm != 0 ? "answers" : "no answer") << " | "
            << Cell(ControlCommandText(row->m_iCommand)) << " |\n";
    }
}

// The full fix line, group by group, from the layout its writers write it by.
void WriteFixLine(std::ostream& out)
{
    out << "\n## The fix line of `FETCh:GNSS:MEASurement:FIXes?`, field by field\n\n"
           "Every field ends with `,`; a group marked \"after ;;\" begins after `;;,`. A count is\n"
           "followed by that many of the next group. The names of the OTDOA, E-CID and RAT values\n"
           "are the signalling stand-in's, which Velgor loads; the server writes each value as the\n"
           "signalling library reports it. `FETCh:POSitioning:LBS:FIXes?` writes the same line\n"
           "without the error group and the RAT sections, with the position of its choice.\n";
    std::vector<SFixLineGroup> groups = Taviron::FixLineLayout();
    const std::vector<SFixLineGroup>& rat = Taviron::RatSectionLayout();
    groups.insert(groups.end(), rat.begin(), rat.end());
    for (const SFixLineGroup& group : groups) {
        out << "\n### " << group.name;
        if (!group.repeat.empty() || group.afterSeparator) {
            out << " (" << group.repeat << (group.afterSeparator ? (group.repeat.empty() ? "" : "; ") : "")
                << (group.afterSeparator ? "after ;;" : "") << ")";
        }
        out << "\n\n| # | field | unit or form |\n|---|---|---|\n";
        int index = 1;
        for (const SFixLineField& field : group.fields) {
            out << "| " << index++ << " | " << Cell(field.name) << " | " << Cell(field.unit) << " |\n";
        }
    }
}

// A header as the listings and the page name it, compared without case, marks and brackets'
// colons: "STATus:QUEStionable:BIT{1..*}[:EVENt]?/qonly/" and
// "STATus:QUEStionable:BIT<n>[:EVENt]" are one.
std::string Normalised(std::string header)
{
    for (const char* mark : {"/qonly/", "/nquery/"}) {
        const std::size_t at = header.find(mark);
        if (at != std::string::npos) {
            header.erase(at);
        }
    }
    if (!header.empty() && header.back() == '?') {
        header.pop_back();
    }
    if (!header.empty() && header.front() == ':') {
        header.erase(0, 1);
    }
    std::string out;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '{' || header[i] == '<') {
            const std::size_t end = header.find(header[i] == '{' ? '}' : '>', i);
            out += "<N>";
            i = end == std::string::npos ? header.size() : end;
            continue;
        }
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(header[i])));
    }
    return out;
}

// Every header the help listings (SYSTem:HELP:HEADers? and the diagnostic listing) hold is
// on the page.
void CheckListings(const std::set<std::string>& onPage, Faults& faults)
{
    std::vector<std::string> listed;
    for (const CMD_SET_RECORD* tree : {QvOrvane::GetScpiKernel4882Tree(), &Taviron::CommandSetTables[0]}) {
        QvOrvane::CScpiParserTable table;
        table.SetTree(tree);
        for (bool diagnostic : {false, true}) {
            QvOrvane::CScpiParserTable::Lines lines;
            table.ListCommands(diagnostic, false, lines);
            listed.insert(listed.end(), lines.begin(), lines.end());
        }
    }
    for (bool diagnostic : {false, true}) {
        for (const QvOrvane::SCommand1174* row : ControlCommands(diagnostic)) {
            listed.emplace_back(row->m_pszName);
        }
    }
    for (const std::string& line : listed) {
        if (onPage.count(Normalised(line)) == 0) {
            faults.Add(line + ": listed by the instrument, missing from the page");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const CMD_SET_RECORD* kernelTree = QvOrvane::GetScpiKernel4882Tree();
    std::vector<Header> kernel;
    std::vector<Header> kernelDiagnostic;
    for (bool diagnostic : {false, true}) {
        std::vector<Header>& out = diagnostic ? kernelDiagnostic : kernel;
        Walk(kernelTree, 0, "", out, 0, diagnostic);
        // The common commands' group is followed at once by the group of the subsystems.
        Walk(kernelTree, kernelTree[0].Hdr.Length, "", out, 0, diagnostic);
    }
    std::vector<Header> gnss;
    std::vector<Header> gnssDiagnostic;
    Walk(Taviron::CommandSetTables, 0, "", gnss, 0);
    Walk(Taviron::CommandSetTables, 0, "", gnssDiagnostic, 0, true);
    const auto control = ControlCommands(false);
    const auto controlDiagnostic = ControlCommands(true);

    Faults faults;
    std::map<std::string, uint32_t> idOfHeader;
    for (const Header& h : gnss) {
        if (!h.ids.empty()) {
            idOfHeader[h.path] = static_cast<uint32_t>(h.ids.front());
        }
    }
    const std::map<uint32_t, Answers> answers = ConfigurationAnswers(idOfHeader, faults);
    LppGlobalParams::DestroyInstance();

    std::size_t extendedCount = 0;
    for (const Header& h : kernel) {
        extendedCount += std::any_of(h.ids.begin(), h.ids.end(), IsExtendedForm) ? 1 : 0;
    }
    const std::size_t pageCount = kernel.size() + gnss.size() + control.size();
    const std::size_t diagnosticCount = kernelDiagnostic.size() + gnssDiagnostic.size() + controlDiagnostic.size();
    std::ostringstream page;
    std::set<std::string> usedFacts;
    page << "<!-- Written by velgor_command_table from the command trees and the facts table\n"
            "     server/tools/CommandParameterFacts.cpp: do not edit by hand.\n"
            "     Regenerate with: cmake --build <build> --target velgor_command_table_page -->\n"
            "# Command reference\n\n"
            "Every header the instrument serves, "
         << pageCount + diagnosticCount << " in all: the " << pageCount - extendedCount
         << " that `SYSTem:HELP:HEADers?` lists, the " << extendedCount
         << " extended reset and preset\n"
            "forms, which it leaves out, and the "
         << diagnosticCount
         << " diagnostic headers, which the help listings hide. Each\n"
            "comes as its command tree holds it: the long form in mnemonic case (the upper-case\n"
            "letters are the short form; a part in brackets may be left out), the forms it takes\n"
            "(set, query, or an event without parameters) and its parameters: their kind, the\n"
            "keywords they accept (\"choices\"), units, and whether they may be left out.\n"
            "The unit and the range of the values taken (and what a left-out parameter means)\n"
            "come from the facts table beside the generator, whose integer ranges of the CONFigure\n"
            "settings the generator checks against the settings themselves. A number in a\n"
            "\"number\" parameter may carry the tree's unit suffix; the GNSS commands refuse the\n"
            "keywords MINimum, MAXimum, UP, DOWN and DEFault with -224.\n\n"
            "The power-on and after-`*RST` columns give each CONFigure query's answer, as a\n"
            "database over the signalling stand-in answers them, and for the other settings the\n"
            "value the instrument starts with and whether `*RST` (or `SYSTem:PRESet`) keeps it.\n"
            "The meaning of each setting is in [the programming manual](scpi-programming.md).\n\n"
            "## Common commands and the SCPI subsystems of the framework ("
         << kernel.size() << " headers)\n\n";
    WriteTable(page, kernelTree, kernel, answers, usedFacts, faults);
    page << "\n## Location-test commands (" << gnss.size() << " headers)\n\n";
    WriteTable(page, Taviron::CommandSetTables, gnss, answers, usedFacts, faults);
    page << "\n## Control commands of the raw socket (" << control.size()
         << " headers)\n\n"
            "IEEE 1174 control commands, sent on the data connection (port 5045) as a message of\n"
            "their own. For the device clear of a connection stuck in a query use the control\n"
            "port 5145 instead (see the programming manual).\n\n";
    WriteControlTable(page, control);
    page << "\n## Diagnostic headers (" << kernelDiagnostic.size() + gnssDiagnostic.size() + controlDiagnostic.size()
         << " headers)\n\n"
            "The help listings leave these out: they inspect or reset the framework's own state\n"
            "(every lock at once, the high-resolution timer's start) and are no part of a test\n"
            "script.\n\n";
    std::vector<Header> diagnostic = kernelDiagnostic;
    diagnostic.insert(diagnostic.end(), gnssDiagnostic.begin(), gnssDiagnostic.end());
    WriteTable(page, kernelTree, diagnostic, answers, usedFacts, faults);
    page << "\n";
    WriteControlTable(page, controlDiagnostic);
    WriteFixLine(page);

    std::set<std::string> onPage;
    for (const auto* list : {&kernel, &gnss, &diagnostic}) {
        for (const Header& h : *list) {
            onPage.insert(Normalised(h.path));
        }
    }
    for (const auto* list : {&control, &controlDiagnostic}) {
        for (const QvOrvane::SCommand1174* row : *list) {
            onPage.insert(Normalised(row->m_pszName));
        }
    }
    CheckListings(onPage, faults);
    for (const SParameterFacts& facts : Taviron::CommandTable::ParameterFacts()) {
        const std::string header = facts.header;
        for (const auto& [registerName, lowest] :
             {std::pair{"STATus:OPERation:BIT<n>", QvOrvane::CScpiCommandTemplates::kLowestOperationBit},
              std::pair{"STATus:QUEStionable:BIT<n>", QvOrvane::CScpiCommandTemplates::kLowestQuestionableBit}}) {
            const std::string bits = "n " + std::to_string(lowest) + " to " +
                                     std::to_string(QvOrvane::CScpiCommandTemplates::kHighestStatusBit);
            if (header.rfind(registerName, 0) == 0 && std::string(facts.range).rfind(bits, 0) != 0) {
                faults.Add(header + ": the range does not begin \"" + bits + "\"");
            }
        }
        if (usedFacts.count(facts.header) == 0) {
            faults.Add(std::string(facts.header) + ": a facts row that names no header with parameters");
        }
    }
    if (!faults.lines.empty()) {
        for (const std::string& line : faults.lines) {
            std::cerr << "velgor_command_table: " << line << "\n";
        }
        return 1;
    }

    if (argc > 1) {
        std::ofstream file(argv[1], std::ios::binary);
        file << page.str();
        if (!file) {
            std::cerr << "velgor_command_table: cannot write " << argv[1] << "\n";
            return 1;
        }
    } else {
        std::cout << page.str();
    }
    return 0;
}
