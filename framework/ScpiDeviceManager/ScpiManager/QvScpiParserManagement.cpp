#include "QvScpiParserManagement.h"

#include <algorithm>

#include "QvParserList.h"
#include "QvScpiCmdSet.h"
#include "QvScpiInputThreadServices.h"
#include "QvScpiParserInterfaces.h"
#include "QvSystemError.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvQVScpiParser.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvQVScpiParserHp.h"

namespace QvOrvane {

namespace {

using Text = IQVScpiParserManagement::Text;

// One table parser: its sets and its listing.
struct STableSource {
    CScpiParser& parser;
    IQVScpiCommands& commands;
};

// Byte comparison of two lines as signed 8-bit values, '[' and ']' skipped.
bool LineBefore(const Text& left, const Text& right)
{
    const char* a = left.c_str();
    const char* b = right.c_str();
    const char* aEnd = a + left.ByteLength();
    const char* bEnd = b + right.ByteLength();
    while (true) {
        while (a != aEnd && (*a == '[' || *a == ']')) {
            ++a;
        }
        while (b != bEnd && (*b == '[' || *b == ']')) {
            ++b;
        }
        if (a == aEnd || b == bEnd) {
            return a == aEnd && b != bEnd;
        }
        const auto ca = static_cast<signed char>(*a);
        const auto cb = static_cast<signed char>(*b);
        if (ca != cb) {
            return ca < cb;
        }
        ++a;
        ++b;
    }
}

// True when the exclusion text holds the line as a whole line.
bool Excluded(const std::string& line, const Text& exclusion)
{
    const std::string wanted = line + "\n";
    const std::string_view text(exclusion.c_str(), exclusion.ByteLength());
    for (size_t pos = text.find(wanted); pos != std::string_view::npos; pos = text.find(wanted, pos + 1)) {
        if (pos == 0 || text[pos - 1] == '\n') {
            return true;
        }
    }
    return false;
}

bool EqualNoCase(const std::string& left, const std::string& right)
{
    const Text own(left);
    const Text other(right);
    return own.CompareNoCase(other.c_str(), other.CharLength(), other.ByteLength()) == 0;
}

void AppendIfAny(std::vector<Text>& list, const Text& text)
{
    if (!text.IsEmpty()) {
        list.push_back(text);
    }
}

}  // namespace

// ---- entry points of the device manager -------------------------------------------

void CScpiParserManagement::Connect(IParserRegistry& parsers, IParserChainControl& chain, IQVScpiOutputBuffer& output)
{
    m_pParsers = &parsers;
    m_pChain = &chain;
    m_pOutput = &output;
}

bool CScpiParserManagement::RegisterExternalParser(const char* pName, uint32_t parserType, IQVScpiParser* pParser)
{
    if (pParser == nullptr) {
        QV_SYSTEM_ERROR("pIScpiParser != NULL", nullptr, "Null pointer detected (pIScpiParser)", -3);
    }
    if (m_pParsers->FindParser(pName)) {
        return false;
    }
    return m_pParsers->AddParser(pName, parserType, pParser);
}

bool CScpiParserManagement::UnregisterExternalParser(const char* pName)
{
    if (pName == nullptr) {
        QV_SYSTEM_ERROR("csParserName != NULL", nullptr, "Null pointer detected (csParserName)", -3);
    }
    return m_pParsers->RemoveParser(pName);
}

// ---- measurement parsers --------------------------------------------------------

bool CScpiParserManagement::ActivateMeasParser(const char* pName)
{
    const char* name = pName != nullptr ? pName : "";
    // The table parsers' switchable command sets come first.
    if (m_pChain->SetCmdSetActive(name, true)) {
        return true;
    }
    const CParserPtr entry = m_pParsers->FindParser(name);
    if (!entry || entry->GetType() != ParserType_Measurement) {
        return false;
    }
    m_pChain->InsertParser(entry);
    return true;
}

bool CScpiParserManagement::SelectMeasParser(const char* pName)
{
    m_pChain->DeactivateAllMeasParsers();
    if (pName == nullptr || *pName == '\0') {
        return true;
    }
    return static_cast<IQVScpiParserManagement*>(this)->ActivateMeasParser(pName);
}

bool CScpiParserManagement::DeactivateMeasParser(const char* pName)
{
    const char* name = pName != nullptr ? pName : "";
    if (m_pChain->SetCmdSetActive(name, false)) {
        return true;
    }
    const CParserPtr entry = m_pParsers->FindParser(name);
    if (!entry || entry->GetType() != ParserType_Measurement) {
        return false;
    }
    m_pChain->RemoveParser(entry);
    return true;
}

void CScpiParserManagement::GetMeasParserNames(uint64_t* pCount, std::vector<std::string>& names)
{
    names.clear();
    CScpiParser* parsers[] = {&m_pChain->GetStandardParser(), &m_pChain->GetHpParser()};
    for (CScpiParser* pParser : parsers) {
        for (const std::string& setName : pParser->GetCmdSetNames()) {
            const SCmdSet* pSet = pParser->GetCmdSet(setName.c_str());
            // A set that both table parsers hold is one name.
            if (pSet != nullptr && pSet->m_uSetType == CmdSetType_Switchable &&
                std::find(names.begin(), names.end(), setName) == names.end()) {
                names.push_back(setName);
            }
        }
    }
    const std::vector<CParserPtr> chain = m_pChain->GetMeasParsers();
    for (const CParserPtr& entry : chain) {
        names.push_back(entry->GetName());
    }
    if (pCount != nullptr) {
        *pCount = static_cast<uint32_t>(chain.size());
    }
}

void CScpiParserManagement::GetMeasParserName(std::string& name)
{
    uint64_t count = 0;
    std::vector<std::string> names;
    static_cast<IQVScpiParserManagement*>(this)->GetMeasParserNames(&count, names);
    name = names.empty() ? std::string() : names.front();
}

// ---- parsers and sets -----------------------------------------------------------

void CScpiParserManagement::GetExternalParsers(std::vector<IQVScpiParser*>& parsers)
{
    parsers.clear();
    for (const CParserPtr& entry : m_pParsers->GetParsers()) {
        parsers.push_back(entry->GetParser());
    }
}

void CScpiParserManagement::GetCmdSetNames(std::set<std::string>& names)
{
    for (const std::string& name : m_pChain->GetStandardParser().GetCmdSetNames()) {
        names.insert(name);
    }
    for (const std::string& name : m_pChain->GetHpParser().GetCmdSetNames()) {
        names.insert(name);
    }
    for (const CParserPtr& entry : m_pParsers->GetParsers()) {
        names.insert(entry->GetName());
    }
}

uint64_t CScpiParserManagement::GetExternalParserCount()
{
    return m_pParsers->GetParserCount();
}

void CScpiParserManagement::SetCmdSetDisabled(const char* pName, bool bDisabled)
{
    m_pChain->SetStandardCmdSetActive(pName != nullptr ? pName : "", !bDisabled);
}

bool CScpiParserManagement::IsCmdSetDisabled(const char* pName)
{
    return !m_pChain->IsStandardCmdSetActive(pName != nullptr ? pName : "");
}

bool CScpiParserManagement::ExportParserTableSource(const char* pSetName, Text* pSource, Text* pHeader)
{
    const char* name = pSetName != nullptr ? pSetName : "";
    return m_pChain->GetStandardParser().ExportParserTableSource(name, pSource, pHeader) ||
           m_pChain->GetHpParser().ExportParserTableSource(name, pSource, pHeader);
}

// ---- the parser-table block -------------------------------------------------------

void CScpiParserManagement::WriteParserTableBlock(const char* pName)
{
    const std::string name = pName != nullptr ? pName : "";
    IQVScpiOutputBuffer* pOutput = m_pOutput;
    const std::vector<CParserPtr> externals = m_pParsers->GetParsers();
    STableSource tables[] = {{m_pChain->GetStandardParser(), m_pChain->GetStandardParser()},
                             {m_pChain->GetHpParser(), m_pChain->GetHpParser()}};
    uint64_t written = 0;

    if (name == "*") {
        std::set<std::string> names;
        for (const STableSource& table : tables) {
            for (const std::string& setName : table.parser.GetCmdSetNames()) {
                names.insert(setName);
            }
        }
        for (const CParserPtr& entry : externals) {
            if (entry->GetCommands() != nullptr) {
                names.insert(entry->GetName());
            }
        }
        for (const std::string& setName : names) {
            const std::string unit = "k " + setName;
            pOutput->WriteUnit(unit.size(), unit.data(), &written);
        }
        return;
    }

    bool done = false;
    if (name.empty()) {
        // Active measurement parsers and switchable sets first, then the
        // permanent parsers and the always-active sets.
        const auto askExternals = [&](uint32_t type) {
            for (const CParserPtr& entry : externals) {
                if (!done && entry->GetType() == type) {
                    IQVScpiCommands* pCommands = entry->GetCommands();
                    done = pCommands != nullptr && pCommands->GetParserTableBlock("", pOutput);
                }
            }
        };
        const auto askSets = [&](uint32_t setType) {
            for (const STableSource& table : tables) {
                for (const std::string& setName : table.parser.GetCmdSetNames()) {
                    const SCmdSet* pSet = table.parser.GetCmdSet(setName.c_str());
                    if (!done && pSet != nullptr && pSet->m_uSetType == setType) {
                        done = table.commands.GetParserTableBlock(setName.c_str(), pOutput);
                    }
                }
            }
        };
        askExternals(ParserType_Measurement);
        askSets(CmdSetType_Switchable);
        askExternals(ParserType_Permanent);
        askSets(CmdSetType_AlwaysActive);
    } else {
        for (const STableSource& table : tables) {
            if (!done) {
                done = table.commands.GetParserTableBlock(name.c_str(), pOutput);
            }
        }
        if (!done) {
            const auto found = std::find_if(externals.begin(), externals.end(), [&](const CParserPtr& entry) {
                return EqualNoCase(entry->GetName(), name);
            });
            if (found != externals.end()) {
                IQVScpiCommands* pCommands = (*found)->GetCommands();
                done = pCommands != nullptr && pCommands->GetParserTableBlock(name.c_str(), pOutput);
            }
        }
    }
    if (!done) {
        pOutput->WriteUnit(11, "***ERROR***", &written);
    }
}

// ---- listings ---------------------------------------------------------------------

Text CScpiParserManagement::MergeListings(const std::vector<Text>& texts, const std::vector<Text>& exclusions)
{
    std::vector<Text> lines;
    for (const Text& text : texts) {
        const std::string_view all(text.c_str(), text.ByteLength());
        size_t start = 0;
        for (size_t end = all.find('\n'); end != std::string_view::npos; end = all.find('\n', start)) {
            const std::string line(all.substr(start, end - start));
            start = end + 1;
            if (line.empty()) {
                continue;
            }
            const bool excluded = std::any_of(exclusions.begin(), exclusions.end(),
                                              [&](const Text& exclusion) { return Excluded(line, exclusion); });
            if (!excluded) {
                lines.emplace_back(line);
            }
        }
    }
    std::stable_sort(lines.begin(), lines.end(), LineBefore);
    Text merged;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Two sources that offer the same line list it once.
        if (i > 0 && lines[i] == lines[i - 1]) {
            continue;
        }
        merged.Append(lines[i].c_str());
        merged.Append('\n');
    }
    return merged;
}

std::string CScpiParserManagement::NormalizeHeader(const char* pHeader)
{
    Text trimmed(pHeader != nullptr ? pHeader : "");
    trimmed.Trim();
    std::string header(trimmed.c_str(), trimmed.ByteLength());
    const size_t first = header.find_first_not_of(':');
    header.erase(0, first == std::string::npos ? header.size() : first);
    const size_t last = header.find_last_not_of('?');
    header.erase(last == std::string::npos ? 0 : last + 1);
    return header;
}

bool CScpiParserManagement::MergedListing(EListing kind, const char* pName, Text& text)
{
    const std::string name = pName != nullptr ? pName : "";
    const bool syntax = kind == EListing::Syntax || kind == EListing::DiagSyntax;
    std::vector<Text> texts;
    std::vector<Text> exclusions;
    const auto ask = [&](IQVScpiCommands& commands, const char* pSet) {
        Text listing;
        Text exclusion;
        bool ok = false;
        switch (kind) {
        case EListing::Headers: ok = commands.GetCommandHeaders(pSet, listing, exclusion); break;
        case EListing::Syntax: ok = commands.GetCommandSyntax(pSet, listing, exclusion); break;
        case EListing::DiagHeaders: ok = commands.GetDiagCommandHeaders(pSet, listing); break;
        case EListing::DiagSyntax: ok = commands.GetDiagCommandSyntax(pSet, listing); break;
        }
        if (ok) {
            AppendIfAny(texts, listing);
            AppendIfAny(exclusions, exclusion);
        }
        return ok;
    };

    STableSource tables[] = {{m_pChain->GetStandardParser(), m_pChain->GetStandardParser()},
                             {m_pChain->GetHpParser(), m_pChain->GetHpParser()}};
    std::set<std::string> answered;
    for (const STableSource& table : tables) {
        const std::vector<std::string> sets =
            name.empty() ? table.parser.GetCmdSetNames() : std::vector<std::string>{name};
        for (const std::string& setName : sets) {
            // A syntax listing takes a set that both table parsers hold once.
            if (syntax && answered.count(setName) != 0) {
                continue;
            }
            if (ask(table.commands, setName.c_str())) {
                answered.insert(setName);
            }
        }
    }
    for (const CParserPtr& entry : m_pParsers->GetParsers()) {
        if (!name.empty() && entry->GetName() != name) {
            continue;
        }
        if (IQVScpiCommands* pCommands = entry->GetCommands()) {
            ask(*pCommands, name.c_str());
        }
    }
    text = MergeListings(texts, exclusions);
    return true;
}

bool CScpiParserManagement::HeaderSyntax(bool bDiagnostic, const char* pName, const std::string& header, Text& text)
{
    const std::string name = pName != nullptr ? pName : "";
    Text collected;
    const auto ask = [&](IQVScpiCommands& commands) {
        bool found = false;
        bool query = false;
        bool setting = false;
        bool diagnostic = false;
        Text headerText;
        Text syntaxText;
        const bool ok = commands.ListHeaders(header.size(), header.c_str(), &found, &query, &setting, &diagnostic,
                                             headerText, syntaxText);
        // The walk goes on: the last source that knows the header wins.
        if (ok && found && diagnostic == bDiagnostic) {
            collected = syntaxText;
        }
    };
    ask(m_pChain->GetStandardParser());
    ask(m_pChain->GetHpParser());
    for (const CParserPtr& entry : m_pParsers->GetParsers()) {
        if (!name.empty() && entry->GetName() != name) {
            continue;
        }
        if (IQVScpiCommands* pCommands = entry->GetCommands()) {
            ask(*pCommands);
        }
    }
    text = collected;
    return true;
}

bool CScpiParserManagement::GetCommandHeaders(const char* pName, Text& text)
{
    return MergedListing(EListing::Headers, pName, text);
}

bool CScpiParserManagement::GetCommandSyntax(const char* pName, const char* pHeader, Text& text)
{
    const std::string header = NormalizeHeader(pHeader);
    if (header.empty()) {
        return MergedListing(EListing::Syntax, pName, text);
    }
    return HeaderSyntax(false, pName, header, text);
}

bool CScpiParserManagement::GetDiagCommandHeaders(const char* pName, Text& text)
{
    return MergedListing(EListing::DiagHeaders, pName, text);
}

bool CScpiParserManagement::GetDiagCommandSyntax(const char* pName, const char* pHeader, Text& text)
{
    const std::string header = NormalizeHeader(pHeader);
    if (header.empty()) {
        return MergedListing(EListing::DiagSyntax, pName, text);
    }
    return HeaderSyntax(true, pName, header, text);
}

}  // namespace QvOrvane
