#pragma once
// CScpiParserManagement: the parser-management part of an SCPI manager. It
// decides which command sets and external parsers take part in the
// manager's parser chain and answers the command listings over all of them:
// the two table parsers the manager embeds, its external parser list and the
// parsers registered at the device manager that offer a command listing. It
// holds no data; everything lives in the parsers, the list and the chain,
// which it reaches through the parts it is connected to (the manager's
// parser list, its input thread's chain and its output buffer, which the
// parser-table block goes to); they belong to the manager, which must
// outlive this part.
//
// Merged listings: the lines of every source, without those an exclusion
// text of a source holds as a whole line, sorted as if '[' and ']' were
// absent, each line once.
//
// Threading: safe from any thread. The manager's parser list has its own
// lock; chain and active-flag changes are made under the manager's input
// lock (see QvScpiManager.h). The listings work on snapshots and hold no
// lock while they ask the sources. The device manager calls the entry points
// with its manager-list lock held, which comes before both.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "QvObjectData.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class IParserChainControl;
class IParserRegistry;
class IQVScpiOutputBuffer;
class IQVScpiParser;

class CScpiParserManagement : public IQVScpiParserManagementInternal, public CObjectDataReference {
public:
    CScpiParserManagement() = default;

    // Connected once by the manager, before the first call; the output
    // buffer is handed to the parsers that write the parser-table block.
    void Connect(IParserRegistry& parsers, IParserChainControl& chain, IQVScpiOutputBuffer& output);

    // A null parser is fatal; false for a name already registered or type 2.
    // The parser learns the manager's remote path; type 0 joins the chain.
    bool RegisterExternalParser(const char* pName, uint32_t parserType, IQVScpiParser* pParser);
    // A null name is fatal; false for an unknown name.
    bool UnregisterExternalParser(const char* pName);

    // IQVScpiParserManagement
    bool ActivateMeasParser(const char* pName) override;
    bool SelectMeasParser(const char* pName) override;
    bool DeactivateMeasParser(const char* pName) override;
    void GetMeasParserNames(uint64_t* pCount, std::vector<std::string>& names) override;
    void GetMeasParserName(std::string& name) override;
    void WriteParserTableBlock(const char* pName) override;
    void GetExternalParsers(std::vector<IQVScpiParser*>& parsers) override;
    void GetCmdSetNames(std::set<std::string>& names) override;
    uint64_t GetExternalParserCount() override;
    bool GetCommandHeaders(const char* pName, Text& text) override;
    bool GetCommandSyntax(const char* pName, const char* pHeader, Text& text) override;
    bool ExportParserTableSource(const char* pSetName, Text* pSource, Text* pHeader) override;
    bool GetDiagCommandHeaders(const char* pName, Text& text) override;
    bool GetDiagCommandSyntax(const char* pName, const char* pHeader, Text& text) override;

    // IQVScpiParserManagementInternal
    void SetCmdSetDisabled(const char* pName, bool bDisabled) override;
    bool IsCmdSetDisabled(const char* pName) override;

    // The merge of listing texts: lines of the texts (text after the last
    // line feed and empty lines left out), without those an exclusion holds
    // as a whole line, sorted ignoring '[' and ']', each line once.
    static Text MergeListings(const std::vector<Text>& texts, const std::vector<Text>& exclusions);
    // Leading and trailing white space, leading ':' and trailing '?' removed.
    static std::string NormalizeHeader(const char* pHeader);

protected:
    ~CScpiParserManagement() override = default;

private:
    enum class EListing { Headers, Syntax, DiagHeaders, DiagSyntax };

    IParserRegistry* m_pParsers = nullptr;
    IParserChainControl* m_pChain = nullptr;
    IQVScpiOutputBuffer* m_pOutput = nullptr;
    bool MergedListing(EListing kind, const char* pName, Text& text);
    bool HeaderSyntax(bool bDiagnostic, const char* pName, const std::string& header, Text& text);
};

}  // namespace QvOrvane
