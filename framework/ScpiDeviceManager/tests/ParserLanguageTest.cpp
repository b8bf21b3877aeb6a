// The parser-language settings: defaults, language changes and derived flags.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "OwnProcess.h"
#include "QvErrorObject.h"
#include "TestDeviceManagerParts.h"
#include "TestHost.h"

namespace QvDeviceManagerTest {
namespace {

// Handler without behaviour; the tests only compare its address to see whether it was stored or
// dropped.
class NoticingHandler : public IQVScpiLanguageHandler {
public:
    bool EventStatusHook(uint32_t, uint32_t, uint32_t, uint32_t) override { return false; }
    void MessageEnd(uint32_t, uint32_t) override {}
};

class LanguageTest : public ::testing::Test {
protected:
    LanguageTest() { QvTest::TestHost::Installed(); }

    // The text of the fatal report that the call throws, or "" when none.
    template <class F>
    std::string FatalText(F call)
    {
        // A fatal report arrives as a thrown pointer, and the catcher has to delete it. The
        // returned string is built from the text before owned frees the object.
        try {
            call();
        } catch (CErrorObject* error) {
            std::unique_ptr<CErrorObject> owned(error);
            return error->GetAdditionalInfo().c_str();
        }
        return "";
    }

    TestDeviceManagerParts parts;
    // Refers into parts, so it has to be declared after it: members are initialised in the order
    // of declaration.
    IQVScpiParserLanguage& language = parts.Language();
    NoticingHandler handler;
};

TEST_F(LanguageTest, DefaultsAfterConstruction)
{
    EXPECT_EQ(language.GetLanguage(), "SCPI");
    EXPECT_TRUE(language.IsScpi());
    EXPECT_FALSE(language.GetSeparateReplies());
    EXPECT_FALSE(language.GetChannelOptionEnable());
    EXPECT_EQ(language.GetChannelOptionValue(), 64);
    EXPECT_EQ(language.GetErrorQueueStbBit(), 2u);
    EXPECT_EQ(language.GetHpBlockLength(), 0u);
    EXPECT_EQ(language.GetLanguageHandler(), nullptr);
    EXPECT_FALSE(language.GetUseDefaultSuffix());
    EXPECT_EQ(language.GetDefaultSuffix(), 1u);
    EXPECT_TRUE(language.GetBlockLengthHighFirst());
    EXPECT_TRUE(language.GetClearStbOnChange());
    EXPECT_FALSE(language.GetParameterContinuation());
    EXPECT_EQ(language.GetParameterContinuationWait(), 500u);
    EXPECT_FALSE(language.GetHpCommandContinuation());
    EXPECT_EQ(language.GetHpTerminators(), "");
    EXPECT_EQ(language.GetCharacterSet(), "");
    // Both start at 7, a value that is not expected, so the 0 read back proves that the call wrote
    // it.
    uint32_t first = 7;
    uint32_t second = 7;
    language.GetHpReadWaits(&first, &second);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 100u);
    EXPECT_FALSE(language.GetRelaxedSyntax());
    EXPECT_FALSE(language.GetConsumeTrailingWhiteSpace());
    EXPECT_FALSE(language.GetStreamBlockData());
    EXPECT_FALSE(language.GetAbbreviation());
    EXPECT_EQ(language.GetQueryInterruptedMode(), 0u);
    EXPECT_FALSE(language.GetOptionL());
    EXPECT_FALSE(language.GetClsClearsPendingOps());
    EXPECT_EQ(language.GetChannelOptionFlag(), 0);
    EXPECT_EQ(language.GetChannelOptionText(), "");
    // Asking with every bit in the mask gives false only when no flag at all is set.
    EXPECT_FALSE(language.IsModeSet(0xFFFFFFFF));
    EXPECT_TRUE(parts.IsQueryInterruptedDetectionActive());
}

TEST_F(LanguageTest, SameLanguageNameChangesNothing)
{
    // SCPI is already the current language, so the call returns true before it looks at the other
    // values: nothing is stored, no manager is updated and nothing is broadcast.
    EXPECT_TRUE(language.SetLanguage("SCPI", true, true, 9, 5, 12, &handler));
    EXPECT_FALSE(language.GetSeparateReplies());
    EXPECT_EQ(language.GetChannelOptionValue(), 64);
    EXPECT_EQ(language.GetLanguageHandler(), nullptr);
    EXPECT_EQ(parts.appliedToManagers, 0);
    EXPECT_EQ(parts.broadcasts, 0);
}

TEST_F(LanguageTest, OtherLanguageStoresItsValuesAndScpiRestoresTheScpiValues)
{
    // In order: separate replies, channel option enable and value, error queue bit, block length,
    // handler. Each value differs from its default, so every getter below shows a real change.
    EXPECT_TRUE(language.SetLanguage("HPL", true, true, 9, 5, 12, &handler));
    EXPECT_FALSE(language.IsScpi());
    EXPECT_EQ(language.GetLanguage(), "HPL");
    EXPECT_TRUE(language.GetSeparateReplies());
    EXPECT_TRUE(language.GetChannelOptionEnable());
    EXPECT_EQ(language.GetChannelOptionValue(), 9);
    EXPECT_EQ(language.GetErrorQueueStbBit(), 5u);
    EXPECT_EQ(language.GetHpBlockLength(), 12u);
    EXPECT_EQ(language.GetLanguageHandler(), &handler);
    // One language change means one update of the managers and one broadcast.
    EXPECT_EQ(parts.appliedToManagers, 1);
    EXPECT_EQ(parts.broadcasts, 1);

    // Passes the same values as before, but SCPI brings its own: option value 64 instead of 9,
    // error queue bit 2 instead of 5, block length 0 instead of 12 and no handler.
    EXPECT_TRUE(language.SetLanguage("SCPI", true, true, 9, 5, 12, &handler));
    EXPECT_TRUE(language.IsScpi());
    EXPECT_FALSE(language.GetSeparateReplies());
    EXPECT_EQ(language.GetErrorQueueStbBit(), 2u);
    EXPECT_EQ(language.GetChannelOptionValue(), 64);
    EXPECT_EQ(language.GetHpBlockLength(), 0u);
    EXPECT_EQ(language.GetLanguageHandler(), nullptr);
    EXPECT_EQ(parts.appliedToManagers, 2);
    EXPECT_EQ(parts.broadcasts, 2);
}

TEST_F(LanguageTest, QueryInterruptedDetectionFollowsModeLanguageAndReplies)
{
    struct Case {
        const char* language;
        bool separateReplies;
        const char* hpText;
        uint32_t mode;
        bool active;
    };
    // With SCPI, detection is active in mode 0 and off in modes 1 and 2. With another language,
    // mode 0 is active only without separate replies and without HP terminators, as the sixth and
    // seventh rows show, while mode 2 keeps it active.
    const Case cases[] = {
        {"SCPI", false, "", 0, true},   {"SCPI", false, "", 1, false},  {"SCPI", false, "", 2, false},
        {"HPL", false, "", 2, true},    {"HPL", false, "", 0, true},    {"HPL", true, "", 0, false},
        {"HPL", false, "\r", 0, false}, {"HPL", false, "\r", 7, false}, {"HPL", true, "", 1, false},
    };
    for (const Case& c : cases) {
        // A new object for each row, so that no setting of the previous row has an influence.
        TestDeviceManagerParts fresh;
        IQVScpiParserLanguage& l = fresh.Language();
        l.SetHpTerminators(c.hpText);
        l.SetLanguage(c.language, c.separateReplies, false, 0, 2, 0, nullptr);
        // Set last, after the terminators and the language, since the expected flag depends on all
        // three.
        l.SetQueryInterruptedMode(c.mode);
        EXPECT_EQ(fresh.IsQueryInterruptedDetectionActive(), c.active)
            << c.language << " separate " << c.separateReplies << " mode " << c.mode;
    }
}

TEST_F(LanguageTest, DisabledHpModeWithSeparateRepliesIsFatal)
{
    // The fatal report is made in a process of its own and does not touch the one that runs the
    // other tests.
    QvTest::InOwnProcess([&] {
        language.SetLanguage("HPL", true, false, 0, 2, 0, nullptr);
        // Read after SetLanguage(), which broadcasts too; only a broadcast by the failing call
        // would change the number.
        const int broadcastsBefore = parts.broadcasts;
        EXPECT_EQ(FatalText([&] { language.SetQueryInterruptedMode(QvQueryInterrupted_DisabledHp); }),
                  "Query interrupted detection mode \"eQIDisabledHp\" cannot be used with \"SeparateReplies\" set "
                  "to true.");
        // The mode is stored before the combination is checked, so the caller finds the new value
        // in place even though the call threw.
        EXPECT_EQ(language.GetQueryInterruptedMode(), QvQueryInterrupted_DisabledHp) << "the value stays stored";
        EXPECT_EQ(parts.broadcasts, broadcastsBefore) << "nothing is broadcast after the report";
        EXPECT_EQ(language.GetLanguage(), "HPL");
    });
}

TEST_F(LanguageTest, CharacterSetListsEachFlaggedByteOnceInAscendingOrder)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Duplicates vanish and the order follows the byte value, so "zaza" gives "az". Bytes count as
    // unsigned: 0x01 comes before 0xff, although 0xff is negative as a signed char.
    for (const Case& c :
         {Case{"AB", "AB"}, Case{"BA", "AB"}, Case{"zaza", "az"}, Case{"\xff\x01", "\x01\xff"}, Case{"", ""}}) {
        language.SetCharacterSet(c.in.c_str());
        EXPECT_EQ(language.GetCharacterSet(), c.out) << c.in;
    }
    // A null pointer is accepted and gives an empty set.
    language.SetCharacterSet(nullptr);
    EXPECT_EQ(language.GetCharacterSet(), "");
}

TEST_F(LanguageTest, FlagsAreSetAndClearedByMask)
{
    // Traced through the test: setting 4 gives 4, and clearing 1 changes nothing, so a query for 1
    // or 2 is false. Setting 6 gives 6, and clearing 4 leaves 2.
    language.SetModeFlags(4, true);
    language.SetModeFlags(1, false);
    EXPECT_TRUE(language.IsModeSet(4));
    EXPECT_FALSE(language.IsModeSet(1 | 2));
    language.SetModeFlags(6, true);
    language.SetModeFlags(4, false);
    EXPECT_TRUE(language.IsModeSet(2));
    EXPECT_FALSE(language.IsModeSet(4));
}

TEST_F(LanguageTest, ChannelSettingSettersBroadcast)
{
    language.SetChannelOptionFlag(3);
    language.SetChannelOptionText("opt");
    language.SetQueryInterruptedMode(1);
    // One broadcast for each of the three setters. Unlike a language change, they do not update
    // the managers.
    EXPECT_EQ(parts.broadcasts, 3);
    EXPECT_EQ(language.GetChannelOptionFlag(), 3);
    EXPECT_EQ(language.GetChannelOptionText(), "opt");
    EXPECT_EQ(parts.appliedToManagers, 0);
}

TEST_F(LanguageTest, TextsReadWhileAnotherThreadWritesThemStayWhole)
{
    std::thread writer([this] {
        for (int i = 0; i < 2000; ++i) {
            // The two texts differ in length, so each write replaces the contents by something of
            // another size; a read without protection could see a mixture or freed memory.
            language.SetHpTerminators(i % 2 == 0 ? "\r\n" : "a much longer terminator text that needs the heap");
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string text = language.GetHpTerminators();
        // The empty text is valid too, because the reader may come before the first write.
        EXPECT_TRUE(text == "" || text == "\r\n" || text == "a much longer terminator text that needs the heap");
    }
    writer.join();
}

}  // namespace
}  // namespace QvDeviceManagerTest
