// velgor_command_table: writes the command reference of the programming manual
// (docs/scpi-commands.md) from the command trees the program serves, the IEEE 488.2
// kernel's and the GNSS tree, and the table of the CONFigure commands. What the trees know
// (headers, forms, parameters, their types, choices and units, optional parts) comes from
// them; the power-on and *RST answers of each CONFigure query come from a database over the
// signalling stand-in, asked once before and once after a device reset.
//
// Usage: velgor_command_table [OUTPUT]   (standard output without OUTPUT)
// The CTest test velgor_command_table_current compares the committed page with its output.
#include <Taviron/GnssCommandTree.h>
#include <Taviron/GnssConfigurationCommands.h>
#include <Taviron/GnssDatabase.h>
#include <Taviron/LoadPlugin.h>

#include <Corvel/LppGlobalParams.h>

#include "QvCommandTreeRecord.h"
#include "ScpiKernel4882/QvScpiKernel4882Tree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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

void Walk(const CMD_SET_RECORD* tree, int32_t first, const std::string& prefix, std::vector<Header>& out,
          unsigned depth)
{
    if (depth > CmdTree::kMaxDepth) {
        return;
    }
    const int32_t length = tree[first].Hdr.Length;
    for (int32_t i = first; i < first + length; ++i) {
        const QvOrvane::SCmdHeaderRow& row = tree[i].Hdr;
        const std::string keyword = Keyword(row.Keyword);
        if (keyword == "undef" || keyword.empty() || (row.Follow & CmdTree::HDR_DIAG) != 0) {
            continue;  // padding, or a diagnostic header that the help listings hide too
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
        if (isCommand) {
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
            Walk(tree, row.SubStart, path, out, depth + 1);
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

// The CONFigure queries' answers, asked of a database over the stand-in in a scratch folder.
std::map<uint32_t, Answers> ConfigurationAnswers()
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
    }
    std::filesystem::current_path(before);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return answers;
}

void WriteTable(std::ostream& out, const CMD_SET_RECORD* tree, const std::vector<Header>& headers,
                const std::map<uint32_t, Answers>* answers)
{
    out << "| header | forms | parameters |" << (answers ? " power-on | after \\*RST |" : "") << "\n";
    out << "|---|---|---|" << (answers ? "---|---|" : "") << "\n";
    for (const Header& h : headers) {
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
        const std::string parameters = h.dataType != 0 ? ParametersText(tree, h.dataType) : "";
        out << "| `" << h.path << "` | " << forms << " | " << Cell(parameters) << " |";
        if (answers) {
            const Answers* a = nullptr;
            for (int32_t id : h.ids) {
                const auto found = answers->find(static_cast<uint32_t>(id));
                if (found != answers->end()) {
                    a = &found->second;
                }
            }
            const bool configuration = a != nullptr && h.query && h.path.rfind("CONFigure", 0) == 0;
            out << " " << (configuration ? Cell(a->powerOn) : "") << " | " << (configuration ? Cell(a->reset) : "")
                << " |";
        }
        out << "\n";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Header> kernel;
    const CMD_SET_RECORD* kernelTree = QvOrvane::GetScpiKernel4882Tree();
    Walk(kernelTree, 0, "", kernel, 0);
    // The common commands' group is followed at once by the group of the subsystems.
    Walk(kernelTree, kernelTree[0].Hdr.Length, "", kernel, 0);
    std::vector<Header> gnss;
    Walk(Taviron::CommandSetTables, 0, "", gnss, 0);
    const std::map<uint32_t, Answers> answers = ConfigurationAnswers();
    LppGlobalParams::DestroyInstance();

    std::ostringstream page;
    page << "<!-- Written by velgor_command_table from the command trees: do not edit by hand.\n"
            "     Regenerate with: cmake --build <build> --target velgor_command_table_page -->\n"
            "# Command reference\n\n"
            "Every header the instrument serves, "
         << kernel.size() + gnss.size()
         << " in all, as its command trees hold them (the diagnostic headers, which the help\n"
            "listings hide too, left out): the long form in mnemonic case (the upper-case letters\n"
            "are the short form; a part in brackets may be left out), the forms it takes (set,\n"
            "query, or an event without parameters) and its parameters: their kind, the keywords\n"
            "they accept (\"choices\"), units, and whether they may be left out.\n"
            "Units, ranges and the meaning of each setting are in\n"
            "[the programming manual](scpi-programming.md).\n\n"
            "For each CONFigure query the table gives its answer at power-on and after `*RST`\n"
            "(or `SYSTem:PRESet`), as a database over the signalling stand-in answers them.\n\n"
            "## Common commands and the SCPI subsystems of the framework ("
         << kernel.size() << " headers)\n\n";
    WriteTable(page, kernelTree, kernel, nullptr);
    page << "\n## Location-test commands (" << gnss.size() << " headers)\n\n";
    WriteTable(page, Taviron::CommandSetTables, gnss, &answers);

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
