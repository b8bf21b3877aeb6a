#pragma once
// CScpiParserTable: a reader over one command tree (an array of 40-byte
// CMD_SET_RECORDs) that lists the tree's commands as header or syntax lines
// and writes the tree back as parser-table source and header texts.
//
// Not thread-safe: one thread uses an object at a time; copies are
// independent. The object never owns the tree and changes nothing in it. The
// tree must be consistent (every index inside the array, no group below
// itself, texts terminated within their fields), as CCommandTree::Check
// accepts it: the reader derives the extent of the tree from its links and
// checks no index. The static helpers take the tree and the rows themselves.
//
// Files: the object and the listings (QvScpiParserTable.cpp), the source
// generator (QvScpiParserTableSource.cpp).

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "QvCommandTreeRecord.h"
#include "QvStringEx.h"

namespace QvOrvane {

class CScpiParserTable {
public:
    using String = QvUtilityLib::CQvStringEx<64>;
    using Lines = std::vector<std::string>;

    // Settings of the generated texts' file comments and include lines.
    static constexpr const char* kCopyright = "(c) Velgor project";
    static constexpr const char* kAuthor = "Orvane parser-table generator";
    static constexpr const char* kHeaderExtension = ".h";
    static constexpr const char* kSourceExtension = ".cpp";

    CScpiParserTable() = default;
    CScpiParserTable(const CScpiParserTable&) = default;
    CScpiParserTable& operator=(const CScpiParserTable&) = default;
    virtual ~CScpiParserTable() = default;

    void SetTree(const CMD_SET_RECORD* pTree) noexcept { m_pTree = pTree; }
    const CMD_SET_RECORD* GetTree() const noexcept { return m_pTree; }
    // False without a tree, else whether record 0 carries CCMD.
    bool HasCommonGroup() const noexcept;
    // Rows of the parameter list that starts at first: the nextpar chain is
    // followed while it moves beyond the rows counted so far.
    uint32_t GetParameterListLength(uint32_t first) const noexcept;

    // Replaces lines with the header lines (syntax false) or syntax lines of
    // the diagnostic commands (diagnostic true) or of all others, common
    // commands first, children before their parent. Always true; no lines
    // without a tree.
    bool ListCommands(bool diagnostic, bool syntax, Lines& lines) const;

    // Writes the header text to header when writeHeader, then the source
    // text to source when writeSource. Lines end with a single line feed.
    void GenerateParserTable(std::ostream& source, std::ostream& header, bool writeSource, bool writeHeader) const;

    // "" with QMARK and HDR_SET, "?/qonly/" with QMARK alone, else "/nquery/".
    static const char* GetHeaderMark(const CMD_SET_RECORD& row) noexcept;
    // "[?]" with QMARK and HDR_SET, "?" with QMARK alone, else "".
    static const char* GetQueryMark(const CMD_SET_RECORD& row) noexcept;
    static bool IsDiagnostic(const CMD_SET_RECORD& row) noexcept;
    // The parameters of a header row, joined with ","; empty without any.
    static void GetParameterSyntax(std::string& out, const CMD_SET_RECORD* pTree, const CMD_SET_RECORD& row);
    // One parameter row: its placeholders and keywords in byte order, joined
    // with "|", the units in brackets behind the first.
    static void GetParameterText(std::string& out, const CMD_SET_RECORD* pTree, const CMD_SET_RECORD& parameter);
    // The texts of the parameter row's character-data list.
    static void GetKeywordList(std::vector<std::string>& out, const CMD_SET_RECORD* pTree,
                               const CMD_SET_RECORD& parameter);
    // The texts of its unit-suffix list; a text that is not UTF-8 throws the
    // string library's error.
    static void GetUnitList(std::vector<String>& out, const CMD_SET_RECORD* pTree, const CMD_SET_RECORD& parameter);

    // The flag texts of the generated rows: names in table order, a
    // combination before its parts, left-over bits in decimal, "0" for 0.
    static std::string FollowFlagsText(uint32_t value);
    static std::string TypeFlagsText(uint32_t value);
    static std::string ExponentFlagsText(uint32_t value);

    // Digits of the row numbers for a table of rowCount rows.
    static uint32_t RowNumberWidth(uint64_t rowCount) noexcept;

    // First record of the root group as the record format defines it: n or
    // 2n behind a common group of n rows, else 0. Requires a tree.
    int64_t RootGroupStart() const noexcept;

private:
    void WalkGroup(uint32_t group, const std::string& prefix, bool diagnostic, bool syntax, Lines& lines) const;

    const CMD_SET_RECORD* m_pTree = nullptr;
};

}  // namespace QvOrvane
