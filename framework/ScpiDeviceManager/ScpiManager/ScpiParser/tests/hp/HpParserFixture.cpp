/*
 * Builds the flat command sets and the harness that the HP-syntax parser tests run on. The tree
 * functions return record vectors whose entries refer to each other by index; AddHpSet ties such a
 * vector to a recording sink and gives it to the parser. The constructor wires mocks, input and
 * root before it creates the parser, so a test only sets its options and calls Run or RunOnce.
 * Errors the parser reports collect in a list that the tests empty.
 */
#include "HpParserFixture.h"

#include "CmdSetRecords.h"

#include <cstring>

namespace QvParserTest {

using ::testing::_;
using ::testing::Invoke;
using ::testing::Return;

namespace {

constexpr uint32_t kLeaf = CmdTree::QMARK | CmdTree::UNIT | CmdTree::MESS | CmdTree::HDR;
constexpr uint32_t kNumbers = CmdTree::ARG_PINT | CmdTree::ARG_NINT | CmdTree::ARG_PFLOAT_S | CmdTree::ARG_NFLOAT_S;

using QvTest::Entry;
using QvTest::Par;
using QvTest::Undef;
using QvTest::Zero;

// A header whose setting form's command number is its query's plus kDataId.
CMD_SET_RECORD Header(const char* keyword, int nodata, int length, int datatype, uint32_t follow)
{
    // ABC, for example, gets 2 without data and 12 with data, so the recorded command number tells
    // a test whether a parameter came along.
    return QvTest::Hdr(keyword, nodata, nodata + static_cast<int>(kDataId), 0, length, datatype, follow);
}

}  // namespace

std::vector<CMD_SET_RECORD> HpFixtureTree()
{
    CMD_SET_RECORD range = Zero();
    // Copying one byte less than the field holds keeps the last byte of the zeroed record as the
    // string's end.
    std::strncpy(range.Nse.Expression, "1-4", sizeof range.Nse.Expression - 1);
    range.Nse.DigitCount = 1;
    // Links are positions in this vector: AB's 14 leads to key, whose 18 leads to D and ON; ABC's
    // 15 leads to num, whose 20 leads to V and MV. The Undef fillers count too, so inserting or
    // removing a record means renumbering the links.
    return {
        Header("AB", kAB, 7, 14, kLeaf),                       // 0
        Header("ABC", kABC, 0, 15, kLeaf),                     // 1
        Header("XY", kXY, 0, 15, kLeaf | CmdTree::NSUFF),      // 2
        Header("BLK", kBLK, 0, 16, kLeaf),                     // 3
        Header("TXT", kTXT, 0, 17, kLeaf),                     // 4
        Header("EX", kEX, 0, 15, kLeaf | CmdTree::NSUFF_EXT),  // 5
        Header("RAW", kRAW, 0, 22, kLeaf),                     // 6
        Undef(),
        Undef(),
        Undef(),
        Undef(),
        Undef(),
        range,
        Undef(),                               // 7..13, EX's expression at 12
        Par("key", CmdTree::ARG_PINT, 0, 18),  // 14
        Par("num", kNumbers, 20, 0),           // 15
        Par("blk", CmdTree::ARG_BLOCK, 0, 0),  // 16
        Par("str", CmdTree::ARG_STRG, 0, 0),   // 17
        Entry("D", 4, 2),                      // 18
        Entry("ON", 5, 0),                     // 19
        Entry("V", 20, 2),                     // 20
        Entry("MV", 21, 0),                    // 21
        Par("expr", CmdTree::ARG_EXPR, 0, 0),  // 22
    };
}

std::vector<CMD_SET_RECORD> HpLongKeyTree()
{
    return {
        Header("ABCDEFGHIJKLMNO", 8, 0, 2, kLeaf),  // 0
        Header("ABCDEFGHIJKLMNA", 9, 0, 2, kLeaf),  // 1
        Par("num", kNumbers, 0, 0),                 // 2
    };
}

HpParserTest::HpParserTest()
{
    ParserTestHost::Installed().messages.clear();
    locking.language = &language;
    locking.traceSink = &traceSink;
    ON_CALL(locking, GetUnlockEvents(_, _, _)).WillByDefault(Invoke([](uint32_t, const SQvLockSource&, CQvEvent** e) {
        *e = nullptr;
        return true;
    }));
    // A std::string can't be built from a null pointer, so an error without text is stored with an
    // empty one.
    ON_CALL(errorManagement, AddError(_, _)).WillByDefault(Invoke([this](int16_t code, const char* text) {
        errors.push_back({code, text != nullptr ? text : ""});
    }));
    ON_CALL(errorManagement, IsLockWaitAllowed()).WillByDefault(Return(true));
    ON_CALL(deviceManagement, GetInstrument()).WillByDefault(Return(3));
    input.errors = &errorManagement;
    input.device = &deviceManagement;
    input.channels = &channelManagement;
    root = std::make_unique<TestRoot>(static_cast<IQVScpiInstrumentLocking*>(&locking),
                                      static_cast<IQVScpiParserLanguage*>(&language));
    parser = std::make_unique<ProbeHpParser>();
    parser->SetInstrumentNumber(7);
    tree = HpFixtureTree();
    AddHpSet("Hp", tree, sink);
}

HpParserTest::~HpParserTest()
{
    // Teardown reverses the constructor: the parser goes while the root it was created under still
    // exists.
    parser.reset();
    root.reset();
}

void HpParserTest::AddHpSet(const char* name, const std::vector<CMD_SET_RECORD>& records, RecordingSink& setSink)
{
    // The set's size is given in bytes, not in records.
    const SCmdSet set = SCmdSet::Build(&setSink, records.size() * sizeof(CMD_SET_RECORD), records.data(), name, 0, true,
                                       false, true, nullptr);
    parser->AddCmdSet(set);
}

int32_t HpParserTest::RunOnce()
{
    return RunUnit(*parser, input, reply);
}

std::vector<int32_t> HpParserTest::Run(const std::string& message)
{
    return RunUnits(*parser, input, reply, message);
}

}  // namespace QvParserTest
