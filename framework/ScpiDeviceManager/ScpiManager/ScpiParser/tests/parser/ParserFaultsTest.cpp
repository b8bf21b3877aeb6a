// Header forms outside the SCPI short-form rule, suffix checks of abbreviated
// levels, separators between character data, unit texts cut inside a UTF-8
// character, and the default header of added and removed command sets.
#include <cstring>

#include "ParserFixture.h"

namespace QvParserTest {
namespace {

using ::testing::ElementsAre;
using ::testing::Return;

constexpr int32_t kDone = QvScpiParser_MessageComplete;
constexpr int32_t kNotTaken = QvScpiParser_NotTaken;

class ParserFaultsTest : public ParserTest {
protected:
    ParserFaultsTest()
    {
        irregularTree = IrregularTree();
        AddSet("Irregular", irregularTree, irregular);
    }
    std::vector<CMD_SET_RECORD> irregularTree;
    RecordingSink irregular;
};

TEST_F(ParserFaultsTest, EveryShortFormOfAnIrregularKeywordFindsItsCommand)
{
    struct SCase {
        const char* message;
        uint32_t command;
    };
    const SCase cases[] = {
        {"AB?\n", 1},        {"ABC?\n", 1},        {"ABCD?\n", 1},          {"abcdef?\n", 1},
        {"TEST:NUM 7\n", 2}, {"TEST:NUMB 7\n", 2}, {"TEST:numbers 7\n", 2}, {"TEST:SOUR FAST\n", 3},
    };
    for (const SCase& c : cases) {
        irregular.calls.clear();
        EXPECT_EQ(RunLast(c.message), kDone) << c.message;
        ASSERT_EQ(irregular.calls.size(), 1u) << c.message;
        EXPECT_EQ(irregular.calls[0].command, c.command) << c.message;
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserFaultsTest, FormsThatAreNeitherShortNorLongStayUndefined)
{
    for (const char* message : {"A?\n", "ABCDE?\n", "TEST:NU 7\n", "TEST:NUMBE 7\n", "TEST:NUMBERSX 7\n"}) {
        EXPECT_EQ(RunLast(message), kNotTaken) << message;
    }
    EXPECT_TRUE(irregular.calls.empty());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserFaultsTest, AbbreviatedLevelsKeepTheirSuffixChecks)
{
    ON_CALL(language, GetAbbreviation()).WillByDefault(Return(true));
    const std::pair<const char*, int16_t> refused[] = {
        {"MEASU2:VOLT40000?\n", -114},
        {"MEASU40000:VOLT2?\n", -114},
        {"MEASUR0:VOLTA?\n", -114},
        {"SYSTE2:TIME?\n", -114},
    };
    for (const auto& [message, error] : refused) {
        EXPECT_EQ(RunLast(message), kDone) << message;
        EXPECT_THAT(TakeErrors(), ElementsAre(SQueuedError{error, std::string(message, std::strlen(message) - 1)}))
            << message;
    }
    EXPECT_TRUE(sink.calls.empty());

    EXPECT_EQ(RunLast("MEASU2:VOLTA3?\n"), kDone);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, static_cast<uint32_t>(kVoltQuery));
    EXPECT_EQ(sink.calls[0].suffixes[0], 2u);
    EXPECT_EQ(sink.calls[0].suffixes[1], 3u);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserFaultsTest, SecondCharacterDataWithoutCommaIsAnInvalidSeparator)
{
    for (const char* message : {"TEST:SOUR FAST SLOW\n", "SYST:MODE FAST SLOW\n", "SYST:MODE FAST SLOW;:SYST:PRES\n"}) {
        EXPECT_EQ(RunLast(message), kDone) << message;
        const std::vector<SQueuedError> queued = TakeErrors();
        ASSERT_FALSE(queued.empty()) << message;
        EXPECT_EQ(queued[0].code, -103) << message;
    }
    EXPECT_TRUE(irregular.calls.empty());
}

// The error queue builds UTF-8 strings from the unit text.
TEST_F(ParserFaultsTest, UnitTextIsCutOnACharacterBoundaryWithTheMark)
{
    const std::string eAcute = "\xc3\xa9";
    std::string characters;
    for (int i = 0; i < 70; ++i) {
        characters += eAcute;
    }
    // Byte 125 of the unit is the last byte of the 57th character.
    const std::string unit = "SYST:COUN '" + characters + "'";
    EXPECT_EQ(RunLast(unit + "\n"), kDone);
    std::vector<SQueuedError> queued = TakeErrors();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].code, -158);
    EXPECT_EQ(queued[0].text, unit.substr(0, 125) + "...");

    // One byte more before the characters: the 57th would end at byte 126.
    EXPECT_EQ(RunLast("SYST:COUNT '" + characters + "'\n"), kDone);
    queued = TakeErrors();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text, ("SYST:COUNT '" + characters).substr(0, 124) + "...");

    // A unit that begins with continuation bytes: they are no character.
    EXPECT_EQ(RunLast("SYST:PRES;\x80\x80\xbf SYST:PRES\n"), kDone);
    queued = TakeErrors();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text, "\\x80\\x80\\xBF SYST:PRES");
}

TEST_F(ParserFaultsTest, RefusedSetLeavesTheDefaultHeader)
{
    RecordingSink first;
    AddSet("First", TimeOnlyTree(200), first, 2, "Fixture");
    EXPECT_STREQ(parser->GetFlatTable().GetDefaultHeaderText().c_str(), "FIXTURE");
    RecordingSink broken;
    const std::vector<CMD_SET_RECORD> brokenTree = BrokenTree();
    AddSet("Broken", brokenTree, broken, 2, "Irregular");
    EXPECT_FALSE(parser->GetFlatTable().HasCmdSet(CFlatCommandTable::String("Broken")));
    EXPECT_STREQ(parser->GetFlatTable().GetDefaultHeaderText().c_str(), "FIXTURE");
}

TEST_F(ParserFaultsTest, RemovingASetClearsOnlyItsOwnDefaultHeader)
{
    RecordingSink first;
    const std::vector<CMD_SET_RECORD> firstTree = TimeOnlyTree(200);
    AddSet("First", firstTree, first, 2, "Fixture");
    parser->RemoveCmdSet("Irregular");
    EXPECT_STREQ(parser->GetFlatTable().GetDefaultHeaderText().c_str(), "FIXTURE");
    parser->RemoveCmdSet("Unknown");
    EXPECT_STREQ(parser->GetFlatTable().GetDefaultHeaderText().c_str(), "FIXTURE");
    parser->RemoveCmdSet("FIRST");  // set names compare upper-cased
    EXPECT_STREQ(parser->GetFlatTable().GetDefaultHeaderText().c_str(), "");
}

}  // namespace
}  // namespace QvParserTest
