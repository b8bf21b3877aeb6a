#pragma once
// CBScpiCommands: the default implementation of a parser's command listing
// (IQVScpiCommands, IQVScpiCommandsInternal). It serves a command set's
// record tree as a block response, its header and syntax lists (asking the
// set's execution sink first) and its parser-table source, all on top of
// three look-ups by set name that a subclass supplies (GetParserTree,
// GetExecutionSink, GetCmdSet). ListHeaders is left to the subclass too.
//
// Runs on the thread of the SCPI manager that calls it and takes no lock:
// the caller keeps the sets from changing during a call (the manager's
// input thread does). No state of its own; nothing is cached between calls.

#include <cstdint>

#include "QvFlatTableCommand.h"
#include "QvObjectData.h"
#include "QvScpiParserInterfaces.h"

namespace QvOrvane {

struct SCmdSet;

class CBScpiCommands : public IQVScpiCommandsInternal, public CObjectDataReference {
public:
    using String = QvUtilityLib::CQvStringEx<64>;

    ~CBScpiCommands() override = default;

    // slot 0: "1.00," and the tree as an IEEE 488.2 definite-length block;
    // false and nothing written for an unknown set or an empty tree. The
    // output buffer's results are not examined.
    bool GetParserTableBlock(const char* pSetName, IQVScpiOutputBuffer* pOutput) override;
    // slots 1, 2, 4, 5: the answer of the set's sink when it offers its own
    // listing (IQVScpiCommands), else the list built from the tree, one line
    // feed after each line. False for an unknown set; text keeps its contents.
    // A tree excludes nothing: only a sink may write the exclusion text.
    bool GetCommandHeaders(const char* pSetName, Text& text, Text& exclusion) override;
    bool GetCommandSyntax(const char* pSetName, Text& text, Text& exclusion) override;
    bool GetDiagCommandHeaders(const char* pSetName, Text& text) override;
    bool GetDiagCommandSyntax(const char* pSetName, Text& text) override;
    // slot 6: the parser-table source and header texts; a null output is
    // not written. False and nothing written for an unknown set.
    bool ExportParserTableSource(const char* pSetName, Text* pSource, Text* pHeader) override;

    // slot 7: the set's (byte size, first record), or null.
    virtual const FlatTable::SParserTree* GetParserTree(const char* pSetName) = 0;
    // slot 8: the set's execution sink, or null.
    virtual IQVScpiExecutionSink* GetExecutionSink(const char* pSetName) = 0;
    // slot 9: the set's registration record, or null.
    virtual const SCmdSet* GetCmdSet(const String& setName) = 0;

    // The block header of a tree of byteSize bytes: "#6" and six digits up
    // to 999,999 bytes, "#" and the digit count above, "#0" (indefinite)
    // beyond nine digits.
    static String BlockHeader(uint64_t byteSize);

protected:
    // The tree of a known set with records, or null.
    const FlatTable::SParserTree* GetUsableTree(const char* pSetName);
    // The listing the set's sink offers, when it is not this object.
    IQVScpiCommands* GetSinkListing(const char* pSetName);
    bool BuildCommandList(const char* pSetName, Text& text, bool diagnostic, bool syntax);
};

}  // namespace QvOrvane
