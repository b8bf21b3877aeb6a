/*
 * Builds the constant command tree of the IEEE 488.2 kernel as one flat array and hands it out,
 * together with a table of its keyword words, through two accessors. Three small builders each
 * make one kind of row: a header, a parameter or a keyword. The rows refer to each other by array
 * index: a header names its sub-group and its first parameter row, a parameter row names the next
 * parameter and, if it has one, a keyword list. A header also carries the command numbers that
 * lead to the handlers of the execution sink. The position of a row is therefore part of the data,
 * and a row inserted in the middle makes every index to a later row wrong.
 */
#include "QvScpiKernel4882Tree.h"

#include <cstring>

namespace QvOrvane {

namespace {

using namespace CmdTree;

// Makes a header row. For example, SYSTem:TIME:DSTime:RULE is found from the root group at row 31:
// SYSTem is row 32 and points to 43, TIME is row 43 and points to 69, DSTime is row 69 and points
// to 77, where RULE has command number 34 and parameter row 217. To add a header, replace the
// first undef row after its group and raise the Length of the group's first row; later rows then
// keep their indexes. A new command number also needs its entry in the sink's handler table, which
// is indexed by that number.
CMD_SET_RECORD H(const char* keyword, int32_t noData, int32_t data, int32_t sub, int32_t length, int32_t dataType,
                 uint32_t follow)
{
    CMD_SET_RECORD r;
    // Clears the whole record first, so whatever the builder doesn't set reads as zero and the
    // keyword text is padded with zeros.
    std::memset(&r, 0, sizeof r);
    // Copies at most one character less than the buffer holds. The last byte thus stays zero from
    // the memset and the text is terminated even when it is too long, in which case it is cut
    // without any report.
    std::strncpy(r.Hdr.Keyword, keyword, sizeof r.Hdr.Keyword - 1);
    // The two modes hold the command number for the form without data and for the form with data,
    // and -1 means that the row has no command for that form. RMC has -1 and 3, so it needs data;
    // RST has 17 and -1, so it takes none; ESE has 9 in both, since its query comes without data
    // and its setting with data. Zero is a real command number, that of DIAGnostic:LOCK:STATe, so
    // it must not be used for "none". The command number is also independent of the row: IDN is
    // row 9 but command 11.
    r.Hdr.NoDataMode = noData;
    r.Hdr.DataMode = data;
    // Index of the first row of the sub-group, with 0 for a header that has none. Zero is free for
    // this because row 0 is LMC, a common command that belongs to no sub-group.
    r.Hdr.SubStart = sub;
    // The number of used rows in a group, set on the group's first row and left 0 on the others.
    // The group at 43 has length 13, so its headers are rows 43 to 55; the 13 undef slots after it
    // fill 56 to 68, and the next group starts at 69.
    r.Hdr.Length = length;
    // Index of the first parameter row, not a type code; 0 means no parameter. Two headers may
    // share a row, as REQuest and its [EXCLusive] child both do with 230.
    r.Hdr.DataType = dataType;
    // The undef rows have 0 here, while each real header has at least one flag. Their modes are 0
    // as well, which equals a valid command number, so the modes can't tell an empty slot from a
    // command.
    r.Hdr.Follow = follow;
    return r;
}

// Makes a parameter row, which describes one value of a command. A command with several values
// chains one row for each: DATE starts at 219, which leads to 220 and then 221, whose next index 0
// ends the chain.
CMD_SET_RECORD P(const char* name, uint32_t type, int32_t keywords, int32_t next, uint32_t flags)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    // Same bounded copy as in H: the zeroed last byte keeps the name terminated.
    std::strncpy(r.Par.InternalName, name, sizeof r.Par.InternalName - 1);
    r.Par.Type = type;
    // The same for every row, because further values are expressed by chained rows and not by a
    // higher count.
    r.Par.Count = 1;
    // Index of the first row of a keyword list, or 0 for none. Rows 230, 232 and 233 use 273, the
    // list that holds only INFinite. Other rows with MNEM leave this 0 and carry type bits such as
    // ARG_OFF or ARG_MINMAX instead.
    r.Par.Keywords = keywords;
    r.Par.NextPar = next;
    // Holds the ARG_FLAG_ bits despite the field's name, so it must not be read as a power of ten.
    // ARG_FLAG_OPT has to agree with the header's modes: the optional parameter of HELP:HEADers
    // goes with 73 in both modes, while the one of HELP:SYNTax is required and goes with -1 and
    // 74.
    r.Par.Exponent = flags;
    return r;
}

// Makes a keyword row. Such rows form lists that lie one after the other, and a parameter row
// refers to a list by the index of its first row.
CMD_SET_RECORD K(const char* text, int32_t code, int32_t length)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.List.Text, text, sizeof r.List.Text - 1);
    // The code is the index of the same word in s_aKeywords, so both tables must change together.
    // A word keeps its code in each list: ON is 7 in row 269 and again in row 271.
    r.List.Enum = code;
    // As with header groups, only the first row of a list holds its length. MINimum at 263 has 8,
    // so that list ends with OFF at 270 and the next one starts at 271.
    r.List.TableLength = length;
    return r;
}

// Rows 0..30 the common commands, from 31 the root group and its sub-groups
// (each group followed by as many "undef" slots), 203..262 the parameter
// rows, 263..273 the keyword lists.
const CMD_SET_RECORD s_aTree[kScpiKernel4882TreeRecords] = {
    H("LMC", 2, -1, 0, 31, 0, QMARK | UNIT | MESS | CCMD),
    H("RMC", -1, 3, 0, 0, 203, HDR | UNIT | MESS | CCMD | HDR_SET),
    H("PMC", 4, -1, 0, 0, 0, HDR | UNIT | MESS | CCMD | HDR_SET),
    H("GMC", -1, 5, 0, 0, 204, QMARK | HDR | UNIT | MESS | CCMD),
    H("EMC", 6, 6, 0, 0, 205, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("DMC", 7, 7, 0, 0, 206, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("CLS", 8, -1, 0, 0, 0, HDR | UNIT | MESS | CCMD | HDR_LCK_S | HDR_SET),
    H("ESE", 9, 9, 0, 0, 208, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("ESR", 10, -1, 0, 0, 0, QMARK | UNIT | MESS | CCMD),
    H("IDN", 11, -1, 0, 0, 0, QMARK | UNIT | MESS | CCMD | HDR_LCK_Q),
    H("IST", 12, -1, 0, 0, 0, QMARK | UNIT | MESS | CCMD),
    H("OPC", 13, -1, 0, 0, 0, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("OPT", 14, -1, 0, 0, 0, QMARK | UNIT | MESS | CCMD),
    H("PRE", 15, 15, 0, 0, 209, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("PSC", 16, 16, 0, 0, 210, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("RST", 17, -1, 0, 0, 0, HDR | UNIT | MESS | CCMD | HDR_SET),
    H("SRE", 18, 18, 0, 0, 211, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("STB", 19, -1, 0, 0, 0, QMARK | UNIT | MESS | CCMD),
    H("TRG", 20, -1, 0, 0, 0, HDR | UNIT | MESS | CCMD | HDR_SET),
    H("TST", 21, -1, 0, 0, 0, QMARK | UNIT | MESS | CCMD),
    H("WAI", 22, -1, 0, 0, 0, HDR | UNIT | MESS | CCMD | HDR_SET),
    // Checks the session's own locks itself: a locked-out session may move on.
    H("DEV", 23, 23, 0, 0, 212, QMARK | HDR | UNIT | MESS | CCMD | HDR_LCK_B | HDR_SET),
    H("SRQ", 24, 24, 0, 0, 213, QMARK | HDR | UNIT | MESS | CCMD),
    H("GOPC", 25, -1, 0, 0, 0, QMARK | UNIT | MESS | CCMD),
    H("GWAI", 26, -1, 0, 0, 0, HDR | UNIT | MESS | CCMD | HDR_SET),
    H("GCLS", 27, -1, 0, 0, 0, HDR | UNIT | MESS | CCMD | HDR_SET),
    H("XESE", 28, 28, 0, 0, 214, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("XESR", 29, -1, 0, 0, 0, QMARK | UNIT | MESS | CCMD),
    H("XSTB", 30, -1, 0, 0, 0, QMARK | UNIT | MESS | CCMD),
    H("XPRE", 31, 31, 0, 0, 215, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("XSRE", 32, 32, 0, 0, 216, QMARK | HDR | UNIT | MESS | CCMD | HDR_SET),
    H("DIAGnostic", -1, -1, 37, 3, 0, COMP | HDR_DIAG),
    H("SYSTem", -1, -1, 43, 0, 0, COMP),
    H("STATus", -1, -1, 149, 0, 0, COMP),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("LOCK", -1, -1, 39, 1, 0, COMP | HDR_DIAG),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("STATe", 0, -1, 0, 2, 0, QMARK | UNIT | MESS | HDR_LCK_Q | HDR_DIAG),
    // Resets every lock: waits like any setting while another session holds one.
    H("RESet", 1, -1, 0, 0, 0, HDR | UNIT | MESS | HDR_SET | HDR_DIAG),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("TIME", 59, 59, 69, 13, 236, COMP | QMARK | HDR | UNIT | MESS | HDR_SET),
    H("DID", 36, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("DEVice", -1, -1, 83, 0, 0, COMP),
    H("DATE", 38, 38, 85, 0, 219, COMP | QMARK | HDR | UNIT | MESS | HDR_SET),
    H("DISPlay", -1, -1, 89, 0, 0, COMP),
    H("KLOCk", 42, 42, 0, 0, 229, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("LOCK", -1, -1, 91, 0, 0, COMP),
    H("PRESet", 53, 53, 115, 0, 234, COMP | HDR | UNIT | MESS | HDR_SET),
    H("RESet", 56, 56, 119, 0, 235, COMP | HDR | UNIT | MESS | HDR_SET),
    H("TZONe", 62, 62, 0, 0, 245, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("VERSion", 67, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("ERRor", -1, -1, 131, 0, 0, COMP | QMARK | UNIT | MESS),
    H("HELP", -1, -1, 143, 0, 0, COMP),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("DSTime", -1, -1, 77, 4, 0, COMP),
    H("LOCal", 60, 60, 0, 0, 239, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("UTC", 61, 61, 0, 0, 242, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("HRTimer", -1, -1, 123, 0, 0, COMP),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("RULE", 34, 34, 81, 2, 217, COMP | QMARK | HDR | UNIT | MESS | HDR_SET),
    H("MODE", 35, 35, 0, 0, 218, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("CATalog", 33, -1, 0, 1, 0, QMARK | UNIT | MESS),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("ID", 37, -1, 0, 1, 0, QMARK | UNIT | MESS),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("LOCal", 39, 39, 0, 2, 222, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("UTC", 40, 40, 0, 0, 225, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("UPDate", 41, 41, 0, 1, 228, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("NAME", 43, -1, 103, 6, 0, COMP | QMARK | UNIT | MESS | HDR_LCK_Q),
    H("OWNer", 45, -1, 105, 0, 0, COMP | QMARK | UNIT | MESS | HDR_LCK_Q),
    H("RELease", 47, -1, 107, 0, 0, COMP | HDR | UNIT | MESS | HDR_LCK_S | HDR_SET),
    H("REQuest", -1, -1, 109, 0, 230, COMP | QMARK | HDR | UNIT | MESS),
    H("SHARed", -1, -1, 113, 0, 0, COMP),
    H("TIMeout", 52, 52, 0, 0, 233, QMARK | HDR | UNIT | MESS | HDR_LCK_Q | HDR_LCK_S | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("DETailed", 44, -1, 0, 1, 0, QMARK | UNIT | MESS | HDR_LCK_Q),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("DETailed", 46, -1, 0, 1, 0, QMARK | UNIT | MESS | HDR_LCK_Q),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("ALL", 48, -1, 0, 1, 0, HDR | UNIT | MESS | HDR_LCK_S | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("[EXCLusive]", 49, 49, 0, 2, 230, QMARK | HDR | UNIT | MESS | HDR_LCK_Q),
    H("SHARed", 50, 50, 0, 0, 231, QMARK | HDR | UNIT | MESS | HDR_LCK_Q),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("STRing", 51, -1, 0, 1, 0, QMARK | UNIT | MESS),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("ALL", 54, -1, 0, 2, 0, HDR | UNIT | MESS | HDR_SET),
    H("BASE", 55, -1, 0, 0, 0, HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("ALL", 57, -1, 0, 2, 0, HDR | UNIT | MESS | HDR_SET),
    H("BASE", 58, -1, 0, 0, 0, HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("ABSolute", -1, 63, 127, 2, 247, COMP | HDR | UNIT | MESS | HDR_SET),
    H("RELative", -1, 66, 0, 0, 248, HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("SET", 64, -1, 0, 2, 0, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("CLEar", 65, -1, 0, 0, 0, HDR | UNIT | MESS | HDR_SET | HDR_DIAG),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("ALL", 68, -1, 0, 4, 0, QMARK | UNIT | MESS),
    H("CODE", -1, -1, 139, 0, 0, COMP | QMARK | UNIT | MESS),
    H("COUNt", 71, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("[NEXT]", 72, -1, 0, 0, 0, QMARK | UNIT | MESS | HDR_LCK_Q),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("ALL", 69, -1, 0, 2, 0, QMARK | UNIT | MESS),
    H("[NEXT]", 70, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("HEADers", 73, 73, 0, 2, 249, QMARK | HDR | UNIT | MESS),
    H("SYNTax", -1, 74, 147, 0, 250, COMP | QMARK | HDR | UNIT | MESS),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("ALL", 75, -1, 0, 1, 0, QMARK | UNIT | MESS),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("PRESet", 76, -1, 0, 4, 0, HDR | UNIT | MESS | HDR_SET),
    H("QUEue", -1, -1, 157, 0, 0, COMP | QMARK | UNIT | MESS),
    H("OPERation", -1, -1, 159, 0, 0, COMP | QMARK | UNIT | MESS),
    H("QUEStionable", -1, -1, 181, 0, 0, COMP | QMARK | UNIT | MESS),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("[NEXT]", 77, -1, 0, 1, 0, QMARK | UNIT | MESS),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("BIT", -1, -1, 171, 6, 0, COMP | NSUFF | QMARK | UNIT | MESS),
    H("[EVENt]", 83, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("CONDition", 84, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("ENABle", 85, 85, 0, 0, 254, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("PTRansition", 86, 86, 0, 0, 255, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("NTRansition", 87, 87, 0, 0, 256, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("CONDition", 78, -1, 0, 5, 0, QMARK | UNIT | MESS),
    H("ENABle", 79, 79, 0, 0, 251, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("[EVENt]", 80, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("NTRansition", 81, 81, 0, 0, 252, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("PTRansition", 82, 82, 0, 0, 253, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("BIT", -1, -1, 193, 6, 0, COMP | NSUFF | QMARK | UNIT | MESS),
    H("[EVENt]", 93, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("CONDition", 94, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("ENABle", 95, 95, 0, 0, 260, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("PTRansition", 96, 96, 0, 0, 261, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("NTRansition", 97, 97, 0, 0, 262, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("CONDition", 88, -1, 0, 5, 0, QMARK | UNIT | MESS),
    H("ENABle", 89, 89, 0, 0, 257, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("[EVENt]", 90, -1, 0, 0, 0, QMARK | UNIT | MESS),
    H("NTRansition", 91, 91, 0, 0, 258, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("PTRansition", 92, 92, 0, 0, 259, QMARK | HDR | UNIT | MESS | HDR_SET),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    H("undef", 0, 0, 0, 0, 0, 0),
    P("D_1", ARG_STRG, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_2", ARG_STRG, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_3", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_4", ARG_STRG, 0, 207, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_4_1", ARG_STRG | ARG_IBLOCK | ARG_DBLOCK, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_5", ARG_SFLOAT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_6", ARG_SFLOAT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_7", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_8", ARG_SFLOAT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_9", ARG_SFLOAT | MNEM | ARG_MINMAX | ARG_DEFAULT | ARG_UPDOWN, 0, 0,
      ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP | ARG_FLAG_OPT),
    P("D_10", ARG_SINT | MNEM | ARG_MINMAX | ARG_UPDOWN, 0, 0,
      ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP | ARG_FLAG_OPT),
    P("D_11", ARG_EXPR | ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_12", ARG_EXPR | ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_13", ARG_EXPR | ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_14", ARG_STRG, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_15", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_16", ARG_SINT, 0, 220, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_16_1", ARG_SINT, 0, 221, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_16_2", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_17", ARG_SINT, 0, 223, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_17_1", ARG_SINT, 0, 224, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_17_2", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_18", ARG_SINT, 0, 226, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_18_1", ARG_SINT, 0, 227, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_18_2", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_19", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_20", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_21", ARG_SINT | MNEM, 273, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP | ARG_FLAG_OPT),
    P("D_22", ARG_STRG, 0, 232, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP | ARG_FLAG_OPT),
    P("D_22_1", ARG_SINT | MNEM, 273, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP | ARG_FLAG_OPT),
    P("D_23", ARG_SINT | MNEM, 273, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_24", ARG_STRG, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP | ARG_FLAG_OPT),
    P("D_25", ARG_STRG, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP | ARG_FLAG_OPT),
    P("D_26", ARG_SINT, 0, 237, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_26_1", ARG_SINT, 0, 238, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_26_2", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_27", ARG_SINT, 0, 240, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_27_1", ARG_SINT, 0, 241, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_27_2", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_28", ARG_SINT, 0, 243, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_28_1", ARG_SINT, 0, 244, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_28_2", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_29", ARG_SFLOAT, 0, 246, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_29_1", ARG_SFLOAT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_30", ARG_SFLOAT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_31", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_32", ARG_STRG, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP | ARG_FLAG_OPT),
    P("D_33", ARG_STRG, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_34", ARG_SFLOAT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_35", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_36", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_37", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_38", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_39", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_40", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_41", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_42", ARG_SFLOAT | MNEM | ARG_OFF, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_43", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_44", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    P("D_45", ARG_SINT, 0, 0, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP),
    K("MINimum", 1, 8),
    K("MAXimum", 2, 0),
    K("DEFault", 3, 0),
    K("UP", 4, 0),
    K("DOWN", 5, 0),
    K("KEEP", 6, 0),
    K("ON", 7, 0),
    K("OFF", 8, 0),
    K("ON", 7, 2),
    K("OFF", 8, 0),
    K("INFinite", 9, 1),
};

// Words by keyword code, from 1 for MINimum to 9 for INFinite. Slot 0 is a filler that keeps the
// codes starting at 1, and the null pointer after the last word ends the table for a reader that
// doesn't know the count. A new word goes before the null pointer, so that existing codes stay
// valid, and the count constant must grow with it.
const char* const s_aKeywords[kScpiKernel4882KeywordCount + 1] = {
    "NOT USED", "MINimum", "MAXimum", "DEFault", "UP", "DOWN", "KEEP", "ON", "OFF", "INFinite", nullptr};

}  // namespace

// Returns the first row of the shared table, which lives as long as the program and must not be
// freed. The pointer carries no size; the bound is kScpiKernel4882TreeRecords. The rows are made
// by function calls, so the table may be filled only during static initialization: don't read it
// from the constructor of a static object in another source file.
const CMD_SET_RECORD* GetScpiKernel4882Tree()
{
    return s_aTree;
}

// Returns the word table, to be indexed with the code of a keyword row. It consists of string
// literals only, so unlike the tree it is ready before any constructor of a static object runs.
const char* const* GetScpiKernel4882Keywords()
{
    return s_aKeywords;
}

}  // namespace QvOrvane
