// The macro part of the manager: the store and its limits, and macro calls
// expanded in the input of a running manager (A? answers "a", B? "b").
#include <gmock/gmock.h>

#include <algorithm>

#include "ManagerWorld.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

namespace {

// Looks for the code anywhere in the queue and ignores how many errors there are; tests for which
// the number matters check the size themselves.
bool HasError(const std::vector<SScpiErrorEntry>& errors, int16_t code)
{
    return std::any_of(errors.begin(), errors.end(), [&](const SScpiErrorEntry& e) { return e.m_iCode == code; });
}

// The macro part alone, without a manager around it.
class MacroStore : public CScpiCommonCommands {
public:
    // The base takes a null manager here, so these tests reach just the store: labels, definitions
    // and limits, with no input to expand.
    MacroStore() : CScpiCommonCommands(nullptr) {}
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t) override { return nullptr; }
};

}  // namespace

TEST(MacroStoreTest, LabelsAreUpperCasedSortedAndQuotedInTheCatalog)
{
    MacroStore macros;
    std::string catalog;
    macros.GetMacroCatalog(catalog);
    // An empty store gives a pair of quotes, not an empty string.
    EXPECT_EQ(catalog, "\"\"");
    // Defined as "b" and before "A", it is listed second and as "B".
    macros.DefineMacro("b", "B?");
    macros.DefineMacro("A", "A?");
    macros.GetMacroCatalog(catalog);
    EXPECT_EQ(catalog, "\"A\",\"B\"");
    std::string definition;
    EXPECT_TRUE(macros.GetMacroDefinition("B", definition));
    EXPECT_EQ(definition, "B?");
    // A failed lookup also empties the caller's string, which still held "B?" from the lookup
    // before.
    EXPECT_FALSE(macros.GetMacroDefinition("nope", definition));
    EXPECT_TRUE(definition.empty());
    // Start values that differ from the expected ones, so the checks prove that a miss writes both
    // outputs.
    uint64_t size = 9;
    const char* pData = "x";
    macros.GetMacroData("nope", size, pData);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(pData, nullptr);
}

TEST(MacroStoreTest, EmptyDefinitionRemovesAndEmptyLabelChangesNothing)
{
    MacroStore macros;
    macros.DefineMacro("M", "A?");
    // An empty label is accepted with true but stores nothing; otherwise the catalog below would
    // list it.
    EXPECT_TRUE(macros.DefineMacro("", "B?"));
    // The label "m" is upper-cased first and so finds "M"; the empty definition then removes the
    // entry.
    EXPECT_TRUE(macros.DefineMacro("m", ""));
    std::string catalog;
    macros.GetMacroCatalog(catalog);
    EXPECT_EQ(catalog, "\"\"");
    // Removing a label that is not there counts as success.
    EXPECT_TRUE(macros.RemoveMacro("absent"));
}

TEST(MacroStoreTest, LimitsFollowTheStore)
{
    MacroStore macros;
    SMacroLimits limits;
    macros.GetMacroLimits(limits);
    EXPECT_EQ(limits.m_iCount, 0u);
    EXPECT_EQ(limits.m_iBytesUsed, 0u);
    EXPECT_EQ(limits.m_iMaxMacroSize, 1048576u);
    EXPECT_EQ(limits.m_iMaxBytes, 16777216u);
    EXPECT_EQ(limits.m_iMaxCount, 1024u);
    EXPECT_EQ(limits.m_iBytesFree, 16777216u);
    macros.DefineMacro("abc", "0123456789");
    macros.GetMacroLimits(limits);
    EXPECT_EQ(limits.m_iCount, 1u);
    // Label and definition both count: 3 bytes of "abc" and 10 of the digits make 13, which leaves
    // 16777203 free.
    EXPECT_EQ(limits.m_iBytesUsed, 13u);
    EXPECT_EQ(limits.m_iBytesFree, 16777216u - 13u);
    macros.PurgeMacros();
    macros.GetMacroLimits(limits);
    EXPECT_EQ(limits.m_iCount, 0u);
    EXPECT_EQ(limits.m_iBytesFree, 16777216u);
}

TEST_F(ManagerTest, MacroCallWithParametersRunsItsDefinition)
{
    // With A and B for $1 and $2 the text becomes "A?;B?", one message with two queries, hence one
    // reply "a;b".
    manager->GetMacroPart().DefineMacroText("sweep", "$1?;$2?");
    manager->GetMacroPart().SetMacrosEnabled(true);
    StartManager();
    Send("sweep A,B\n");
    EXPECT_THAT(channel.Replies(), ElementsAre("a;b\n"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerTest, MacroParametersAreReplacedFromTheHighestNumberDown)
{
    // The call has ten parameters: A, eight times x, and a question mark. $10 is replaced first,
    // then $1, which gives "A?;A?". Starting with $1 would turn "$10" into "A0" and spoil the
    // second unit.
    manager->GetMacroPart().DefineMacroText("M", "$1?;$1$10");
    manager->GetMacroPart().SetMacrosEnabled(true);
    StartManager();
    Send("m A,x,x,x,x,x,x,x,x,?\n");
    EXPECT_THAT(channel.Replies(), ElementsAre("a;a\n"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerTest, QuotedMacroParameterKeepsItsCommas)
{
    // The quoted "x,y" is parameter one and B is parameter two, so the text becomes "A?;B?". A
    // split at the inner comma would put the tail of the string in place of $2.
    manager->GetMacroPart().DefineMacroText("M", "A?;$2?");
    manager->GetMacroPart().SetMacrosEnabled(true);
    StartManager();
    Send("m \"x,y\",B\n");
    EXPECT_THAT(channel.Replies(), ElementsAre("a;b\n"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerTest, MacroCallsAreNotExpandedWhenDisabled)
{
    manager->GetMacroPart().DefineMacroText("sweep", "A?");
    StartManager();
    // Macros were not enabled, so the label is parsed as an ordinary header; no command has that
    // name and -113 is queued.
    Send("sweep\n");
    EXPECT_TRUE(channel.Replies().empty());
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -113);
}

TEST_F(ManagerTest, MacroCallingItselfStopsAtTheExpansionLimit)
{
    // Each expansion puts the same call back into the input, so nothing but the limit can end it.
    manager->GetMacroPart().DefineMacroText("LOOP", "LOOP");
    manager->GetMacroPart().SetMacrosEnabled(true);
    StartManager();
    Send("LOOP\n");
    EXPECT_TRUE(HasError(Errors(), -180));
}

// The limit holds for the expansions of one input, not of the connection:
// 10,002 messages that each call a macro all run, sent one by one or at once.
TEST_F(ManagerTest, ExpansionsAreCountedPerInputNotPerConnection)
{
    // Two more than 10,000, so a count carried from message to message would run into the limit
    // before the last ones.
    constexpr int kMessages = 10002;
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at once" : "one by one");
        // Each pass gets a new manager, which needs its path, instrument, command set and macros
        // again before it starts.
        ReleaseManager();
        manager = std::make_shared<CQVScpiManager>(&owner, 16, 128);
        manager->GetDevicePart().SetRemotePath(0);
        manager->GetDevicePart().SetInstrument(0);
        manager->GetInputThreadPart().AddCmdSet(
            SCmdSet::Build(&sink, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), "Test", 0, true, true, false, ""));
        manager->GetMacroPart().DefineMacroText("q", "A?");
        manager->GetMacroPart().SetMacrosEnabled(true);
        // The channel is kept over both passes, so its old replies are subtracted, and the
        // fixture's message counter is set to what the channel has already seen.
        const size_t before = channel.Replies().size();
        processed = channel.MessagesProcessed();
        StartManager();
        if (atOnce) {
            std::string all;
            for (int i = 0; i < kMessages; ++i) {
                all += "q\n";
            }
            Send(all, true, kMessages);
        } else {
            for (int i = 0; i < kMessages; ++i) {
                Send("q\n");
            }
        }
        const auto replies = channel.Replies();
        ASSERT_EQ(replies.size() - before, static_cast<size_t>(kMessages));
        EXPECT_EQ(replies.back(), "a\n");
        EXPECT_TRUE(Errors().empty());
    }
}

// A runaway expansion queues one -180; the next message expands again, and
// a query in it is interrupted by waiting input as any other.
TEST_F(ManagerTest, RunawayMacroIsReportedOnceAndLeavesNoCountBehind)
{
    // Every expansion leaves a second call behind the first, so the pending text grows while it
    // runs. The one error expected shows that the calls left over are dropped and not reported one
    // by one.
    manager->GetMacroPart().DefineMacroText("loop", "loop;loop");
    manager->GetMacroPart().DefineMacroText("q", "A?");
    manager->GetMacroPart().SetMacrosEnabled(true);
    StartManager();
    Send("loop\n");
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -180);
    manager->GetErrorPart().ClearErrorQueue();
    // This macro must expand although the limit was just reached: the count starts again with the
    // new message.
    Send("q\n");
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n"));
    EXPECT_TRUE(Errors().empty());
    // The waiting B? interrupts A?, whose answer is dropped with -410. The "a" in the list below
    // is the reply to the macro call before.
    Send("A?\nB?\n", true, 2);
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n", "b\n"));
    errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -410);
}

// Each expansion adds a MiB: the byte cap ends the loop long before 10,000
// expansions would have taken 10 GiB.
TEST_F(ManagerTest, LargeMacroCallingItselfStopsAtTheByteLimit)
{
    // The definition has 1048002 bytes, just under the 1048576 allowed for one macro, so it is the
    // growth of the input that is stopped and not the definition.
    manager->GetMacroPart().DefineMacroText("L", ("L;" + std::string(1048000, ' ')).c_str());
    manager->GetMacroPart().SetMacrosEnabled(true);
    StartManager();
    Send("L\n");
    EXPECT_TRUE(HasError(Errors(), -180));
}

}  // namespace QvManagerTest
