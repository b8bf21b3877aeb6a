#pragma once
// The 40-byte record of a command tree laid in data, and the flag bits of its
// columns. A tree is a contiguous, read-only array of these records without a
// header; the kind of a record follows from the way it is reached:
//   header row         a node inside a group                      (Hdr)
//   empty slot         padding behind a group: text "undef", 0s    (Hdr)
//   suffix expression  padding slot g+n+i of node g+i (NSUFF_EXT)  (Nse)
//   parameter row      a header row's DataType or a NextPar        (Par)
//   unit-suffix row    a parameter row's SuffixList                (List)
//   character-data row a parameter row's Keywords                  (List)
// All numbers are little-endian 32-bit values.

#include <cstddef>
#include <cstdint>

namespace QvOrvane {

struct SCmdHeaderRow {
    char Keyword[16];    // mnemonic case, NUL-terminated; "[...]" marks an optional node
    int32_t NoDataMode;  // command number without parameters, -1 for none
    int32_t DataMode;    // command number with parameters, -1 for none
    int32_t SubStart;    // first record of the child group, 0 for none
    int32_t Length;      // node count of the group this record opens (first record only)
    int32_t DataType;    // first parameter row, 0 for none
    uint32_t Follow;     // follow bits (CmdTree::CCMD ...)
};

struct SCmdSuffixExpressionRow {
    char Expression[36];  // allowed-suffix expression, NUL-terminated
    uint32_t DigitCount;  // suffix digits the HP parser reads
};

struct SCmdParameterRow {
    char InternalName[16];
    uint32_t Type;       // type bits (CmdTree::ARG_...)
    int32_t SuffixList;  // first unit-suffix row, 0 for none
    uint32_t Count;      // parameters this row takes at most
    int32_t Keywords;    // first character-data row, 0 for none
    int32_t NextPar;     // next parameter row, 0 ends the list
    uint32_t Exponent;   // argument flag bits (CmdTree::ARG_FLAG_...)
};

struct SCmdListRow {
    char Text[16];        // keyword or unit in mnemonic case, NUL-terminated
    int32_t Enum;         // number reported for this entry
    int32_t TableLength;  // row count of the list (first row only)
    char Zero[16];
};

union CMD_SET_RECORD {
    SCmdHeaderRow Hdr;
    SCmdSuffixExpressionRow Nse;
    SCmdParameterRow Par;
    SCmdListRow List;
};

static_assert(sizeof(SCmdHeaderRow) == 40 && sizeof(SCmdSuffixExpressionRow) == 40 && sizeof(SCmdParameterRow) == 40 &&
                  sizeof(SCmdListRow) == 40 && sizeof(CMD_SET_RECORD) == 40,
              "command-tree records are 40 bytes");

namespace CmdTree {
constexpr std::size_t kRecordSize = 40;
constexpr std::size_t kKeywordField = 16;
constexpr std::size_t kExpressionField = 36;
// A header has at most this many levels below its pseudo-root.
constexpr uint32_t kMaxDepth = 32;

// Follow bits of a header row. 0x4 and 0x10..0x80 are lexer token classes.
constexpr uint32_t CCMD = 0x1;
constexpr uint32_t MNEM = 0x2;
constexpr uint32_t COMP = 0x4;
constexpr uint32_t NSUFF = 0x8;
constexpr uint32_t QMARK = 0x10;
constexpr uint32_t HDR = 0x20;
constexpr uint32_t UNIT = 0x40;
constexpr uint32_t MESS = 0x80;
constexpr uint32_t HDR_LCK_Q = 0x400000;
constexpr uint32_t HDR_LCK_S = 0x800000;
constexpr uint32_t HDR_LCK_B = 0xC00000;
constexpr uint32_t HDR_SET = 0x1000000;
constexpr uint32_t HDR_DIAG = 0x2000000;
constexpr uint32_t DELEGATE = 0x4000000;
constexpr uint32_t NSUFF_EXT = 0x8000000;

// Type bits of a parameter row.
constexpr uint32_t ARG_PINT = 0x100;
constexpr uint32_t ARG_NINT = 0x200;
constexpr uint32_t ARG_PFLOAT_S = 0x400;
constexpr uint32_t ARG_NFLOAT_S = 0x800;
constexpr uint32_t ARG_IBLOCK = 0x1000;
constexpr uint32_t ARG_DBLOCK = 0x2000;
constexpr uint32_t ARG_HEX = 0x4000;
constexpr uint32_t ARG_BIN = 0x8000;
constexpr uint32_t ARG_OCT = 0x10000;
constexpr uint32_t ARG_STRG = 0x20000;
constexpr uint32_t ARG_STRGUD = 0x40000;
constexpr uint32_t ARG_EXPR = 0x80000;
constexpr uint32_t ARG_MINMAX = 0x100000;
constexpr uint32_t ARG_DEFAULT = 0x200000;
constexpr uint32_t ARG_UPDOWN = 0x400000;
constexpr uint32_t ARG_OFF = 0x800000;
constexpr uint32_t ARG_KEEP = 0x1000000;
constexpr uint32_t EXP = 0x10000000;
constexpr uint32_t SUFF = 0x20000000;
constexpr uint32_t DATA = 0x40000000;
constexpr uint32_t SYNERR = 0x80000000;
constexpr uint32_t ARG_SINT = ARG_PINT | ARG_NINT | ARG_HEX | ARG_BIN | ARG_OCT;
constexpr uint32_t ARG_SFLOAT = ARG_SINT | ARG_PFLOAT_S | ARG_NFLOAT_S;
constexpr uint32_t ARG_BLOCK = ARG_IBLOCK | ARG_DBLOCK;
constexpr uint32_t ARG_PFLOAT = ARG_PINT | ARG_PFLOAT_S;
constexpr uint32_t ARG_NFLOAT = ARG_NINT | ARG_NFLOAT_S;

// Argument flag bits of a parameter row (its Exponent column).
constexpr uint32_t ARG_FLAG_EXP = 0x1;
constexpr uint32_t ARG_FLAG_SSR = 0x2;
constexpr uint32_t ARG_FLAG_REP = 0x4;
constexpr uint32_t ARG_FLAG_DIAG = 0x8;
constexpr uint32_t ARG_FLAG_OPT = 0x10;
constexpr uint32_t ARG_FLAG_OPEN_BEGIN = 0x20;
constexpr uint32_t ARG_FLAG_OPEN_END = 0x40;
constexpr uint32_t ARG_FLAG_OPT_GROUP = 0x80;
constexpr uint32_t ARG_FLAG_QSUFF = 0x1000;
}  // namespace CmdTree

}  // namespace QvOrvane
