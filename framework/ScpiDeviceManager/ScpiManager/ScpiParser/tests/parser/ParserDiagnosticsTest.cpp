// What the parser tells the diagnostics: the executed-command count and the
// remote trace of every command text.
#include <string>
#include <vector>

#include "ParserFixture.h"
#include "Platform/QvDebugOutput.h"
#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"

namespace QvParserTest {
namespace {

TEST_F(ParserTest, EveryExecutedCommandIsCounted)
{
    TakeCommandCount();
    for (int i = 0; i < 4; ++i) {
        Run("SYST:TIME?\n");
    }
    Run("NOPE?\n");  // not executed: not counted
    Run("SYST:TIME?\n");
    EXPECT_EQ(sink.calls.size(), 5u);
    EXPECT_EQ(TakeCommandCount(), 5u);
    EXPECT_EQ(TakeCommandCount(), 0u);
}

TEST_F(ParserTest, RemoteTraceShowsTheCommandText)
{
    std::vector<std::string> lines;
    auto previous = QvPlatform::SetDebugOutputSink([&lines](std::string_view line) { lines.emplace_back(line); });
    SetDebugTraceEnabled(true);
    GetDebugTraceSwitches().SetFlags(false, true, false, false);
    Run("SYST:TIME?\n");
    GetDebugTraceSwitches().SetFlags(false, false, false, false);
    Run("SYST:TIME?\n");
    SetDebugTraceEnabled(false);
    QvPlatform::SetDebugOutputSink(std::move(previous));
    EXPECT_EQ(lines, (std::vector<std::string>{"[RemoteTrace] SYST:TIME?\n"}));
}

}  // namespace
}  // namespace QvParserTest
