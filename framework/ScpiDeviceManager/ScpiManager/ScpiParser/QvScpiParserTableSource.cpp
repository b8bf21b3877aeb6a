// CScpiParserTable::GenerateParserTable: the header and source texts of a
// command tree, one initializer row per record with a comment naming every
// group and column, in the form that QvRemote.h compiles back.

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include "QvScpiParserTable.h"

namespace QvOrvane {

namespace {

using namespace CmdTree;

constexpr const char* kRule = "//******************************************************************************";

struct SFlagName {
    const char* name;
    uint32_t mask;
};

constexpr SFlagName kFollowNames[] = {
    {"CCMD", CCMD},           {"MNEM", MNEM},         {"COMP", COMP},           {"NSUFF", NSUFF},
    {"NSUFF_EXT", NSUFF_EXT}, {"DELEGATE", DELEGATE}, {"QMARK", QMARK},         {"HDR", HDR},
    {"UNIT", UNIT},           {"MESS", MESS},         {"HDR_LCK_B", HDR_LCK_B}, {"HDR_LCK_Q", HDR_LCK_Q},
    {"HDR_LCK_S", HDR_LCK_S}, {"HDR_DIAG", HDR_DIAG}, {"HDR_SET", HDR_SET},
};

constexpr SFlagName kTypeNames[] = {
    {"ARG_SFLOAT", ARG_SFLOAT},
    {"ARG_SINT", ARG_SINT},
    {"ARG_BLOCK", ARG_BLOCK},
    {"ARG_PFLOAT", ARG_PFLOAT},
    {"ARG_NFLOAT", ARG_NFLOAT},
    {"MNEM", MNEM},
    {"ARG_PINT", ARG_PINT},
    {"ARG_NINT", ARG_NINT},
    {"ARG_PFLOAT_S", ARG_PFLOAT_S},
    {"ARG_NFLOAT_S", ARG_NFLOAT_S},
    {"ARG_IBLOCK", ARG_IBLOCK},
    {"ARG_DBLOCK", ARG_DBLOCK},
    {"ARG_HEX", ARG_HEX},
    {"ARG_BIN", ARG_BIN},
    {"ARG_OCT", ARG_OCT},
    {"ARG_STRG", ARG_STRG},
    {"ARG_STRGUD", ARG_STRGUD},
    {"ARG_EXPR", ARG_EXPR},
    {"ARG_MINMAX", ARG_MINMAX},
    {"ARG_DEFAULT", ARG_DEFAULT},
    {"ARG_UPDOWN", ARG_UPDOWN},
    {"ARG_OFF", ARG_OFF},
    {"ARG_KEEP", ARG_KEEP},
    {"HDR_DIAG", HDR_DIAG},
    {"NSUFF_EXT", NSUFF_EXT},
    {"EXP", EXP},
    {"SUFF", SUFF},
    {"DATA", DATA},
    {"SYNERR", SYNERR},
};

// ARG_FLAG_EXP is always tested, these only when ARG_FLAG_SSR is set.
constexpr SFlagName kExponentNames[] = {
    {"ARG_FLAG_SSR", ARG_FLAG_SSR},
    {"ARG_FLAG_REP", ARG_FLAG_REP},
    {"ARG_FLAG_DIAG", ARG_FLAG_DIAG},
    {"ARG_FLAG_OPT", ARG_FLAG_OPT},
    {"ARG_FLAG_OPEN_BEGIN", ARG_FLAG_OPEN_BEGIN},
    {"ARG_FLAG_OPEN_END", ARG_FLAG_OPEN_END},
    {"ARG_FLAG_OPT_GROUP", ARG_FLAG_OPT_GROUP},
    {"ARG_FLAG_QSUFF", ARG_FLAG_QSUFF},
};

template <std::size_t N>
void TakeNames(std::string& text, uint32_t& value, const SFlagName (&names)[N])
{
    for (const SFlagName& f : names) {
        if ((value & f.mask) == f.mask) {
            if (!text.empty()) {
                text += '|';
            }
            text += f.name;
            value &= ~f.mask;
        }
    }
}

std::string FinishFlags(std::string text, uint32_t rest)
{
    if (rest != 0) {
        if (!text.empty()) {
            text += '|';
        }
        text += std::to_string(rest);
    }
    return text.empty() ? "0" : text;
}

std::string Quoted(const char* field, std::size_t size)
{
    std::string q = "\"";
    q.append(field, strnlen(field, size));
    q += '"';
    return q;
}

void Padded(std::ostream& out, const std::string& text, std::size_t width)
{
    out << text;
    for (std::size_t n = text.size(); n < width; ++n) {
        out << ' ';
    }
}

// ", " and the text padded on the right.
void Field(std::ostream& out, const std::string& text, std::size_t width)
{
    out << ", ";
    Padded(out, text, width);
}

std::string Unsigned(int32_t value)
{
    return std::to_string(static_cast<uint32_t>(value));
}

std::string ModeText(int32_t mode)
{
    return mode == -1 ? "DEF" : std::to_string(mode);
}

void WriteFileComment(std::ostream& out, const char* extension, bool headerText)
{
    out << kRule << "\n"
        << "//\n"
        << "// @file          PrsTab" << extension << "\n"
        << "// @copyright     " << CScpiParserTable::kCopyright << "\n"
        << "// @version       $Header$\n"
        << "// @author        " << CScpiParserTable::kAuthor << "\n"
        << "// @language      C++ ANSI V3\n";
    if (headerText) {
        out << "//\n";
    }
    out << "// @description   Automatisch generierte Parser-Tabelle.\n"
        << "//\n"
        << "// @history\n"
        << "//   $Log$\n"
        << "//\n"
        << kRule << "\n"
        << kRule << "\n";
}

void WriteHeaderText(std::ostream& out)
{
    WriteFileComment(out, CScpiParserTable::kHeaderExtension, true);
    out << "\n"
        << "#ifndef QV_SCPITREE_PRSTAB_TEMPLATE_H_INCLUDED\n"
        << "#define QV_SCPITREE_PRSTAB_TEMPLATE_H_INCLUDED\n"
        << "\n"
        << "// TYPES DECLARATION ***********************************************************\n"
        << "\n"
        << "// CONSTANTS DEFINITION ********************************************************\n"
        << "#ifdef  __cplusplus\n"
        << "extern \"C\" {\n"
        << "#endif\n"
        << "extern CMD_SET_RECORD  CommandSetTables[]; \n"
        << "extern uint32_t  CommandSetTableSize; \n"
        << "#ifdef  __cplusplus\n"
        << "}\n"
        << "#endif\n"
        << "// MACRO DEFINITIONS ***********************************************************\n"
        << "\n"
        << "// INLINE FUNCTIONS ************************************************************\n"
        << "\n"
        << "#endif /* QV_SCPITREE_PRSTAB_TEMPLATE_H_INCLUDED */\n";
}

// The working state of one source text.
class CSourceWriter {
public:
    CSourceWriter(const CScpiParserTable& table, std::ostream& out)
        : m_Table(table), m_pTree(table.GetTree()), m_Out(out)
    {
    }

    void Write();

private:
    enum class ERowKind { Header, Parameter, Unit, Keyword, Slot, None };

    void FindGroups();
    void WalkHeaderGroup(uint32_t start);
    void WalkParameterList(uint32_t start);
    void TakeList(std::set<uint32_t>& starts, int32_t first);
    void Raise(uint64_t end) { m_uEnd = std::max(m_uEnd, end); }

    void OpenGroups(uint32_t i);
    void OpenGroup(uint32_t i, const char* blockLines, uint32_t& counter, const char* groupName);
    void WriteRow(uint32_t i);
    void WriteRowPrefix(uint32_t i);
    void WriteOpener(uint32_t i, const char* macro);
    void MoveKind();

    const CScpiParserTable& m_Table;
    const CMD_SET_RECORD* m_pTree;
    std::ostream& m_Out;

    // Ordered and unique: only membership matters.
    std::set<uint32_t> m_HeaderStarts;
    std::set<uint32_t> m_ParameterStarts;
    std::set<uint32_t> m_UnitStarts;
    std::set<uint32_t> m_KeywordStarts;
    uint64_t m_uEnd = 0;
    uint32_t m_uWidth = 0;
    uint32_t m_uHeaderRows = 0;
    uint32_t m_uParameterRows = 0;
    uint32_t m_uUnitRows = 0;
    uint32_t m_uKeywordRows = 0;
    uint32_t m_uSlotRows = 0;
    uint32_t m_uHeaderGroups = 0;
    uint32_t m_uParameterGroups = 0;
    uint32_t m_uUnitGroups = 0;
    uint32_t m_uKeywordGroups = 0;
    ERowKind m_eKind = ERowKind::None;
};

void CSourceWriter::FindGroups()
{
    if (m_pTree == nullptr) {
        return;
    }
    const int64_t root = m_Table.RootGroupStart();
    if (root != 0) {
        WalkHeaderGroup(0);
    }
    WalkHeaderGroup(static_cast<uint32_t>(root));
}

void CSourceWriter::WalkHeaderGroup(uint32_t start)
{
    const int32_t n = m_pTree[start].Hdr.Length;
    if (n <= 0 || !m_HeaderStarts.insert(start).second) {
        // Empty, or walked already through another node.
        return;
    }
    Raise(static_cast<uint64_t>(start) + static_cast<uint64_t>(n));
    for (uint32_t i = start; i < start + static_cast<uint32_t>(n); ++i) {
        const SCmdHeaderRow& row = m_pTree[i].Hdr;
        if (row.SubStart > 0) {
            WalkHeaderGroup(static_cast<uint32_t>(row.SubStart));
        }
        if (row.DataType > 0) {
            WalkParameterList(static_cast<uint32_t>(row.DataType));
        }
    }
}

void CSourceWriter::WalkParameterList(uint32_t start)
{
    const uint32_t count = m_Table.GetParameterListLength(start);
    if (count == 0) {
        return;
    }
    m_ParameterStarts.insert(start);
    Raise(static_cast<uint64_t>(start) + count);
    for (uint32_t p = start; p < start + count; ++p) {
        const SCmdParameterRow& row = m_pTree[p].Par;
        if (row.Keywords > 0) {
            TakeList(m_KeywordStarts, row.Keywords);
        }
        if (row.SuffixList > 0) {
            TakeList(m_UnitStarts, row.SuffixList);
        }
    }
}

void CSourceWriter::TakeList(std::set<uint32_t>& starts, int32_t first)
{
    const int32_t length = m_pTree[first].List.TableLength;
    if (length <= 0) {
        return;
    }
    starts.insert(static_cast<uint32_t>(first));
    Raise(static_cast<uint64_t>(first) + static_cast<uint64_t>(length));
}

void CSourceWriter::Write()
{
    WriteFileComment(m_Out, CScpiParserTable::kSourceExtension, false);
    const char* h = CScpiParserTable::kHeaderExtension;
    m_Out << "\n"
          << "//lint -e72 -e12 -e322 -e7 template file\n"
          << "#include \"StdAfx" << h << "\"\n"
          << "#include \"PrsTab" << h << "\"\n"
          << "#include \"QvRemote" << h << "\"\n"
          << "\n"
          << "CMD_SET_RECORD CommandSetTables[] =\n"
          << "{\n"
          << "\n";
    FindGroups();
    m_uWidth = CScpiParserTable::RowNumberWidth(m_uEnd);
    for (uint64_t i = 0; i < m_uEnd; ++i) {
        OpenGroups(static_cast<uint32_t>(i));
        WriteRow(static_cast<uint32_t>(i));
        MoveKind();
    }
    m_Out << "};\n"
          << "\n"
          << "uint32_t  CommandSetTableSize = sizeof(CommandSetTables);\n";
}

void CSourceWriter::OpenGroup(uint32_t i, const char* blockLines, uint32_t& counter, const char* groupName)
{
    if (counter == 0) {
        m_Out << blockLines << "\n";
    }
    m_Out << "\n/* [" << i << "] token group " << groupName << counter << " */\n";
    ++counter;
}

void CSourceWriter::OpenGroups(uint32_t i)
{
    if (m_HeaderStarts.count(i) != 0) {
        OpenGroup(i,
                  "/** command token tables\n"
                  " *\n"
                  " *    | Keyword       | nodata mode                    | data mode                      "
                  "| SubStart | length   | datatype | follow\n"
                  " */\n",
                  m_uHeaderGroups, "B_HDR_");
        m_eKind = ERowKind::Header;
        m_uHeaderRows = m_uSlotRows = static_cast<uint32_t>(m_pTree[i].Hdr.Length);
    }
    if (m_ParameterStarts.count(i) != 0) {
        OpenGroup(i,
                  "/** parameter types\n"
                  " *\n"
                  " *    | internal name | parameter type                 | suffix list                    "
                  "| count    | keywords | nextpar  | exponent\n"
                  " */\n",
                  m_uParameterGroups, "B_PAR_");
        m_eKind = ERowKind::Parameter;
        m_uParameterRows = m_Table.GetParameterListLength(i);
    }
    if (m_KeywordStarts.count(i) != 0) {
        OpenGroup(i,
                  "/** character data tables \n"
                  " *\n"
                  " *    | keyword       | enum                           | table length\n"
                  " */\n",
                  m_uKeywordGroups, "B_CHR_");
        m_eKind = ERowKind::Keyword;
        m_uKeywordRows = static_cast<uint32_t>(m_pTree[i].List.TableLength);
    }
    if (m_UnitStarts.count(i) != 0) {
        OpenGroup(i,
                  "/** unit suffix tables\n"
                  " *\n"
                  " *    | suffix        | enum                           | table length\n"
                  " */\n",
                  m_uUnitGroups, "B_SFX_");
        m_eKind = ERowKind::Unit;
        m_uUnitRows = static_cast<uint32_t>(m_pTree[i].List.TableLength);
    }
}

void CSourceWriter::WriteRowPrefix(uint32_t i)
{
    // Row 0 is right-aligned, every later row left-aligned.
    const std::string number = std::to_string(i);
    m_Out << "/* [";
    if (i == 0) {
        for (std::size_t n = number.size(); n < m_uWidth; ++n) {
            m_Out << ' ';
        }
        m_Out << number;
    } else {
        Padded(m_Out, number, m_uWidth);
    }
    m_Out << "] */ ";
}

void CSourceWriter::WriteOpener(uint32_t i, const char* macro)
{
    m_Out << "  " << (i == 0 ? ' ' : ',') << macro;
}

void CSourceWriter::WriteRow(uint32_t i)
{
    const CMD_SET_RECORD& r = m_pTree[i];
    WriteRowPrefix(i);
    switch (m_eKind) {
    case ERowKind::Header:
        WriteOpener(i, "HDR( ");
        Padded(m_Out, Quoted(r.Hdr.Keyword, kKeywordField), 18);
        Field(m_Out, ModeText(r.Hdr.NoDataMode), 31);
        Field(m_Out, ModeText(r.Hdr.DataMode), 31);
        Field(m_Out, Unsigned(r.Hdr.SubStart), 9);
        Field(m_Out, Unsigned(r.Hdr.Length), 9);
        Field(m_Out, Unsigned(r.Hdr.DataType), 9);
        m_Out << ", " << CScpiParserTable::FollowFlagsText(r.Hdr.Follow) << ")";
        break;
    case ERowKind::Parameter:
        WriteOpener(i, "PAR( ");
        Padded(m_Out, Quoted(r.Par.InternalName, kKeywordField), 18);
        Field(m_Out, CScpiParserTable::TypeFlagsText(r.Par.Type), 51);
        Field(m_Out, Unsigned(r.Par.SuffixList), 11);
        Field(m_Out, std::to_string(r.Par.Count), 9);
        Field(m_Out, Unsigned(r.Par.Keywords), 9);
        Field(m_Out, Unsigned(r.Par.NextPar), 9);
        m_Out << ", " << CScpiParserTable::ExponentFlagsText(r.Par.Exponent) << ")";
        break;
    case ERowKind::Unit:
        WriteOpener(i, "SFX(");
        Padded(m_Out, Quoted(r.List.Text, kKeywordField), 18);
        Field(m_Out, std::to_string(r.List.Enum), 31);
        Field(m_Out, Unsigned(r.List.TableLength), 31);
        m_Out << ")";
        break;
    case ERowKind::Keyword:
        WriteOpener(i, "CHR( ");
        Padded(m_Out, Quoted(r.List.Text, kKeywordField), 18);
        Field(m_Out, std::to_string(r.List.Enum), 31);
        Field(m_Out, Unsigned(r.List.TableLength), 31);
        m_Out << ") ";
        break;
    case ERowKind::Slot:
        WriteOpener(i, "NSE( ");
        Padded(m_Out, Quoted(r.Nse.Expression, kExpressionField), 40);
        Field(m_Out, std::to_string(r.Nse.DigitCount), 9);
        m_Out << ") ";
        break;
    case ERowKind::None: m_Out << " /** UNREFERENCED **/"; break;
    }
    m_Out << "\n";
}

void CSourceWriter::MoveKind()
{
    switch (m_eKind) {
    case ERowKind::Header:
        if (--m_uHeaderRows == 0) {
            m_eKind = ERowKind::Slot;
        }
        break;
    case ERowKind::Parameter:
        if (--m_uParameterRows == 0) {
            m_eKind = ERowKind::None;
        }
        break;
    case ERowKind::Unit:
        if (--m_uUnitRows == 0) {
            m_eKind = ERowKind::None;
        }
        break;
    case ERowKind::Keyword:
        if (--m_uKeywordRows == 0) {
            m_eKind = ERowKind::None;
        }
        break;
    case ERowKind::Slot:
        if (m_uSlotRows == 0 || --m_uSlotRows == 0) {
            m_eKind = ERowKind::None;
        }
        break;
    case ERowKind::None: break;
    }
}

}  // namespace

std::string CScpiParserTable::FollowFlagsText(uint32_t value)
{
    std::string text;
    TakeNames(text, value, kFollowNames);
    return FinishFlags(std::move(text), value);
}

std::string CScpiParserTable::TypeFlagsText(uint32_t value)
{
    std::string text;
    TakeNames(text, value, kTypeNames);
    return FinishFlags(std::move(text), value);
}

std::string CScpiParserTable::ExponentFlagsText(uint32_t value)
{
    std::string text;
    const bool withOthers = (value & ARG_FLAG_SSR) != 0;
    if ((value & ARG_FLAG_EXP) != 0) {
        text = "ARG_FLAG_EXP";
        value &= ~ARG_FLAG_EXP;
    }
    if (withOthers) {
        TakeNames(text, value, kExponentNames);
    }
    return FinishFlags(std::move(text), value);
}

uint32_t CScpiParserTable::RowNumberWidth(uint64_t rowCount) noexcept
{
    uint32_t digits = 0;
    uint64_t power = 1;
    while (power < rowCount && digits < 20) {
        ++digits;
        if (power > UINT64_MAX / 10) {
            break;
        }
        power *= 10;
    }
    return digits;
}

void CScpiParserTable::GenerateParserTable(std::ostream& source, std::ostream& header, bool writeSource,
                                           bool writeHeader) const
{
    if (writeHeader) {
        WriteHeaderText(header);
    }
    if (writeSource) {
        CSourceWriter(*this, source).Write();
    }
}

}  // namespace QvOrvane
