#include "FixtureTree.h"

#include "CmdSetRecords.h"

#include <algorithm>
#include <cstring>

namespace QvParserTest {

using namespace QvOrvane::CmdTree;

namespace {

using QvTest::Entry;
using QvTest::Hdr;
using QvTest::Undef;

// The fixture's parameters are all named "p".
CMD_SET_RECORD Param(uint32_t type, int32_t suffixes, int32_t keywords, uint32_t flags)
{
    return QvTest::Par("p", type, suffixes, keywords, 0, flags);
}

constexpr uint32_t kSetting = HDR | HDR_SET;

}  // namespace

std::vector<CMD_SET_RECORD> FixtureTree()
{
    constexpr uint32_t MNEM_T = 0x2;
    std::vector<CMD_SET_RECORD> t;
    // 0..2 root group, 3..5 padding
    t.push_back(Hdr("SYSTem", -1, -1, 6, 3, 0, COMP));
    t.push_back(Hdr("MEASure", -1, -1, 22, 0, 0, COMP | NSUFF));
    t.push_back(Hdr("LOCK", kLockQuery, -1, 0, 0, 0, QMARK | HDR_LCK_Q | UNIT | MESS));
    for (int i = 0; i < 3; ++i)
        t.push_back(Undef());
    // 6..13 SYSTem group, 14..21 padding
    t.push_back(Hdr("TIME", kTimeQuery, kTimeSet, 0, 8, 24, QMARK | kSetting));
    t.push_back(Hdr("DATE", -1, kDateSet, 0, 0, 25, kSetting));
    t.push_back(Hdr("COUNt", -1, kCountSet, 0, 0, 26, kSetting));
    t.push_back(Hdr("FREQuency", -1, kFreqSet, 0, 0, 27, kSetting));
    t.push_back(Hdr("MODE", -1, kModeSet, 0, 0, 28, kSetting));
    t.push_back(Hdr("DATA", -1, kDataSet, 0, 0, 29, kSetting));
    t.push_back(Hdr("PRESet", kPresetSet, -1, 0, 0, 0, UNIT | MESS));
    t.push_back(Hdr("NAME", -1, kNameSet, 0, 0, 30, kSetting));
    for (int i = 0; i < 8; ++i)
        t.push_back(Undef());
    // 22 MEASure group, 23 padding
    t.push_back(Hdr("VOLTage", kVoltQuery, -1, 0, 1, 0, QMARK | NSUFF));
    t.push_back(Undef());
    // 24.. parameter rows
    t.push_back(Param(ARG_SFLOAT | MNEM_T | ARG_MINMAX, 0, 0, ARG_FLAG_EXP));  // 24 TIME
    t.push_back(Param(ARG_SFLOAT, 0, 0, 0));                                   // 25 DATE
    t.push_back(Param(ARG_PINT, 0, 0, 0));                                     // 26 COUNt
    t.push_back(Param(ARG_SFLOAT, 31, 0, ARG_FLAG_EXP));                       // 27 FREQuency
    t.push_back(Param(MNEM_T, 0, 37, 0));                                      // 28 MODE
    t.push_back(Param(ARG_BLOCK, 0, 0, 0));                                    // 29 DATA
    t.push_back(Param(ARG_STRG, 0, 0, 0));                                     // 30 NAME
    // 31..36 unit suffixes, 37..38 keywords
    t.push_back(Entry("HZ", 1, 6));
    t.push_back(Entry("KHZ", 2, 0));
    t.push_back(Entry("MHZ", 3, 0));
    t.push_back(Entry("MV", 4, 0));
    t.push_back(Entry("DBUV", 5, 0));
    t.push_back(Entry("PCT", 6, 0));
    t.push_back(Entry("FAST", 1, 2));
    t.push_back(Entry("SLOW", 2, 0));
    return t;
}

std::vector<CMD_SET_RECORD> TimeOnlyTree(int32_t query)
{
    std::vector<CMD_SET_RECORD> t;
    t.push_back(Hdr("SYSTem", -1, -1, 2, 1, 0, COMP));
    t.push_back(Undef());
    t.push_back(Hdr("TIME", query, query + 1, 0, 1, 4, QMARK | kSetting));
    t.push_back(Undef());
    t.push_back(Param(ARG_SFLOAT | 0x2 | ARG_MINMAX, 0, 0, ARG_FLAG_EXP));
    return t;
}

std::vector<CMD_SET_RECORD> DeepTree(int depth)
{
    std::vector<CMD_SET_RECORD> t;
    for (int level = 0; level < depth; ++level) {
        const bool last = level + 1 == depth;
        const int32_t sub = last ? 0 : static_cast<int32_t>(t.size()) + 2;
        t.push_back(Hdr("N", last ? 5 : -1, -1, sub, 1, 0, last ? (QMARK | UNIT | MESS) : COMP));
        t.push_back(Undef());
    }
    return t;
}

}  // namespace QvParserTest

namespace QvParserTest {

std::vector<CMD_SET_RECORD> FormlessTree()
{
    std::vector<CMD_SET_RECORD> t;
    t.push_back(Hdr("CONF", -1, 5, 0, 2, 4, QMARK | HDR | HDR_SET));
    t.push_back(Hdr("CFG", 6, -1, 0, 0, 4, HDR | HDR_SET | UNIT | MESS));
    t.push_back(Undef());
    t.push_back(Undef());
    t.push_back(Param(ARG_SFLOAT, 0, 0, 0));
    return t;
}

}  // namespace QvParserTest

namespace QvParserTest {

std::vector<CMD_SET_RECORD> IrregularTree()
{
    std::vector<CMD_SET_RECORD> t;
    // 0..1 root group, 2..3 padding
    t.push_back(Hdr("ABcdef", 1, -1, 0, 2, 0, QMARK | UNIT | MESS));
    t.push_back(Hdr("TEST", -1, -1, 4, 0, 0, COMP));
    t.push_back(Undef());
    t.push_back(Undef());
    // 4..5 TEST group, 6..7 padding
    t.push_back(Hdr("NUMbers", -1, 2, 0, 2, 8, kSetting));
    t.push_back(Hdr("SOURce", -1, 3, 0, 0, 9, kSetting));
    t.push_back(Undef());
    t.push_back(Undef());
    // 8..9 parameter rows, 10..11 keywords
    t.push_back(Param(ARG_SFLOAT, 0, 0, 0));
    t.push_back(Param(0x2, 0, 10, 0));
    t.push_back(Entry("FAST", 1, 2));
    t.push_back(Entry("SLOW", 2, 0));
    return t;
}

std::vector<CMD_SET_RECORD> BrokenTree()
{
    std::vector<CMD_SET_RECORD> t;
    t.push_back(Hdr("BROKen", -1, -1, 40, 1, 0, COMP));
    t.push_back(Undef());
    return t;
}

}  // namespace QvParserTest
