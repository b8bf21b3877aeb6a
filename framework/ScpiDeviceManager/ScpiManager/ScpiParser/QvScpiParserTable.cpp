#include "QvScpiParserTable.h"

#include <algorithm>
#include <cstring>

#include "QvCommandTree.h"
#include "QvNumericSuffixExpression.h"

namespace QvOrvane {

namespace {

using namespace CmdTree;

std::string FieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

bool HasAll(uint32_t value, uint32_t mask)
{
    return (value & mask) == mask;
}

bool Contains(const std::vector<std::string>& list, const char* text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

void RemoveAll(std::vector<std::string>& list, std::initializer_list<const char*> texts)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& s) {
                                  return std::find_if(texts.begin(), texts.end(),
                                                      [&](const char* t) { return s == t; }) != texts.end();
                              }),
               list.end());
}

// Rows k .. k + m - 1 of the list that starts at k, m its table length.
template <class Visit>
void ForEachListRow(const CMD_SET_RECORD* pTree, int32_t first, Visit visit)
{
    if (pTree == nullptr || first <= 0) {
        return;
    }
    const int32_t length = pTree[first].List.TableLength;
    for (int32_t i = 0; i < length; ++i) {
        visit(pTree[first + i].List);
    }
}

// The numeric placeholder of a decimal parameter, and the boolean one.
void AddNumericPlaceholders(uint32_t& type, std::vector<std::string>& keywords, bool hasUnits,
                            std::vector<std::string>& placeholders)
{
    const bool canBeBoolean = (type & ARG_OFF) != 0 || (Contains(keywords, "ON") && Contains(keywords, "OFF"));
    const bool hasNumericExtras = (type & (ARG_MINMAX | ARG_DEFAULT | ARG_UPDOWN)) != 0 ||
                                  Contains(keywords, "MINimum") || Contains(keywords, "MAXimum") ||
                                  Contains(keywords, "DEFault") || Contains(keywords, "UP") ||
                                  Contains(keywords, "DOWN");
    if (!canBeBoolean || hasUnits || hasNumericExtras) {
        type &= ~(ARG_MINMAX | ARG_DEFAULT | ARG_UPDOWN);
        RemoveAll(keywords, {"MINimum", "MAXimum", "DEFault", "UP", "DOWN"});
        placeholders.emplace_back("<numeric_value>");
    }
    if (canBeBoolean) {
        type &= ~ARG_OFF;
        RemoveAll(keywords, {"ON", "OFF"});
        placeholders.emplace_back("<boolean>");
    }
}

// Single-bit placeholders, in the order they are tested.
struct SBitPlaceholder {
    uint32_t bit;
    const char* first;
    const char* second;
};

constexpr SBitPlaceholder kBitPlaceholders[] = {
    {ARG_HEX, "<hex>", nullptr},
    {ARG_BIN, "<bin>", nullptr},
    {ARG_OCT, "<oct>", nullptr},
    {ARG_MINMAX, "MINimum", "MAXimum"},
    {ARG_DEFAULT, "DEFault", nullptr},
    {ARG_UPDOWN, "UP", "DOWN"},
    {ARG_OFF, "ON", "OFF"},
    {ARG_KEEP, "KEEP", nullptr},
    {ARG_STRG, "<string>", nullptr},
    {ARG_EXPR, "<expression>", nullptr},
};

// Takes the first placeholder case that applies to type; false when none does.
bool TakePlaceholder(uint32_t& type, std::vector<std::string>& keywords, bool hasUnits,
                     std::vector<std::string>& placeholders)
{
    if (HasAll(type, ARG_SFLOAT)) {
        type &= ~ARG_SFLOAT;
        AddNumericPlaceholders(type, keywords, hasUnits, placeholders);
        return true;
    }
    if (HasAll(type, ARG_SINT)) {
        type &= ~ARG_SINT;
        placeholders.emplace_back("<integer>");
        return true;
    }
    if (HasAll(type, ARG_PFLOAT_S | ARG_NFLOAT_S)) {
        type &= ~(ARG_PFLOAT_S | ARG_NFLOAT_S);
        placeholders.emplace_back("<float>");
        return true;
    }
    for (const SBitPlaceholder& p : kBitPlaceholders) {
        if ((type & p.bit) != 0) {
            type &= ~p.bit;
            placeholders.emplace_back(p.first);
            if (p.second != nullptr) {
                placeholders.emplace_back(p.second);
            }
            return true;
        }
    }
    if ((type & ARG_BLOCK) != 0) {
        type &= ~ARG_BLOCK;
        placeholders.emplace_back("<block_data>");
        return true;
    }
    if ((type & ARG_STRGUD) != 0) {
        type &= ~ARG_STRGUD;
        placeholders.emplace_back("<char_data>");
        return true;
    }
    return false;
}

}  // namespace

bool CScpiParserTable::HasCommonGroup() const noexcept
{
    return m_pTree != nullptr && (m_pTree[0].Hdr.Follow & CCMD) != 0;
}

int64_t CScpiParserTable::RootGroupStart() const noexcept
{
    // The rule reads record 0 and, with a common group of n rows, record n.
    const int32_t n = m_pTree[0].Hdr.Length;
    const uint64_t reachable = n > 0 ? static_cast<uint64_t>(n) + 1 : 1;
    return CCommandTree(m_pTree, reachable * kRecordSize).GetRootIndex();
}

uint32_t CScpiParserTable::GetParameterListLength(uint32_t first) const noexcept
{
    if (m_pTree == nullptr) {
        return 0;
    }
    uint64_t rows = 1;
    uint64_t current = first;
    for (;;) {
        const int64_t next = m_pTree[current].Par.NextPar;
        if (next < 0 || static_cast<uint64_t>(next) < first + rows) {
            break;
        }
        rows = static_cast<uint64_t>(next) - first + 1;
        current = static_cast<uint64_t>(next);
    }
    return static_cast<uint32_t>(rows);
}

const char* CScpiParserTable::GetHeaderMark(const CMD_SET_RECORD& row) noexcept
{
    const uint32_t follow = row.Hdr.Follow;
    if (HasAll(follow, QMARK | HDR_SET)) {
        return "";
    }
    return (follow & QMARK) != 0 ? "?/qonly/" : "/nquery/";
}

const char* CScpiParserTable::GetQueryMark(const CMD_SET_RECORD& row) noexcept
{
    const uint32_t follow = row.Hdr.Follow;
    if (HasAll(follow, QMARK | HDR_SET)) {
        return "[?]";
    }
    return (follow & QMARK) != 0 ? "?" : "";
}

bool CScpiParserTable::IsDiagnostic(const CMD_SET_RECORD& row) noexcept
{
    return (row.Hdr.Follow & HDR_DIAG) != 0;
}

void CScpiParserTable::GetKeywordList(std::vector<std::string>& out, const CMD_SET_RECORD* pTree,
                                      const CMD_SET_RECORD& parameter)
{
    out.clear();
    ForEachListRow(pTree, parameter.Par.Keywords,
                   [&](const SCmdListRow& row) { out.push_back(FieldText(row.Text, kKeywordField)); });
}

void CScpiParserTable::GetUnitList(std::vector<String>& out, const CMD_SET_RECORD* pTree,
                                   const CMD_SET_RECORD& parameter)
{
    out.clear();
    ForEachListRow(pTree, parameter.Par.SuffixList,
                   [&](const SCmdListRow& row) { out.emplace_back(FieldText(row.Text, kKeywordField)); });
}

void CScpiParserTable::GetParameterText(std::string& out, const CMD_SET_RECORD* pTree, const CMD_SET_RECORD& parameter)
{
    std::vector<std::string> keywords;
    std::vector<String> units;
    GetKeywordList(keywords, pTree, parameter);
    GetUnitList(units, pTree, parameter);
    uint32_t type = parameter.Par.Type & ~MNEM;
    std::vector<std::string> placeholders;
    while (type != 0 && TakePlaceholder(type, keywords, !units.empty(), placeholders)) {
    }
    placeholders.insert(placeholders.end(), keywords.begin(), keywords.end());
    if (!units.empty() && !placeholders.empty()) {
        std::string unitText = "[";
        bool first = true;
        for (const String& unit : units) {
            if (unit.IsEmpty()) {
                continue;
            }
            if (!first) {
                unitText += '|';
            }
            unitText.append(unit.c_str(), unit.ByteLength());
            first = false;
        }
        placeholders.front() += unitText + "]";
    }
    // std::string compares bytes as unsigned char: a prefix sorts first.
    std::stable_sort(placeholders.begin(), placeholders.end());
    placeholders.erase(std::unique(placeholders.begin(), placeholders.end()), placeholders.end());
    out.clear();
    for (const std::string& p : placeholders) {
        if (p.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += '|';
        }
        out += p;
    }
}

void CScpiParserTable::GetParameterSyntax(std::string& out, const CMD_SET_RECORD* pTree, const CMD_SET_RECORD& row)
{
    out.clear();
    int64_t current = row.Hdr.DataType;
    if (pTree == nullptr || current < 1) {
        return;
    }
    for (;;) {
        std::string text;
        GetParameterText(text, pTree, pTree[current]);
        if (!text.empty()) {
            if (!out.empty()) {
                out += ',';
            }
            out += text;
        }
        const int64_t next = pTree[current].Par.NextPar;
        if (next <= current) {
            break;
        }
        current = next;
    }
}

bool CScpiParserTable::ListCommands(bool diagnostic, bool syntax, Lines& lines) const
{
    lines.clear();
    if (m_pTree == nullptr) {
        return true;
    }
    const int64_t root = RootGroupStart();
    if (root != 0) {
        WalkGroup(0, "*", diagnostic, syntax, lines);
    }
    WalkGroup(static_cast<uint32_t>(root), "", diagnostic, syntax, lines);
    return true;
}

void CScpiParserTable::WalkGroup(uint32_t group, const std::string& prefix, bool diagnostic, bool syntax,
                                 Lines& lines) const
{
    const int32_t n = m_pTree[group].Hdr.Length;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t i = group + static_cast<uint32_t>(k);
        const CMD_SET_RECORD& row = m_pTree[i];
        const uint32_t follow = row.Hdr.Follow;
        const std::string keyword = FieldText(row.Hdr.Keyword, kKeywordField);
        const bool optional = !keyword.empty() && keyword.front() == '[';

        std::string path = prefix;
        if ((follow & CCMD) != 0) {
            path += keyword;
        } else if (optional) {
            path += "[:";
            path += keyword.substr(1, keyword.size() >= 2 ? keyword.size() - 2 : 0);
        } else {
            path += ':';
            path += keyword;
        }
        String span;
        if ((follow & NSUFF_EXT) != 0) {
            const CMD_SET_RECORD& slot = m_pTree[i + static_cast<uint32_t>(n)];
            const std::string expression = FieldText(slot.Nse.Expression, kExpressionField);
            CNumericSuffixExpression::AppendSuffixSpan(span, expression.c_str(), 0);
        } else if ((follow & NSUFF) != 0) {
            CNumericSuffixExpression::AppendSuffixSpan(span, "*", 1);
        }
        path.append(span.c_str(), span.ByteLength());
        if (optional) {
            path += ']';
        }

        if (row.Hdr.SubStart != 0) {
            WalkGroup(static_cast<uint32_t>(row.Hdr.SubStart), path, diagnostic, syntax, lines);
        }
        const bool hasCommand = row.Hdr.NoDataMode != -1 || row.Hdr.DataMode != -1;
        if (!hasCommand || IsDiagnostic(row) != diagnostic) {
            continue;
        }
        if (!syntax) {
            lines.push_back(path + GetHeaderMark(row));
            continue;
        }
        std::string line = path + GetQueryMark(row);
        std::string parameters;
        GetParameterSyntax(parameters, m_pTree, row);
        if (!parameters.empty()) {
            line += ' ';
            line += parameters;
        }
        lines.push_back(std::move(line));
    }
}

}  // namespace QvOrvane
