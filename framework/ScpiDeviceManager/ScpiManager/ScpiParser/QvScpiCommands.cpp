/*
 * Answers questions about the commands the parser knows: which sets and sinks exist, which command
 * a typed header names, and how that command is written out as header and syntax text. Lookups are
 * forwarded to the parser and its flat table. ListHeaders ties the rest together: it finds the
 * command, reads its flags from the set's tree records, builds both texts, and then lets the set's
 * execution sink answer instead if the sink offers a listing of its own.
 */
#include "QvScpiCommands.h"

#include <algorithm>
#include <cstring>

#include "QvMnemonicForms.h"
#include "QvNumericSuffixExpression.h"
#include "QvScpiParser.h"
#include "QvScpiParserTable.h"

namespace QvOrvane {

namespace {

// A caller may pass null for a flag it does not want.
void Put(bool* pOut, bool value)
{
    if (pOut != nullptr) {
        *pOut = value;
    }
}

// The header and syntax texts of a command, from its path below the pseudo-root.
void DescribeCommand(const FlatTable::CCommand& command, CScpiCommands::Text& header, CScpiCommands::Text& syntax)
{
    const CMD_SET_RECORD* pTree = command.GetSet()->GetTree().records;
    header.Clear();
    syntax.Clear();
    if ((command.GetFollow() & CmdTree::CCMD) != 0) {
        header.Append('*').Append(command.GetMnemonic().GetName().c_str());
        syntax = header;
    } else {
        // The path is walked from its back, so its last entry becomes the leftmost keyword.
        const std::vector<const FlatTable::CCommand*>& path = command.GetPath();
        bool first = true;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const FlatTable::CCommand& node = **it;
            const bool optional = node.GetMnemonic().IsOptional();
            CScpiCommands::Text name;
            if (optional) {
                name.Append('[');
            }
            // The colon goes inside the bracket of an optional keyword, so that leaving the
            // keyword out also leaves out its separator: A, optional B, then C gives "A[:B]:C".
            if (!first) {
                name.Append(':');
            }
            name.Append(node.GetMnemonic().GetName().c_str());
            header.Append(name.c_str());
            syntax.Append(name.c_str());
            const uint32_t follow = node.GetFollow();
            // A negative suffix record is no index into the tree; such a node falls through to the
            // plain suffix test below.
            if ((follow & CmdTree::NSUFF_EXT) != 0 && node.GetSuffixRecord() >= 0) {
                const char* pExpression = pTree[node.GetSuffixRecord()].Nse.Expression;
                // The length is bounded by the field's size, so an expression that fills the field
                // without a terminating zero is not read past its end.
                const std::string expression(pExpression, strnlen(pExpression, CmdTree::kExpressionField));
                CNumericSuffixExpression::AppendSuffixSpan(syntax, expression.c_str(), 0);
            } else if ((follow & CmdTree::NSUFF) != 0) {
                CNumericSuffixExpression::AppendSuffixSpan(syntax, "*", 1);
            }
            if (optional) {
                header.Append(']');
                syntax.Append(']');
            }
            first = false;
        }
    }
    // From here on only the syntax text grows, for common and tree commands alike; the header
    // stays without query mark and parameters.
    const CMD_SET_RECORD& row = pTree[command.GetRecord()];
    syntax.Append(CScpiParserTable::GetQueryMark(row));
    std::string parameters;
    CScpiParserTable::GetParameterSyntax(parameters, pTree, row);
    if (!parameters.empty()) {
        syntax.Append(' ').Append(parameters);
    }
}

}  // namespace

// Without a parser the lookups of this class return null or an empty list.
const FlatTable::SParserTree* CScpiCommands::GetParserTree(const char* pSetName)
{
    return m_pParser != nullptr ? m_pParser->GetParserTree(pSetName) : nullptr;
}

IQVScpiExecutionSink* CScpiCommands::GetExecutionSink(const char* pSetName)
{
    return m_pParser != nullptr ? m_pParser->GetExecutionSink(pSetName) : nullptr;
}

const SCmdSet* CScpiCommands::GetCmdSet(const String& setName)
{
    return m_pParser != nullptr ? m_pParser->GetFlatTable().GetCmdSet(setName) : nullptr;
}

std::vector<std::string> CScpiCommands::GetCmdSetNames()
{
    return m_pParser != nullptr ? m_pParser->GetCmdSetNames() : std::vector<std::string>{};
}

const FlatTable::CCommand* CScpiCommands::FindCommand(const String& typed) const
{
    if (m_pParser == nullptr) {
        return nullptr;
    }
    String upper = typed;
    if (upper.StartsWith('*') || upper.StartsWith(':')) {
        upper.Erase(0, 1);
    }
    upper.MakeUpper();
    const String shortHeader = MakeShortHeader(upper);
    const CFlatCommandTable& table = m_pParser->GetFlatTable();
    std::vector<FlatTable::SCandidate> candidates;
    table.FindCandidates(table.GetCommonMaps(), shortHeader, candidates, false, false);
    // Root commands are searched only when the common maps gave no candidate at all.
    if (candidates.empty()) {
        table.FindCandidates(table.GetRootMaps(), shortHeader, candidates, false, true);
    }
    // The search used the shortened header. If shortening changed the typed text, the full
    // spelling must also be in the candidate's spelling map; otherwise the first candidate with a
    // command is taken.
    const bool typedLong = !(upper == shortHeader);
    for (const FlatTable::SCandidate& candidate : candidates) {
        if (candidate.command == nullptr) {
            continue;
        }
        if (typedLong && candidate.command->GetSpellingMap().Lookup(upper) == nullptr) {
            continue;
        }
        return candidate.command;
    }
    return nullptr;
}

bool CScpiCommands::ListHeaders(uint64_t byteCount, const char* pHeader, bool* pFound, bool* pQuery, bool* pSetting,
                                bool* pDiagnostic, Text& header, Text& syntax)
{
    // Tree keywords are ASCII: a header with any other byte names nothing,
    // and such client bytes never reach the string conversions.
    const std::size_t length = pHeader != nullptr ? strnlen(pHeader, byteCount) : 0;
    // The cast matters where char is signed: byte 0xE4 would be -28 there and pass as less than
    // 0x80.
    const bool ascii =
        std::all_of(pHeader, pHeader + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const FlatTable::CCommand* pCommand = nullptr;
    if (ascii) {
        pCommand = FindCommand(String().Assign(pHeader, pHeader + length));
    }
    // A negative record must not reach the index below. On failure each output is still set, so
    // the caller sees no stale flags or texts.
    if (pCommand == nullptr || pCommand->GetSet() == nullptr || pCommand->GetRecord() < 0) {
        Put(pFound, false);
        Put(pQuery, false);
        Put(pSetting, false);
        Put(pDiagnostic, false);
        header.Clear();
        syntax.Clear();
        return false;
    }
    const uint32_t follow = pCommand->GetSet()->GetTree().records[pCommand->GetRecord()].Hdr.Follow;
    Put(pFound, true);
    Put(pQuery, (follow & CmdTree::QMARK) != 0);
    Put(pSetting, (follow & CmdTree::HDR_SET) != 0);
    Put(pDiagnostic, (follow & CmdTree::HDR_DIAG) != 0);
    DescribeCommand(*pCommand, header, syntax);

    IQVScpiCommands* pSinkListing = QvQueryInterface<IQVScpiCommands>(pCommand->GetSet()->GetExecutionSink());
    // The comparison with this object prevents endless recursion when the sink's listing is this
    // very object. Another listing receives the original header and the same outputs, and its
    // return value is the final one.
    if (pSinkListing != nullptr && pSinkListing != static_cast<IQVScpiCommands*>(this)) {
        return pSinkListing->ListHeaders(byteCount, pHeader, pFound, pQuery, pSetting, pDiagnostic, header, syntax);
    }
    return true;
}

}  // namespace QvOrvane
