#pragma once
// CScpiCommands: the command listing of one parser (the standard and the
// HP-syntax parser both embed it). It answers the look-ups of CBScpiCommands
// from its parser's flat command table and describes one header
// (ListHeaders) from the parser's candidate search.
//
// Runs on the input thread of the parser's SCPI manager and takes no lock;
// the parser binds itself after its construction and unbinds before its
// destruction. Unbound, every look-up answers null and ListHeaders finds
// nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "QvBScpiCommands.h"

namespace QvOrvane {

class CScpiParser;

class CScpiCommands : public CBScpiCommands {
public:
    CScpiCommands() = default;
    ~CScpiCommands() override = default;

    void SetParser(CScpiParser* pParser) noexcept { m_pParser = pParser; }
    CScpiParser* GetParser() const noexcept { return m_pParser; }

    // slot 3: describes the command that header (byteCount bytes of pHeader)
    // names: common commands first, then the root tree below the parser's
    // header path. The set's sink, when it offers its own listing, gets the
    // filled outputs and has the last word. The result is found.
    bool ListHeaders(uint64_t byteCount, const char* pHeader, bool* pFound, bool* pQuery, bool* pSetting,
                     bool* pDiagnostic, Text& header, Text& syntax) override;

    // slots 7 to 9, from the parser's flat table.
    const FlatTable::SParserTree* GetParserTree(const char* pSetName) override;
    IQVScpiExecutionSink* GetExecutionSink(const char* pSetName) override;
    const SCmdSet* GetCmdSet(const String& setName) override;

    // The names of the parser's sets, in the order of their upper-cased keys.
    std::vector<std::string> GetCmdSetNames();

private:
    // The first command the header names, or null.
    const FlatTable::CCommand* FindCommand(const String& typed) const;

    CScpiParser* m_pParser = nullptr;
};

}  // namespace QvOrvane
