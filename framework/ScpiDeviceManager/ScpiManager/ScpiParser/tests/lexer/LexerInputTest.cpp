// Reading from the input buffer: buffer results, end of message, stepping
// back, and the unit text.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LexerTestUtil.h"
#include "QvEmbeddedShell.h"
#include "QvErrorObject.h"
#include "QvScpiErrorDetail.h"

namespace QvLexerTest {
namespace {

using QvOrvane::CScpiLexer;

// Host of the test process: keeps the messages of the error reports.
class ReportingHost : public QvOrvane::CEmbeddedShell::CDeviceCallbacks {
public:
    std::string GetDeviceName() override { return "LexerTest"; }
    std::string GetSoftwareVersion() override { return "1.0"; }
    bool GetRuntimeDir(int32_t, std::string& directory) override
    {
        directory.clear();
        return true;
    }
    void OnErrorReport(QvOrvane::CErrorObject* pError) override
    {
        messages.push_back(pError->GetAdditionalInfo().c_str());
    }

    std::vector<std::string> messages;

    static ReportingHost& Installed()
    {
        static ReportingHost* host = [] {
            auto* h = new ReportingHost;
            QvOrvane::CEmbeddedShell::SetDeviceCallbacks(h);
            return h;
        }();
        return *host;
    }
};

TEST(LexerInput, AbortResultsStopTheLexer)
{
    for (int32_t abort :
         {QvOrvane::QvScpiInput_DeviceClear, QvOrvane::QvScpiInput_Closed, QvOrvane::QvScpiInput_Stopping}) {
        SCOPED_TRACE(abort);
        // The first read delivers the bytes; the read after them is broken off
        // while a mnemonic is still open.
        LexerOverMessage lex("MEAS");
        lex.buffer.ScriptResults({0, abort});
        EXPECT_EQ(lex.Next(kUnitStart).result, CScpiLexer::kInputAborted);
        EXPECT_EQ(lex.lexer.GetInputState(), abort);
        EXPECT_FALSE(lex.lexer.HasCurrentChar());
        EXPECT_EQ(lex.lexer.GetCurrentChar(), 0);
    }
}

TEST(LexerInput, AbortOnFirstRead)
{
    LexerOverMessage lex("*RST");
    lex.buffer.ScriptResults({QvOrvane::QvScpiInput_DeviceClear});
    EXPECT_EQ(lex.Next(kUnitStart).result, CScpiLexer::kInputAborted);
    EXPECT_EQ(lex.lexer.GetInputState(), QvOrvane::QvScpiInput_DeviceClear);
    EXPECT_EQ(lex.lexer.GetUnitTextCount(), 0u);
}

TEST(LexerInput, UnexpectedResultIsFatal)
{
    // A process takes ten fatal reports only: this one runs in a child of its
    // own, so that the test passes however often it is repeated.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ReportingHost& host = ReportingHost::Installed();
            host.messages.clear();
            LexerOverMessage lex("*RST");
            lex.buffer.ScriptResults({-5});
            QvOrvane::CErrorObject* pThrown = nullptr;
            try {
                lex.Next(kUnitStart);
            } catch (QvOrvane::CErrorObject* pError) {
                pThrown = pError;
            }
            std::unique_ptr<QvOrvane::CErrorObject> owned(pThrown);
            const bool ok = pThrown != nullptr && !pThrown->IsNonFatal() &&
                            pThrown->GetAdditionalInfo() == "Unexpected result code from input buffer." &&
                            host.messages == std::vector<std::string>{"Unexpected result code from input buffer."};
            std::fprintf(stderr, ok ? "fatal as expected\n" : "not the expected fatal report\n");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "fatal as expected");
}

TEST(LexerInput, EndOfMessageIsReadOnce)
{
    LexerOverMessage lex("A");
    EXPECT_EQ(lex.Next(kUnitStart), (Token{0, T::MNEM, "A"}));
    EXPECT_EQ(lex.lexer.GetInputState(), CScpiLexer::kInputEnded);
    const size_t reads = lex.buffer.ReadOffsets().size();
    // Every later character is the end of the message, without reading.
    EXPECT_EQ(lex.Next(kUnitEnd).tokenClass, T::MESS);
    EXPECT_EQ(lex.Next(kUnitEnd).tokenClass, T::MESS);
    EXPECT_EQ(lex.buffer.ReadOffsets().size(), reads);
}

TEST(LexerInput, EmptyMessageAndMissingBuffer)
{
    LexerOverMessage empty("");
    EXPECT_EQ(empty.Next(kUnitStart).tokenClass, T::MESS);
    EXPECT_EQ(empty.lexer.GetInputState(), CScpiLexer::kInputEnded);

    CScpiLexer unbound;
    unbound.SetExpectedTokens(kUnitStart);
    EXPECT_EQ(unbound.GetNextToken(), 0);
    EXPECT_EQ(unbound.GetTokenClass(), T::MESS);
}

TEST(LexerInput, OneReadFetchesEverythingHeld)
{
    LexerOverMessage lex("A;B;C");
    lex.Next(kUnitStart);
    lex.Next(kAfterHeader);
    lex.Next(kUnitStart);
    EXPECT_EQ(lex.buffer.ReadOffsets(), std::vector<uint64_t>{0});
    EXPECT_EQ(lex.lexer.GetInpBufOffs(), 5u);
    EXPECT_EQ(lex.ReadOffset(), 3u);
}

TEST(LexerInput, ReadingResumesAtTheOffset)
{
    LexerOverMessage lex("XX;*CLS");
    lex.lexer.SetInpBufOffs(3);
    EXPECT_EQ(lex.Next(kUnitStart), (Token{0, T::CCMD, "CLS"}));
    EXPECT_EQ(lex.buffer.ReadOffsets().front(), 3u);
}

TEST(LexerInput, BufferReportingFewerBytesHeldThanItReturned)
{
    // The chunk must not run past the bytes the read handed out.
    LexerOverMessage lex("ABC");
    lex.buffer.SetReportedBytesHeld(1);
    EXPECT_EQ(lex.Next(kUnitStart), (Token{0, T::MNEM, "ABC"}));
    EXPECT_EQ(lex.lexer.GetInputState(), CScpiLexer::kInputEnded);
}

TEST(LexerInput, DroppedChunkIsReadAgainFromTheTrueOffset)
{
    LexerOverMessage lex("#3123abc");
    EXPECT_EQ(lex.Next(kParameter).tokenClass, T::ARG_DBLOCK);
    lex.lexer.DropChunk();
    EXPECT_EQ(lex.lexer.GetInpBufOffs(), 5u);
    EXPECT_EQ(lex.lexer.GetUngetCount(), 0u);
    lex.lexer.StepBack(4);  // nothing to step back into
    EXPECT_EQ(lex.lexer.GetInpBufOffs(), 5u);
    EXPECT_EQ(lex.Next(kParameter), (Token{0, T::MNEM, "abc"}));
    EXPECT_EQ(lex.buffer.ReadOffsets(), (std::vector<uint64_t>{0, 5, 8}));
}

TEST(LexerStepBack, BoundedByTheUngetCount)
{
    LexerOverMessage lex("ABC DEF");
    EXPECT_EQ(lex.Next(kUnitStart).text, "ABC");
    EXPECT_EQ(lex.lexer.GetUngetCount(), 3u);
    lex.lexer.StepBack(10);
    EXPECT_EQ(lex.lexer.GetUngetCount(), 0u);
    EXPECT_EQ(lex.lexer.GetUnitTextCount(), 0u);
    EXPECT_EQ(lex.Next(kUnitStart).text, "ABC");

    lex.lexer.ClearUngetCount();
    lex.lexer.StepBack();
    EXPECT_EQ(lex.ReadOffset(), 3u);
    EXPECT_EQ(lex.Next(kAfterHeader).tokenClass, T::HDR);
}

TEST(LexerStepBack, ClearsTheEndOfMessage)
{
    LexerOverMessage lex("AB");
    lex.Next(kUnitStart);
    ASSERT_EQ(lex.lexer.GetInputState(), CScpiLexer::kInputEnded);
    lex.lexer.StepBack(1);
    EXPECT_EQ(lex.lexer.GetInputState(), 0);
    EXPECT_EQ(lex.Next(kUnitStart).text, "B");
}

TEST(LexerUnitText, HoldsTheUnitWithoutItsSeparator)
{
    struct {
        const char* message;
        std::vector<uint32_t> masks;
        const char* text;
    } cases[] = {
        {"AB;CD", {kUnitStart, kAfterHeader}, "AB"},
        {"AB\n", {kUnitStart, kAfterHeader}, "AB"},
        {"AB ;", {kUnitStart, kAfterHeader & ~T::HDR}, "AB "},
        {"*IDN?\n", {kUnitStart, kAfterCommon, kUnitEnd}, "*IDN?"},
        {"X 'a;b'", {kUnitStart, kAfterHeader, kParameter}, "X 'a;b'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        LexerOverMessage lex(c.message);
        lex.Run(c.masks);
        EXPECT_STREQ(lex.lexer.GetUnitText(), c.text);
    }
}

TEST(LexerUnitText, ReadBetweenTokensIsTheUnitSoFar)
{
    // Read after every token, whole and from a buffer that hands out one byte
    // a fetch, also after reads and steps back over fetched bytes.
    struct {
        const char* message;
        std::vector<uint32_t> masks;
        std::vector<const char*> texts;  // after each token
    } cases[] = {
        {"SYST:TIME 12.5E1;DATE 7\n",
         {kUnitStart, kAfterHeader, kAfterHeader, kParameter | T::EXP, kAfterNumber, kAfterNumber},
         {"SYST", "SYST:TIME", "SYST:TIME ", "SYST:TIME 12.5", "SYST:TIME 12.5E1", "SYST:TIME 12.5E1"}},
        {"NAME 'pro;be', #HFF\n",
         {kUnitStart, kAfterHeader, kParameter, kAfterNumber, kParameter, kAfterNumber},
         {"NAME", "NAME ", "NAME 'pro;be'", "NAME 'pro;be', ", "NAME 'pro;be', #HFF", "NAME 'pro;be', #HFF"}},
    };
    for (const bool bBytewise : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.message) + (bBytewise ? " bytewise" : " whole"));
            LexerOverMessage lex(c.message);
            if (bBytewise) {
                lex.buffer.SetReportedBytesHeld(0);
            }
            ASSERT_EQ(c.masks.size(), c.texts.size());
            for (size_t i = 0; i < c.masks.size(); ++i) {
                ASSERT_EQ(lex.Next(c.masks[i]).result, 0);
                EXPECT_STREQ(lex.lexer.GetUnitText(), c.texts[i]) << "after token " << i;
            }
        }
    }
    // Bytes read one at a time and stepped back over, across fetches of one
    // byte each: the text follows the read position.
    LexerOverMessage lex("ABCDEF\n");
    lex.buffer.SetReportedBytesHeld(0);
    for (int i = 0; i < 4; ++i) {
        lex.lexer.ReadCharacter();
    }
    EXPECT_STREQ(lex.lexer.GetUnitText(), "ABCD");
    lex.lexer.StepBack(3);
    EXPECT_STREQ(lex.lexer.GetUnitText(), "A");
    lex.lexer.ReadCharacter();
    lex.lexer.ReadCharacter();
    EXPECT_STREQ(lex.lexer.GetUnitText(), "ABC");
    lex.lexer.StepBack();
    EXPECT_EQ(lex.Next(kUnitStart).text, "CDEF");
    EXPECT_STREQ(lex.lexer.GetUnitText(), "ABCDEF");
}

TEST(LexerUnitText, BytesOutsidePlainAsciiAreEscapedInTheirUnitOnly)
{
    // Each unit's text on its own: a byte above 0x7F or a NUL in one unit,
    // at any place of a fetch, leaves the next unit's text plain.
    const std::string message(
        "X 'a\xFF"
        "b';Y 'c\0d';LONGER:NAME 'abcdefghij\x80';Z\n",
        44);
    const uint32_t quoted[] = {kUnitStart, kAfterHeader, kParameter, kAfterNumber};
    const uint32_t named[] = {kUnitStart, kAfterHeader, kAfterHeader, kParameter, kAfterNumber};
    struct {
        std::vector<uint32_t> masks;
        const char* text;
    } units[] = {
        {{std::begin(quoted), std::end(quoted)}, "X 'a\\xFFb'"},
        {{std::begin(quoted), std::end(quoted)}, "Y 'c\\x00d'"},
        {{std::begin(named), std::end(named)}, "LONGER:NAME 'abcdefghij\\x80'"},
        {{kUnitStart, kAfterHeader}, "Z"},
    };
    for (const bool bBytewise : {false, true}) {
        SCOPED_TRACE(bBytewise ? "bytewise" : "whole");
        LexerOverMessage lex(message);
        if (bBytewise) {
            lex.buffer.SetReportedBytesHeld(0);
        }
        for (const auto& unit : units) {
            lex.lexer.ResetToken();
            for (const Token& token : lex.Run(unit.masks)) {
                ASSERT_EQ(token.result, 0) << unit.text;
            }
            EXPECT_STREQ(lex.lexer.GetUnitText(), unit.text);
        }
    }
    // A byte stepped back over is no longer part of the text.
    LexerOverMessage lex("AB\xC3\n");
    for (int i = 0; i < 3; ++i) {
        lex.lexer.ReadCharacter();
    }
    EXPECT_STREQ(lex.lexer.GetUnitText(), "AB\\xC3");
    lex.lexer.StepBack();
    EXPECT_STREQ(lex.lexer.GetUnitText(), "AB");
    lex.lexer.ReadCharacter();
    EXPECT_STREQ(lex.lexer.GetUnitText(), "AB\\xC3");
}

TEST(LexerUnitText, CutAt128BytesWithTheMark)
{
    const std::string header(200, 'A');
    LexerOverMessage lex(header + "\n");
    EXPECT_EQ(lex.Next(kUnitStart).text, header);
    EXPECT_EQ(lex.lexer.GetUnitTextCount(), 200u);
    EXPECT_EQ(std::string(lex.lexer.GetUnitText()), header.substr(0, 125) + "...");

    // An LF past the kept bytes is not taken off the kept text.
    EXPECT_EQ(lex.Next(kAfterHeader).tokenClass, T::MESS);
    EXPECT_EQ(lex.lexer.GetUnitTextCount(), 201u);
    EXPECT_EQ(std::string(lex.lexer.GetUnitText()), header.substr(0, 125) + "...");

    lex.lexer.ClearUnitText();
    EXPECT_STREQ(lex.lexer.GetUnitText(), "");
}

TEST(LexerUnitText, BytesThatAreNotUtf8AreEscaped)
{
    // 127 bytes; 0xFF takes four as an escape, so the text no longer fits.
    const std::string message = "X '\xFF" + std::string(122, 'B') + "'";
    LexerOverMessage lex(message);
    lex.Run({kUnitStart, kAfterHeader, kParameter});
    EXPECT_EQ(lex.lexer.GetUnitTextCount(), 127u);
    EXPECT_EQ(std::string(lex.lexer.GetUnitText()), "X '\\xFF" + std::string(118, 'B') + "...");
}

TEST(LexerUnitText, LfAsLastKeptByteIsRemoved)
{
    // 128 bytes, then LF as byte 129: the MESS token takes it off.
    const std::string header(128, 'B');
    LexerOverMessage lex(header + "\n");
    lex.Next(kUnitStart);
    EXPECT_EQ(lex.Next(kAfterHeader).tokenClass, T::MESS);
    EXPECT_EQ(lex.lexer.GetUnitTextCount(), 128u);
    EXPECT_EQ(std::string(lex.lexer.GetUnitText()), header);
}

TEST(LexerUnitText, IsTheErrorDetailOfTheUnitBytes)
{
    // Quoted strings take any byte: ASCII, NUL, UTF-8 and bytes that are not
    // UTF-8, below, at and above the kept length.
    const std::string strings[] = {
        "plain",
        std::string("nul\0inside", 10),
        "\x7F",
        "\x01\x1F",
        "caf\xC3\xA9",
        "\xE2\x82\xAC euro",
        "\xF0\x9F\x98\x80",
        "\xC3",
        "\xFF\xFE",
        std::string(120, 'a'),
        std::string(121, 'a'),
        std::string(122, 'a'),
        std::string(123, 'a') + "\xC3\xA9",
        std::string(118, 'b') + "\x80",
        std::string(300, 'c'),
        // Past the first words of the unit.
        std::string(13, 'd') + std::string("\0tail", 5),
        std::string(9, 'e') + "\xC3\xA9",
        std::string(17, 'f') + "\x7F\x01",
        std::string(29, 'g') + "\x80",
    };
    for (const std::string& text : strings) {
        const std::string message = "X '" + text + "'";
        SCOPED_TRACE(message);
        LexerOverMessage lex(message);
        lex.Run({kUnitStart, kAfterHeader, kParameter});
        const size_t count = lex.lexer.GetUnitTextCount();
        ASSERT_EQ(count, message.size());
        const size_t kept = std::min(count, CScpiLexer::kUnitTextSize);
        const std::string expected =
            QvOrvane::MakeErrorDetail(std::string_view(message.data(), kept), CScpiLexer::kUnitTextSize - 1, false,
                                      count > CScpiLexer::kUnitTextSize - 1);
        EXPECT_EQ(std::string(lex.lexer.GetUnitText()), expected);
    }
}

}  // namespace
}  // namespace QvLexerTest
