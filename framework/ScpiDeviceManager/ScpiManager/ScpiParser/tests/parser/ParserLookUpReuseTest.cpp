// A header looked up before, parsed again after the command sets changed:
// the parser reuses earlier look-ups, and no change may leave it one that is
// out of date, whether made on the parser or on a copy of its flat table.
#include "ParserFixture.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvFlatCommandTable.h"

namespace QvParserTest {
namespace {

constexpr int32_t kDone = 10101;
constexpr int32_t kNotTaken = -7;

using String = QvOrvane::CFlatCommandTable::String;

// The command the sinks ran for "SYST:TIME?", 0 when none ran; the calls
// are cleared.
uint32_t TimeQueryRunBy(std::initializer_list<RecordingSink*> sinks)
{
    uint32_t command = 0;
    for (RecordingSink* s : sinks) {
        if (!s->calls.empty()) {
            command = s->calls.back().command;
        }
        s->calls.clear();
    }
    return command;
}

TEST_F(ParserTest, RepeatedHeaderFollowsCommandSetChangesOnTheParser)
{
    RecordingSink other;
    AddSet("Other", IrregularTree(), other);
    ASSERT_EQ(RunLast("SYST:TIME?\n"), kDone);
    ASSERT_EQ(TimeQueryRunBy({&sink, &other}), static_cast<uint32_t>(kTimeQuery));

    ASSERT_TRUE(parser->SetCmdSetActive("Fixture", false));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "the set is inactive";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 0u);

    ASSERT_TRUE(parser->SetCmdSetActive("Fixture", true));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kDone) << "the set is active again";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), static_cast<uint32_t>(kTimeQuery));

    AddSet("Fixture", TimeOnlyTree(500), sink);
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kDone) << "the set was replaced";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 500u);

    parser->RemoveCmdSet("Fixture");
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "the set was removed";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 0u);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, RepeatedHeaderFollowsCommandSetChangesOnACopyOfTheFlatTable)
{
    RecordingSink other;
    AddSet("Other", IrregularTree(), other);
    ASSERT_EQ(RunLast("SYST:TIME?;:SYST:TIME?\n"), kDone);
    ASSERT_EQ(TimeQueryRunBy({&sink, &other}), static_cast<uint32_t>(kTimeQuery));

    // The copy shares the sets and maps with the parser's table.
    QvOrvane::CFlatCommandTable copy = parser->GetFlatTable();
    ASSERT_TRUE(copy.SetCmdSetActive(String("Fixture"), false));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "deactivated through the copy";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 0u);

    ASSERT_TRUE(copy.SetCmdSetActive(String("Fixture"), true));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kDone);
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), static_cast<uint32_t>(kTimeQuery));

    // The removed set's commands are freed: a kept look-up of them would be
    // a use after free.
    copy.RemoveCmdSet(String("Fixture"));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "removed through the copy";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 0u);
    EXPECT_TRUE(TakeErrors().empty());
}

}  // namespace
}  // namespace QvParserTest
