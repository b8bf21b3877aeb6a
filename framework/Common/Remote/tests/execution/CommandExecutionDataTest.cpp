// The command execution data: reply writing with separators and quoting,
// error recording and completion, typed getters with their SCPI errors,
// numeric suffixes and the part lookups.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "Common/Remote/QvCommandExecutionData.h"
#include "Common/Remote/QvQuoteScpiString.h"
#include "ExecManager.h"
#include "TestHost.h"

using namespace QvOrvane;
using namespace QvExecTest;

namespace {

// The result of a call that has put its error into the data; the number itself is then read with
// GetScpiError.
constexpr int32_t kRecorded = QvScpiExecution_ErrorRecorded;
constexpr int32_t kClosed = QvScpiInput_DeviceClear;

// A keyword parameter carries an index into this table, so the order matters: 1 is ONCE, 4 is
// MAXimum, 5 is MAX. The null pointer ends the table.
const char* const kKeywords[] = {"NOT USED", "ONCE", "ON", "OFF", "MAXimum", "MAX", nullptr};
// The first three suffixes are 1, 13 and 5 and the other 29 are zero. Index 32 is the first one
// outside.
const uint32_t kSuffixes[32] = {1, 13, 5};

// Runs one command over the given parameters.
struct Command {
    // The data gets pointers to manager and params, so both must be declared before it: members
    // are built in the order of declaration. The parameters are moved into params first, which is
    // why the data is built from the member and not from the argument. The 3 and the 17 come back
    // as remote path and command number in the last test.
    explicit Command(std::vector<SScpiParameter> parameters = {}, const char* text = "FOO 1", bool bQuery = false)
        : params(std::move(parameters)),
          data(nullptr, 3, 0, 17, bQuery, kSuffixes, params.size(), params.empty() ? nullptr : params.data(), text,
               &manager)
    {
        data.SetKeywordTable(kKeywords);
    }
    ExecManager manager;
    std::vector<SScpiParameter> params;
    CCommandExecutionData data;
};

// Sets a process locale with a decimal comma for one scope.
class CommaLocale {
public:
    // setlocale answers null when the locale is not installed, and the process locale then stays
    // as it was. Check IsSet before relying on the comma.
    CommaLocale() : m_ok(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {}
    // Goes back to the "C" locale, not to whatever was set before.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool IsSet() const { return m_ok; }

private:
    bool m_ok;
};

}  // namespace

TEST(CommandExecutionData, ValuesAreSeparatedQuotedAndEndTheUnit)
{
    Command command({}, "Q?", true);
    EXPECT_EQ(command.data.WriteInteger(3), 0);
    EXPECT_EQ(command.data.WriteString("a\"b"), 0);
    EXPECT_EQ(command.data.WriteBoolean(true), 0);
    // Writing values doesn't end the unit; CompleteExecution does.
    EXPECT_EQ(command.manager.units, 0);
    EXPECT_EQ(command.data.CompleteExecution(0), 0);
    // Commas go between values and not before the first. The quote inside a\"b is doubled and the
    // text gets quotes around it.
    EXPECT_EQ(command.manager.reply, "3,\"a\"\"b\",1");
    EXPECT_EQ(command.manager.units, 1) << "the unit ends once";
    EXPECT_EQ(command.manager.GetErrorCount(), 0u);
}

TEST(CommandExecutionData, RawValueMaySuppressTheNextSeparator)
{
    Command command;
    // The false drops the comma before the next value, so 5 follows ab directly; from then on the
    // commas are back.
    command.data.WriteRawValue("ab", 2, false);
    command.data.WriteInteger(5);
    command.data.WriteUnsignedInteger(18446744073709551615u);
    command.data.WriteInteger(-7);
    EXPECT_EQ(command.manager.reply, "ab5,18446744073709551615,-7");
}

TEST(CommandExecutionData, DefiniteLengthBlocks)
{
    Command twelve;
    twelve.data.WriteDefiniteLengthBlock("0123456789AB", 12);
    // After the # comes the number of length digits, then the length, then the bytes: 12 has two
    // digits, so the header is #212.
    EXPECT_EQ(twelve.manager.reply, "#2120123456789AB");
    Command empty;
    empty.data.WriteDefiniteLengthBlock(nullptr, 0);
    // An empty block still states its length as one digit, 0, and the pointer may then be null.
    EXPECT_EQ(empty.manager.reply, "#10");
}

TEST(CommandExecutionData, QuoteScpiStringDoublesQuotes)
{
    EXPECT_EQ(QuoteScpiString(""), "\"\"");
    EXPECT_EQ(QuoteScpiString("a\"b"), "\"a\"\"b\"");
    // Two quotes become four, and the enclosing pair makes six.
    EXPECT_EQ(QuoteScpiString("\"\""), "\"\"\"\"\"\"");
}

TEST(CommandExecutionData, AnUnexpectedResultBecomesExecutionErrorWithTheCommand)
{
    Command command;
    // 42 is no result the data knows, so it counts as a failure of the handler: -200 is queued
    // with the command text as detail.
    EXPECT_EQ(command.data.CompleteExecution(42), kRecorded);
    EXPECT_EQ(command.manager.NextErrorText(), "-200,\"Execution error;FOO 1\"");
}

TEST(CommandExecutionData, DetailTextGoesBeforeTheCommand)
{
    Command command;
    EXPECT_EQ(command.data.SetExecutionErrorText("busy"), kRecorded);
    EXPECT_EQ(command.data.CompleteExecution(kRecorded), kRecorded);
    // The detail follows the semicolon, and a comma separates it from the command text.
    EXPECT_EQ(command.manager.NextErrorText(), "-200,\"Execution error;busy,FOO 1\"");

    // Without a command text the detail stands alone, with no comma left over.
    Command untexted({}, nullptr);
    untexted.data.SetQueryOnlyError();
    untexted.data.CompleteExecution(kRecorded);
    EXPECT_EQ(untexted.manager.NextErrorText(), "-103,\"Invalid separator;query only\"");
}

TEST(CommandExecutionData, TheLastErrorWinsAndZeroChangesNothing)
{
    Command command;
    command.data.SetScpiError(-222);
    // Zero means no error, so it is answered with 0 and must not wipe out the -222 recorded
    // before.
    EXPECT_EQ(command.data.SetScpiError(0), 0);
    EXPECT_EQ(command.data.GetScpiError(), -222);
    command.data.SetNoQueryError();
    EXPECT_EQ(command.data.CompleteExecution(kRecorded), kRecorded);
    // The later -103 has replaced -222 by the time the error is queued.
    EXPECT_EQ(command.manager.NextErrorText(), "-103,\"Invalid separator;no query,FOO 1\"");
}

TEST(CommandExecutionData, ResultsThatStayAndResultsThatPass)
{
    // What the handler returned, what completion makes of it, and how many errors are queued.
    // Finished turns into plain success, not-mine and the two input results pass through, and
    // unknown numbers become a recorded error.
    const struct {
        int32_t handler;
        int32_t completed;
        uint64_t errors;
    } rows[] = {{0, 0, 0},
                {QvScpiExecution_Finished, 0, 0},
                {QvScpiExecution_NotMine, QvScpiExecution_NotMine, 0},
                {QvScpiInput_Closed, QvScpiInput_Closed, 0},
                {QvScpiInput_Stopping, QvScpiInput_Stopping, 0},
                {-1, kRecorded, 1},
                {7, kRecorded, 1}};
    for (const auto& row : rows) {
        Command command;
        EXPECT_EQ(command.data.CompleteExecution(row.handler), row.completed) << row.handler;
        EXPECT_EQ(command.manager.GetErrorCount(), row.errors) << row.handler;
    }
}

TEST(CommandExecutionData, AClosedReplyEndsAllWritingQuietly)
{
    Command closed;
    closed.manager.result = kClosed;
    EXPECT_EQ(closed.data.WriteBoolean(true), kClosed);
    EXPECT_EQ(closed.data.WriteString("x"), kClosed);
    // The manager would accept output again, but the data remembers the first closed result. Later
    // writes and the completion return it too, and neither reply nor error appears.
    closed.manager.result = 0;
    EXPECT_EQ(closed.data.WriteInteger(2), kClosed);
    EXPECT_EQ(closed.data.WriteDouble(1.0), kClosed);
    EXPECT_EQ(closed.data.CompleteExecution(0), kClosed);
    EXPECT_EQ(closed.manager.GetErrorCount(), 0u);
    EXPECT_EQ(closed.manager.reply, "");
}

TEST(CommandExecutionData, AFailingWriteBecomesExecutionError)
{
    Command command;
    command.manager.result = -5;
    EXPECT_EQ(command.data.WriteInteger(1), kRecorded);
    // The failed write has already recorded its error, so a working manager doesn't undo it.
    command.manager.result = 0;
    EXPECT_EQ(command.data.CompleteExecution(kRecorded), kRecorded);
    EXPECT_EQ(command.manager.NextErrorText(), "-200,\"Execution error;FOO 1\"");
}

TEST(CommandExecutionData, Int32RangeAndTruncation)
{
    // The range is checked before the fraction is cut off: 2147483647.5 is refused although its
    // whole part would fit. Values in range are cut towards zero, so -1.9 gives -1. A refused
    // number leaves the output at 0.
    const struct {
        const char* text;
        int32_t result;
        int32_t value;
    } rows[] = {{"2147483648", kRecorded, 0},
                {"-2147483648", 0, INT32_MIN},
                {"2147483647", 0, INT32_MAX},
                {"2147483647.5", kRecorded, 0},
                {"1.9", 0, 1},
                {"-1.9", 0, -1},
                {"1E3", 0, 1000}};
    // The same rows run under the \"C\" locale and under one with a decimal comma, since the
    // decimal point of a SCPI number must not depend on the process locale.
    for (int pass = 0; pass < 2; ++pass) {
        CommaLocale locale;
        if (pass == 1 && !locale.IsSet()) {
            // Skipping leaves the test here, but the first pass has already checked every row.
            GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        }
        if (pass == 0) {
            // The object above has just set the comma locale, so the first pass has to switch
            // back.
            std::setlocale(LC_ALL, "C");
        }
        for (const auto& row : rows) {
            Command command({Number(row.text)});
            int32_t value = 0;
            EXPECT_EQ(command.data.GetInt32Parameter(&value, 0), row.result) << row.text << " pass " << pass;
            EXPECT_EQ(value, row.value) << row.text << " pass " << pass;
            EXPECT_EQ(command.data.GetScpiError(), row.result == 0 ? 0 : -222);
        }
    }
}

TEST(CommandExecutionData, WideAndUnsignedRanges)
{
    {
        // The first number is 2^63, one more than an int64_t can hold; the second is its exact
        // lower end.
        Command command({Number("9223372036854775808"), Number("-9223372036854775808")});
        int64_t value = 0;
        EXPECT_EQ(command.data.GetInt64Parameter(&value, 0), kRecorded);
        EXPECT_EQ(command.data.GetInt64Parameter(&value, 1), 0);
        EXPECT_EQ(value, INT64_MIN);
    }
    {
        Command command({Number("18446744073709551616"), Number("-1"), Number("4294967295")});
        uint64_t value = 0;
        EXPECT_EQ(command.data.GetUInt64Parameter(&value, 0), kRecorded);
        // A negative number is out of range for the unsigned getters and doesn't wrap to a large
        // value.
        EXPECT_EQ(command.data.GetUInt64Parameter(&value, 1), kRecorded);
        uint32_t u32 = 0;
        EXPECT_EQ(command.data.GetUInt32Parameter(&u32, 2), 0);
        EXPECT_EQ(u32, 4294967295u);
        EXPECT_EQ(command.data.GetUInt32Parameter(&u32, 1), kRecorded);
    }
    {
        Command command({Number("1E999"), Number("nan")});
        double d = 0;
        EXPECT_EQ(command.data.GetDoubleParameter(&d, 0), kRecorded) << "a range error";
        // Unlike the refused int32 values above, the infinity is handed out together with the
        // error, so callers must look at the result first.
        EXPECT_TRUE(std::isinf(d)) << "the converted value is stored";
        int32_t i = 0;
        EXPECT_EQ(command.data.GetInt32Parameter(&i, 1), kRecorded) << "not a number is out of range";
    }
}

TEST(CommandExecutionData, BooleanParameter)
{
    // A number counts as true from a magnitude of 0.5 on, so 0.4 is false and -0.5 is true. Among
    // the keywords ON and OFF are accepted, from the command's table or as numeric keywords;
    // others give -141, and a string gives -158 even if it reads 1.
    const struct {
        SScpiParameter param;
        int32_t result;
        bool value;
        int16_t error;
    } rows[] = {
        {Number("0.4"), 0, false, 0},
        {Number("-0.5"), 0, true, 0},
        {Number("0.5"), 0, true, 0},
        {Param(ScpiParameter_Keyword, "", 1), kRecorded, false, -141},  // ONCE
        {Param(ScpiParameter_Keyword, "", 2), 0, true, 0},              // ON
        {Param(ScpiParameter_Keyword, "", 3), 0, false, 0},             // OFF
        {Param(ScpiParameter_NumericKeyword, "", ScpiKeyword_On), 0, true, 0},
        {Param(ScpiParameter_NumericKeyword, "", ScpiKeyword_Off), 0, false, 0},
        {Param(ScpiParameter_NumericKeyword, "", ScpiKeyword_Maximum), kRecorded, false, -141},
        {Param(ScpiParameter_String, "1"), kRecorded, false, -158},
    };
    for (const auto& row : rows) {
        Command command({row.param});
        // Starts with the opposite of the expected value, so a getter that wrote nothing would be
        // caught.
        bool value = !row.value;
        EXPECT_EQ(command.data.GetBooleanParameter(&value), row.result) << row.param.m_pText;
        if (row.result == 0) {
            EXPECT_EQ(value, row.value);
        }
        EXPECT_EQ(command.data.GetScpiError(), row.error);
    }
}

TEST(CommandExecutionData, WrongTypesGiveTheirErrors)
{
    // Asking for a number gives an error that depends on the type found, with -100 for a type that
    // is unknown, like 99.
    const struct {
        uint32_t kind;
        int16_t error;
    } rows[] = {{ScpiParameter_None, -109},
                {ScpiParameter_Keyword, -148},
                {ScpiParameter_String, -158},
                {ScpiParameter_Block, -168},
                {ScpiParameter_Expression, -178},
                {ScpiParameter_NumericKeyword, -148},
                {99, -100}};
    for (const auto& row : rows) {
        Command command({Param(row.kind)});
        double value = 0;
        EXPECT_EQ(command.data.GetDoubleParameter(&value, 0), kRecorded);
        EXPECT_EQ(command.data.GetScpiError(), row.error) << row.kind;
    }
    Command numeric({Number("1")});
    std::string text;
    EXPECT_EQ(numeric.data.GetStringParameter(text, 0), kRecorded);
    EXPECT_EQ(numeric.data.GetScpiError(), -128);
    // Index 1 lies past the single parameter and gives the same -109 as an empty one.
    EXPECT_EQ(numeric.data.GetStringParameter(text, 1), kRecorded);
    EXPECT_EQ(numeric.data.GetScpiError(), -109);
}

TEST(CommandExecutionData, ParameterCountChecks)
{
    Command two({Number("1"), Number("2")});
    // The flag asks for the exact count; without it the number is a minimum. Two parameters
    // therefore pass as \"at least 1\", fail as \"exactly 1\" with -115 for too many, and fail as
    // \"at least 3\" with -109 for too few.
    EXPECT_EQ(two.data.CheckParameterCount(2, true), 0);
    EXPECT_EQ(two.data.CheckParameterCount(1, false), 0);
    EXPECT_EQ(two.data.CheckParameterCount(1, true), kRecorded);
    EXPECT_EQ(two.data.GetScpiError(), -115);
    EXPECT_EQ(two.data.CheckParameterCount(3, false), kRecorded);
    EXPECT_EQ(two.data.GetScpiError(), -109);
    EXPECT_EQ(two.data.CheckNoParameter(), kRecorded);
    // A command that takes no parameter has its own code, -108, not the -115 of a wrong count.
    EXPECT_EQ(two.data.GetScpiError(), -108);
    EXPECT_EQ(two.data.CheckParameterType(1, ScpiParameter_Numeric), 0);
    uint32_t type = 0;
    EXPECT_EQ(two.data.GetParameterType(&type, 0), 0);
    EXPECT_EQ(type, ScpiParameter_Numeric);
    Command none;
    EXPECT_EQ(none.data.CheckNoParameter(), 0);
}

TEST(CommandExecutionData, KeywordParameters)
{
    Command command({Param(ScpiParameter_Keyword, "", 4), Param(ScpiParameter_Keyword, "", 5),
                     Param(ScpiParameter_NumericKeyword, "", ScpiKeyword_Default),
                     Param(ScpiParameter_NumericKeyword, "", 9)});
    uint32_t code = 0;
    // A table keyword is matched by its text: MAXimum at index 4 becomes the numeric keyword code
    // 2, while the short entry MAX at index 5 is refused.
    EXPECT_EQ(command.data.GetNumericKeywordParameter(&code, 0), 0);
    EXPECT_EQ(code, 2u) << "MAXimum";
    EXPECT_EQ(command.data.GetNumericKeywordParameter(&code, 1), kRecorded) << "MAX is no exact keyword text";
    EXPECT_EQ(command.data.GetScpiError(), -141);
    EXPECT_EQ(command.data.GetNumericKeywordParameter(&code, 2), 0);
    EXPECT_EQ(code, 3u);
    std::string text;
    EXPECT_EQ(command.data.GetCharacterDataParameter(text, 0), 0);
    EXPECT_EQ(text, "MAXimum");
    // A numeric keyword has its text from its own code and not from the command's table, which
    // holds no DEFault.
    EXPECT_EQ(command.data.GetCharacterDataParameter(text, 2), 0);
    EXPECT_EQ(text, "DEFault");
    // No text belongs to code 9, and that is treated as an internal error with a detail text.
    EXPECT_EQ(command.data.GetCharacterDataParameter(text, 3), kRecorded);
    EXPECT_EQ(command.data.GetErrorDetail(), "Internal error evaluating character data.");
    uint32_t index = 0;
    // As an enum the parameter is just its table index, so the MAX refused above is fine here.
    EXPECT_EQ(command.data.GetEnumParameter(&index, 1), 0);
    EXPECT_EQ(index, 5u);
}

TEST(CommandExecutionData, StringsExpressionsAndBlocks)
{
    SScpiParameter withNul = Param(ScpiParameter_String, "a");
    // The length is given because the text holds a zero byte; a copy that treats it as a C string
    // would stop after the a.
    withNul.SetBufferText("a\0b", 3);
    Command command({withNul, Param(ScpiParameter_Block)});
    std::string text;
    EXPECT_EQ(command.data.GetStringParameter(text, 0), 0);
    EXPECT_EQ(text, std::string("a\0b", 3));
    IQVScpiBlockData* block = nullptr;
    uint64_t length = 0;
    EXPECT_EQ(command.data.GetBlockDataParameter(&block, &length), kRecorded) << "no block interface";
    // The parameter has the right type but nothing to read the block from, so this is an execution
    // error and not a type error.
    EXPECT_EQ(command.data.GetScpiError(), -200);

    Command expression({Param(ScpiParameter_Expression, "1,(2)")});
    EXPECT_EQ(expression.data.GetExpressionParameter(text), 0);
    EXPECT_EQ(text, "1,(2)");
    EXPECT_EQ(expression.data.GetBlockDataParameter(&block, &length), kRecorded);
    // The code is the one for a missing parameter, so the getter doesn't judge the expression at
    // index 0 as a wrong type.
    EXPECT_EQ(expression.data.GetScpiError(), -109);
}

TEST(CommandExecutionData, NumericSuffixes)
{
    QvTest::TestHost& host = QvTest::TestHost::Installed();
    host.Take();
    Command command;
    int32_t value = 0;
    EXPECT_EQ(command.data.GetNumericSuffix(&value, 2), 0);
    EXPECT_EQ(value, 5);
    // The suffix 13 lies outside 1 to 12. The caller gets the value along with the error and must
    // not use it unchecked.
    EXPECT_EQ(command.data.GetNumericSuffixWithRangeCheck(&value, 1, 1, 12), kRecorded);
    EXPECT_EQ(value, 13) << "handed out before the check";
    EXPECT_EQ(command.data.GetScpiError(), -114);
    // A suffix out of range is the sender's mistake and leaves no report at the host.
    EXPECT_TRUE(host.Take().empty());
    // An index past the 32 suffixes is a mistake in the command's own code, so it gives -200 and a
    // non-fatal report as well.
    EXPECT_EQ(command.data.GetNumericSuffix(&value, 32), kRecorded);
    EXPECT_EQ(command.data.GetScpiError(), -200);
    EXPECT_EQ(command.data.GetErrorDetail(), "Internal error: command implementation broken.");
    auto reports = host.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Invalid numeric suffix index.");
    EXPECT_TRUE(reports[0].nonFatal);
}

TEST(CommandExecutionData, DoublesAndRegisterValuesGoThroughTheFormatPart)
{
    Command command;
    EXPECT_EQ(command.data.WriteInteger(1), 0);
    EXPECT_EQ(command.data.WriteDouble(12.5), 0);
    EXPECT_EQ(command.data.WriteFloat(0.5f), 0);
    // Doubles and floats get their text from the manager's format part, but they share the comma
    // handling with the integers.
    EXPECT_EQ(command.manager.reply, "1,1.250000E+01,5.000000E-01");

    Command reg;
    reg.manager.SetRegisterFormat(ScpiRegisterFormat_Hexadecimal);
    EXPECT_EQ(reg.data.WriteRegisterValue(32), 0);
    EXPECT_EQ(reg.data.CompleteExecution(0), 0);
    // 32 is 20 in hexadecimal, and #H marks the base.
    EXPECT_EQ(reg.manager.reply, "#H20");
    EXPECT_EQ(reg.manager.units, 1) << "a register value is its own unit; no second unit end";

    Command missing;
    // Without a format part a double can't be written, and the lookup failure becomes an execution
    // error.
    missing.manager.bFormatPart = false;
    EXPECT_EQ(missing.data.WriteDouble(1.0), kRecorded);
    EXPECT_EQ(missing.data.GetScpiError(), -200);
}

TEST(CommandExecutionData, RegisterLookup)
{
    QvTest::TestHost& host = QvTest::TestHost::Installed();
    host.Take();
    Command command;
    IQVScpiStatusRegister* reg = nullptr;
    EXPECT_EQ(command.data.GetRegisterInterface("STATus:QUEStionable", &reg), 0);
    EXPECT_NE(reg, nullptr);
    // The status system is there but has no register under this path; the detail text tells this
    // apart from the case below.
    EXPECT_EQ(command.data.GetRegisterInterface("STATus:NONE", &reg), kRecorded);
    EXPECT_EQ(command.data.GetErrorDetail(), "missing status register");
    // Now the path is valid, but the whole status part is gone, so the lookup fails one step
    // earlier.
    command.manager.bStatusPart = false;
    EXPECT_EQ(command.data.GetRegisterInterface("STATus:QUEStionable", &reg), kRecorded);
    EXPECT_EQ(command.data.GetErrorDetail(), "missing status system");
    auto reports = host.Take();
    // Both failures also reached the host, in the order they happened.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "Scpi status register command error");
    EXPECT_EQ(reports[1].message, "Component doesn't provide IQVScpiStatusManagement interface.");
}

TEST(CommandExecutionData, PartsAreFoundThroughTheOutputBuffer)
{
    Command command;
    // The manager is one object with several interface parts at possibly different addresses, so
    // each expected pointer is cast to the interface in question.
    EXPECT_EQ(command.data.GetErrorManagement(), static_cast<IQVScpiErrorManagement*>(&command.manager));
    EXPECT_EQ(command.data.GetStatusManagement(), static_cast<IQVScpiStatusManagement*>(&command.manager));
    EXPECT_EQ(command.data.GetSubsystemFormat(), static_cast<IQVScpiSubsystemFormat*>(&command.manager));
    // A part the manager doesn't offer is answered with null, which callers have to check.
    EXPECT_EQ(command.data.GetDeviceManagement(), nullptr);
    EXPECT_EQ(command.data.GetRemotePath(), 3u);
    EXPECT_TRUE(command.data.IsSetting());
    EXPECT_EQ(command.data.GetCommand(), 17u);
    // Data built without a manager answers null for its parts and 0xFFFFFFFF for path and command.
    CCommandExecutionData empty;
    EXPECT_EQ(empty.GetErrorManagement(), nullptr);
    EXPECT_EQ(empty.GetRemotePath(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetCommand(), 0xFFFFFFFFu);
}
