#include "QvBScpiCommands.h"

#include <sstream>

#include "QvScpiManagerInterfaces.h"
#include "QvScpiParserTable.h"

namespace QvOrvane {

CBScpiCommands::String CBScpiCommands::BlockHeader(uint64_t byteSize)
{
    // IEEE 488.2 definite-length block: '#', one digit giving the number of
    // length digits, the length. Nine digits are the most a header holds.
    const std::string digits = std::to_string(byteSize);
    String header;
    if (digits.size() <= 6) {
        header.Format("#6%06llu", static_cast<unsigned long long>(byteSize));
    } else if (digits.size() <= 9) {
        header.Format("#%zu%s", digits.size(), digits.c_str());
    } else {
        header.Assign("#0");
    }
    return header;
}

const FlatTable::SParserTree* CBScpiCommands::GetUsableTree(const char* pSetName)
{
    const FlatTable::SParserTree* pTree = GetParserTree(pSetName);
    if (pTree == nullptr || pTree->size == 0 || pTree->records == nullptr) {
        return nullptr;
    }
    return pTree;
}

bool CBScpiCommands::GetParserTableBlock(const char* pSetName, IQVScpiOutputBuffer* pOutput)
{
    const FlatTable::SParserTree* pTree = GetUsableTree(pSetName);
    if (pTree == nullptr || pOutput == nullptr) {
        return false;
    }
    String text("1.00,");
    text.Append(BlockHeader(pTree->size).c_str());
    uint64_t written = 0;
    pOutput->WriteData(text.ByteLength(), text.c_str(), &written);
    written = 0;
    pOutput->WriteUnit(pTree->size, reinterpret_cast<const char*>(pTree->records), &written);
    return true;
}

IQVScpiCommands* CBScpiCommands::GetSinkListing(const char* pSetName)
{
    IQVScpiExecutionSink* pSink = GetExecutionSink(pSetName);
    IQVScpiCommands* pListing = QvQueryInterface<IQVScpiCommands>(pSink);
    return pListing != static_cast<IQVScpiCommands*>(this) ? pListing : nullptr;
}

bool CBScpiCommands::BuildCommandList(const char* pSetName, Text& text, bool diagnostic, bool syntax)
{
    const FlatTable::SParserTree* pTree = GetParserTree(pSetName);
    if (pTree == nullptr || pTree->records == nullptr) {
        return false;
    }
    CScpiParserTable table;
    table.SetTree(pTree->records);
    CScpiParserTable::Lines lines;
    table.ListCommands(diagnostic, syntax, lines);
    Text result;
    for (const std::string& line : lines) {
        result.Append(line);
        result.Append('\n');
    }
    text.Swap(result);
    return true;
}

bool CBScpiCommands::GetCommandHeaders(const char* pSetName, Text& text, Text& exclusion)
{
    if (IQVScpiCommands* pSink = GetSinkListing(pSetName)) {
        return pSink->GetCommandHeaders(pSetName, text, exclusion);
    }
    return BuildCommandList(pSetName, text, false, false);
}

bool CBScpiCommands::GetCommandSyntax(const char* pSetName, Text& text, Text& exclusion)
{
    if (IQVScpiCommands* pSink = GetSinkListing(pSetName)) {
        return pSink->GetCommandSyntax(pSetName, text, exclusion);
    }
    return BuildCommandList(pSetName, text, false, true);
}

bool CBScpiCommands::GetDiagCommandHeaders(const char* pSetName, Text& text)
{
    if (IQVScpiCommands* pSink = GetSinkListing(pSetName)) {
        return pSink->GetDiagCommandHeaders(pSetName, text);
    }
    return BuildCommandList(pSetName, text, true, false);
}

bool CBScpiCommands::GetDiagCommandSyntax(const char* pSetName, Text& text)
{
    if (IQVScpiCommands* pSink = GetSinkListing(pSetName)) {
        return pSink->GetDiagCommandSyntax(pSetName, text);
    }
    return BuildCommandList(pSetName, text, true, true);
}

bool CBScpiCommands::ExportParserTableSource(const char* pSetName, Text* pSource, Text* pHeader)
{
    const FlatTable::SParserTree* pTree = GetParserTree(pSetName);
    if (pTree == nullptr || pTree->records == nullptr) {
        return false;
    }
    CScpiParserTable table;
    table.SetTree(pTree->records);
    std::ostringstream source;
    std::ostringstream header;
    table.GenerateParserTable(source, header, pSource != nullptr, pHeader != nullptr);
    if (pSource != nullptr) {
        pSource->Assign(source.str().c_str());
    }
    if (pHeader != nullptr) {
        pHeader->Assign(header.str().c_str());
    }
    return true;
}

}  // namespace QvOrvane
