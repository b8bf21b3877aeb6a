// The standard SCPI command errors that malformed program messages give,
// each reported once with the text of the failed unit, and the sink not called.
#include "ParserFixture.h"

namespace QvParserTest {
namespace {

struct SErrorCase {
    std::string message;
    int16_t error;
    const char* unitText;
};

TEST_F(ParserTest, StandardCommandErrors)
{
    const std::string digits41(41, '1');
    const SErrorCase cases[] = {
        {"SYST:DATE #B102\n", -102, "SYST:DATE #B102"},  // syntax error: no binary digit
        {"SYST:TIME #HFG\n", -102, "SYST:TIME #HFG"},
        {"SYST:TIME 'abc\n", -102, "SYST:TIME 'abc\n"},  // message ends inside a string (the LF is part of it)
        {"SYST:DATE 7,8\n", -103, "SYST:DATE 7,8"},      // invalid separator
        {"SYST:PRES 5\n", -103, "SYST:PRES 5"},
        {"SYST:COUN 1.5\n", -104, "SYST:COUN 1.5"},  // data type error
        {"SYST:DATE 7 8\n", -108, "SYST:DATE 7 8"},  // parameter not allowed
        {"SYST:DATE\n", -109, "SYST:DATE"},          // missing parameter
        {"SYST:TIME;\n", -109, "SYST:TIME"},
        {"SYSTEMXXXXXXX:TIME?\n", -112, "SYSTEMXXXXXXX:TIME?"},  // program mnemonic too long
        {"MEAS123456:VOLT?\n", -114, "MEAS123456:VOLT?"},        // header suffix out of range
        {"SYST2:TIME?\n", -114, "SYST2:TIME?"},
        {"SYST:TIME 1E123456\n", -123, "SYST:TIME 1E123456"},                // exponent too large
        {"SYST:TIME " + digits41 + "\n", -124, nullptr},                     // too many digits
        {"SYST:MODE 5\n", -128, "SYST:MODE 5"},                              // numeric data not allowed
        {"SYST:FREQ 5 XYZ\n", -131, "SYST:FREQ 5 XYZ"},                      // invalid suffix
        {"SYST:FREQ 5 ABCDEFGHIJKLM\n", -134, "SYST:FREQ 5 ABCDEFGHIJKLM"},  // suffix too long
        {"SYST:TIME ABC\n", -141, "SYST:TIME ABC"},                          // invalid character data
        {"SYST:TIME ABCDEFGHIJKLM\n", -144, "SYST:TIME ABCDEFGHIJKLM"},      // character data too long
        {"SYST:DATE ABC\n", -148, "SYST:DATE ABC"},                          // character data not allowed
        {"SYST:DATE 'a'\n", -158, "SYST:DATE 'a'"},                          // string data not allowed
        {"SYST:DATA #15ab\n", -161, "SYST:DATA #15"},                        // invalid block data
        {"SYST:DATA #0abc", -161, "SYST:DATA #0"},                           // indefinite block without LF
        {"SYST:DATE #13abc\n", -168, "SYST:DATE #13"},                       // block data not allowed
        {"SYST:DATE (1)\n", -178, "SYST:DATE (1)"},                          // expression data not allowed
    };
    for (const SErrorCase& c : cases) {
        sink.calls.clear();
        EXPECT_EQ(RunLast(c.message), QvScpiParser_MessageComplete) << c.message;
        EXPECT_TRUE(sink.calls.empty()) << c.message;
        const std::vector<SQueuedError> queued = TakeErrors();
        ASSERT_EQ(queued.size(), 1u) << c.message;
        EXPECT_EQ(queued[0].code, c.error) << c.message;
        const std::string expectedText = c.unitText != nullptr ? c.unitText : c.message.substr(0, c.message.size() - 1);
        EXPECT_EQ(queued[0].text, expectedText) << c.message;
    }
}

// A quote opens a string only where program data may stand; in a header it
// is an invalid character. The unit is skipped to its LF, which still ends
// the message, and the message after it is parsed as usual.
TEST_F(ParserTest, QuoteInAHeaderIsASyntaxErrorThatTheLineFeedEnds)
{
    const SErrorCase cases[] = {
        {"SYST:TIME'x\n", -103, "SYST:TIME'x"}, {"SYST:TIME?'x\n", -103, "SYST:TIME?'x"},
        {"SYST'a;b'\n", -103, "SYST'a"},        {"'SYST:TIME?\n", -103, "'SYST:TIME?"},
        {"SYST:TIME?;'x\n", -103, "'x"},  // the next unit begins in header position
    };
    for (const SErrorCase& c : cases) {
        SCOPED_TRACE(c.message);
        sink.calls.clear();
        EXPECT_EQ(RunLast(c.message + "SYST:TIME?\n"), QvScpiParser_MessageComplete);
        const std::vector<SQueuedError> queued = TakeErrors();
        ASSERT_FALSE(queued.empty());
        EXPECT_EQ(queued[0].code, c.error);
        EXPECT_EQ(queued[0].text, c.unitText);
        const size_t runBefore = sink.calls.size();
        int32_t result = 0;
        for (int i = 0; i < 10 && result == 0; ++i) {
            result = RunOnce();
        }
        EXPECT_EQ(result, QvScpiParser_MessageComplete);
        ASSERT_EQ(sink.calls.size(), runBefore + 1) << "the next message runs";
        EXPECT_TRUE(TakeErrors().empty());
        EXPECT_EQ(sink.calls.back().command, static_cast<uint32_t>(kTimeQuery));
    }
}

TEST_F(ParserTest, UndefinedHeaderIsLeftToTheNextParser)
{
    // -113 is not reported here: the manager offers the message on and the
    // fallback parser reports it.
    for (const char* message : {"SYSTE:TIME?\n", "SYST:TIMER?\n", "VOLT?\n", "SYST:TIME:X?\n"}) {
        EXPECT_EQ(RunLast(message), QvScpiParser_NotTaken) << message;
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, DigitLimitsOfNumbers)
{
    const std::pair<std::string, const char*> accepted[] = {
        {"SYST:TIME " + std::string(40, '9') + "\n", nullptr},
        {"SYST:TIME 0000" + std::string(40, '9') + "\n", nullptr},  // leading zeros do not count
        {"SYST:TIME 1E99999\n", "1E99999"},
        {"SYST:TIME 1E-0000099999\n", "1E-99999"},
    };
    for (const auto& [message, text] : accepted) {
        sink.calls.clear();
        EXPECT_EQ(RunLast(message), QvScpiParser_MessageComplete) << message;
        ASSERT_EQ(sink.calls.size(), 1u) << message;
        if (text != nullptr) {
            EXPECT_EQ(sink.calls[0].texts[0], text);
        } else {
            EXPECT_EQ(sink.calls[0].texts[0], std::string(40, '9'));
        }
    }
    EXPECT_TRUE(TakeErrors().empty());
}

}  // namespace
}  // namespace QvParserTest
