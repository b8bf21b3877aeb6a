// Input from any client that must not overflow the parser's fixed limits,
// block its thread or succeed silently.
#include <cstring>

#include "ParserFixture.h"
#include "QvLargeInteger.h"

namespace QvParserTest {
namespace {

using ::testing::ElementsAre;
using ::testing::Return;

// Builds a header of count equal levels: Levels(3, "?\n") gives "N:N:N?\n".
std::string Levels(int count, const char* ending)
{
    std::string header;
    for (int i = 0; i < count; ++i) {
        header += i == 0 ? "N" : ":N";
    }
    return header + ending;
}

// The limit is tested from both sides: 32 levels run the command at the bottom of the tree, 33 and
// more are not taken and queue no error. The limit also counts the levels a unit inherits from the
// header before it.
TEST_F(ParserTest, HeadersDeeperThanThirtyTwoLevelsAreUndefined)
{
    RecordingSink deep;
    AddSet("Deep", DeepTree(32), deep);
    EXPECT_EQ(RunLast(Levels(32, "?\n")), QvScpiParser_MessageComplete);
    ASSERT_EQ(deep.calls.size(), 1u);
    EXPECT_EQ(deep.calls[0].command, 5u);
    for (int count : {33, 40, 200}) {
        EXPECT_EQ(RunLast(Levels(count, "?\n")), QvScpiParser_NotTaken) << count;
        EXPECT_EQ(RunLast(Levels(count, " 5;N?\n")), QvScpiParser_NotTaken) << count;
    }
    // A path of 31 levels leaves room for one more level only.
    EXPECT_THAT(Run(Levels(32, "?;N?\n")), ElementsAre(0, QvScpiParser_MessageComplete));
    // The inherited 31 levels and two more make 33, so the second unit is not taken although it is
    // short itself.
    EXPECT_THAT(Run(Levels(32, "?;N:N?\n")), ElementsAre(0, QvScpiParser_NotTaken));
    // One call from the first message, two from the pair that both ran, and one from the first
    // unit of the last message.
    EXPECT_EQ(deep.calls.size(), 4u);
    EXPECT_TRUE(TakeErrors().empty());
}

// A refused header still completes the message and shows only in the error queue: -114 for the
// numeric suffix, -112 for the mnemonic. A header within the limits that no set knows gives
// NotTaken instead, which is how the accepted lengths are recognised here.
TEST_F(ParserTest, LongSuffixesAndLongMnemonicsAreRefused)
{
    const std::string manyDigits(300, '9');
    EXPECT_EQ(RunLast("MEAS" + manyDigits + ":VOLT" + manyDigits + "?\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(TakeErrors().at(0).code, -114);
    EXPECT_EQ(RunLast("SYST:" + std::string(2000, 'T') + "?\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(TakeErrors().at(0).code, -112);

    // The abbreviation flag admits mnemonics of 1024 characters, the
    // relaxed syntax 24: neither overruns a level.
    ON_CALL(language, GetAbbreviation()).WillByDefault(Return(true));
    // 1000 letters stay below the limit of 1024 and the five digits count as a suffix, so the
    // header gets as far as the look-up and fails there. The 1025 letters of the next message fail
    // on length alone.
    EXPECT_EQ(RunLast("SYST:" + std::string(1000, 'T') + std::string(5, '7') + "?\n"), QvScpiParser_NotTaken);
    EXPECT_EQ(RunLast("SYST:" + std::string(1025, 'T') + "?\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(TakeErrors().at(0).code, -112);
    ON_CALL(language, GetAbbreviation()).WillByDefault(Return(false));
    ON_CALL(language, GetRelaxedSyntax()).WillByDefault(Return(true));
    EXPECT_EQ(RunLast("SYST:" + std::string(24, 'T') + "12345?\n"), QvScpiParser_NotTaken);
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(ParserTest, RadixNumberWithUnitKeepsItsWholeText)
{
    // About 1020 decimal digits: with the unit the text outgrows the record's buffer.
    const std::string hex = "1" + std::string(846, '0');
    std::string decimal;
    ASSERT_TRUE(ConvertNumberTextRadix(16, hex, 10, &decimal));
    ASSERT_GT(decimal.size(), 1015u);
    ASSERT_LT(decimal.size(), 1024u);
    EXPECT_EQ(RunLast("SYST:FREQ #H" + hex + " KHZ\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].texts[0], decimal + " kHZ");
    EXPECT_EQ(sink.calls[0].parameters[0].m_iGivenUnit, 2);
    EXPECT_TRUE(TakeErrors().empty());
}

// Written in decimal, the three numbers have about 1084, 1205 and 180,000 digits. Each is replaced
// by the same fixed value without an error, and the unit HZ is added though the message names
// none.
TEST_F(ParserTest, HugeRadixNumbersBecomeTheOverflowValue)
{
    for (const std::string& number :
         {"#H1" + std::string(900, '0'), "#B1" + std::string(4000, '0'), "#Q7" + std::string(200000, '7')}) {
        sink.calls.clear();
        EXPECT_EQ(RunLast("SYST:FREQ " + number + "\n"), QvScpiParser_MessageComplete);
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_EQ(sink.calls[0].texts[0], "9.91E37 HZ");
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// Compares the parser's conversion with ConvertNumberTextRadix on 400 digit strings for each
// radix.
TEST_F(ParserTest, RadixNumbersReachTheSinkAsTheLargeIntegerWritesThem)
{
    // Digit strings up to a few digits beyond 64 bits, leading zeros and
    // lower-case hexadecimal digits among them.
    struct SRadix {
        char letter;
        int radix;
        const char* digits;
        size_t maxLength;
    };
    // The longest strings pass 64 bits in each radix: 19 hexadecimal digits hold 76 bits, 67
    // binary digits 67 and 24 octal digits 72.
    const SRadix radixes[] = {{'H', 16, "0123456789ABCDEFabcdef", 19}, {'B', 2, "01", 67}, {'Q', 8, "01234567", 24}};
    // A fixed seed gives the same strings in each run, so a failure can be repeated. It must not
    // be 0, because the shifts and exclusive-ors below would then yield 0 for ever.
    uint32_t random = 2463534242u;
    auto next = [&random] {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random;
    };
    for (const SRadix& r : radixes) {
        for (int i = 0; i < 400; ++i) {
            const size_t length = 1 + next() % r.maxLength;
            std::string digits;
            for (size_t k = 0; k < length; ++k) {
                // In every third string the first quarter is zeros: of 16 digits, the first four.
                digits += k < length / 4 && i % 3 == 0 ? '0' : r.digits[next() % std::strlen(r.digits)];
            }
            std::string expected;
            ASSERT_TRUE(ConvertNumberTextRadix(r.radix, digits, 10, &expected));
            sink.calls.clear();
            const std::string message = std::string("SYST:TIME #") + r.letter + digits + "\n";
            EXPECT_EQ(RunLast(message), QvScpiParser_MessageComplete) << message;
            ASSERT_EQ(sink.calls.size(), 1u) << message;
            EXPECT_EQ(sink.calls[0].texts.at(0), expected) << message;
        }
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// The text loses a plus sign, leading zeros and an exponent of zero altogether, while m_iExponent
// holds the signed value.
TEST_F(ParserTest, ExponentsReachTheSinkAsTextAndValue)
{
    struct SCase {
        const char* exponent;
        const char* text;
        int32_t value;
    };
    const SCase cases[] = {
        {"0", "1", 0},
        {"-0", "1", 0},
        {"+0", "1", 0},
        {"000", "1", 0},
        {"7", "1E7", 7},
        {"+7", "1E7", 7},
        {"-7", "1E-7", -7},
        {"0012", "1E12", 12},
        {"-0012", "1E-12", -12},
        {"99999", "1E99999", 99999},
        {"-99999", "1E-99999", -99999},
        {"0099999", "1E99999", 99999},
    };
    for (const SCase& c : cases) {
        sink.calls.clear();
        const std::string message = std::string("SYST:TIME 1E") + c.exponent + "\n";
        EXPECT_EQ(RunLast(message), QvScpiParser_MessageComplete) << message;
        ASSERT_EQ(sink.calls.size(), 1u) << message;
        EXPECT_EQ(sink.calls[0].texts.at(0), c.text) << message;
        EXPECT_EQ(sink.calls[0].parameters.at(0).m_iExponent, c.value) << message;
    }
    EXPECT_TRUE(TakeErrors().empty());
    // Six significant digits are too many, whereas "0099999" above passes with seven characters
    // because leading zeros do not count. The queued text is the unit without its line end.
    EXPECT_EQ(RunLast("SYST:TIME 1E123456\n"), QvScpiParser_MessageComplete);
    EXPECT_THAT(TakeErrors(), ElementsAre(SQueuedError{-123, "SYST:TIME 1E123456"}));
}

// Each header of this tree has one form with a command and one without. CONF? needs its parameter
// and reports -109 when it is absent; CFG takes none and reports -108 when one is given.
TEST_F(ParserTest, FormWithoutCommandNumberIsAnError)
{
    RecordingSink formless;
    AddSet("Formless", FormlessTree(), formless);
    EXPECT_EQ(RunLast("CONF?\n"), QvScpiParser_MessageComplete);
    EXPECT_THAT(TakeErrors(), ElementsAre(SQueuedError{-109, "CONF?"}));
    EXPECT_EQ(RunLast("CFG 5\n"), QvScpiParser_MessageComplete);
    EXPECT_THAT(TakeErrors(), ElementsAre(SQueuedError{-108, "CFG 5"}));
    EXPECT_TRUE(formless.calls.empty());
    EXPECT_EQ(RunLast("CONF? 2;CFG\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(formless.calls.size(), 2u);
    EXPECT_EQ(formless.calls[0].command, 5u);
    EXPECT_EQ(formless.calls[1].command, 6u);
}

TEST_F(ParserTest, StrayBytesAreRefusedNotCrashed)
{
    // The explicit lengths fix how many bytes are taken whatever their values. Two of the inputs
    // have no line end, so the parser must also finish when the data simply stops.
    const std::string inputs[] = {std::string("SYST:TIME \xff\xfe\n", 13), std::string("\x80\x80\x80", 3),
                                  std::string("SYST:NAME '\xc3'\n"),       std::string(1, '\0'),
                                  std::string("SYST:TIME 1E\n"),           std::string("#(99999999999999999999999)\n")};
    for (const std::string& message : inputs) {
        // Either outcome is accepted, but a run still returning 0 after the last permitted unit
        // fails.
        const int32_t result = RunLast(message);
        EXPECT_TRUE(result == QvScpiParser_MessageComplete || result == QvScpiParser_NotTaken) << result;
    }
}

}  // namespace
}  // namespace QvParserTest
