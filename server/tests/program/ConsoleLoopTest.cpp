// The console loop's spinner and its output.
#include <Taviron/ServerApplication.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Taviron::CServerApplication;

TEST(ConsoleLoop, SpinnerStepsDashBackslashSlashAndAnythingElseToDash)
{
    EXPECT_EQ(CServerApplication::NextSpinnerChar('-'), '\\');
    // The three characters form a ring, and the last two checks show that any start outside it
    // enters at the dash.
    EXPECT_EQ(CServerApplication::NextSpinnerChar('\\'), '/');
    EXPECT_EQ(CServerApplication::NextSpinnerChar('/'), '-');
    EXPECT_EQ(CServerApplication::NextSpinnerChar('x'), '-');
    EXPECT_EQ(CServerApplication::NextSpinnerChar('\0'), '-');
}

TEST(ConsoleLoop, PrintsAnEmptyLineThenRedrawsTheLineInPlaceEveryPeriodUntilStopped)
{
    CServerApplication application(nullptr);
    std::ostringstream out;
    int waits = 0;
    std::chrono::milliseconds asked{0};
    application.RunConsoleLoop(
        [&](std::chrono::milliseconds wait) {
            asked = wait;
            // The function returns true to end the loop, here at the fourth call. It does not
            // sleep, so the test takes no real time.
            return ++waits == 4;
        },
        out);
    // 27 backspaces cover the 26 characters of the text, its final blank included, plus the
    // spinner character.
    const std::string erase(27, '\b');
    const std::string line = "Execution loop is running ";
    // The first spinner drawn is the backslash, the successor of the dash. Four drawings for four
    // waits show that the loop draws before it waits, and a line feed closes the output.
    EXPECT_EQ(out.str(),
              "\n\n" + erase + line + "\\" + erase + line + "/" + erase + line + "-" + erase + line + "\\" + "\n");
    EXPECT_EQ(asked, std::chrono::milliseconds(500));
}

// Standard output that is no terminal: the line once, and nothing more while the loop waits.
TEST(ConsoleLoop, WithoutTheSpinnerWritesTheLineOnceAndWaitsInPeriods)
{
    CServerApplication application(nullptr);
    std::ostringstream out;
    int waits = 0;
    std::chrono::milliseconds asked{0};
    application.RunConsoleLoop(
        [&](std::chrono::milliseconds wait) {
            asked = wait;
            // Fifty waits of 500 ms stand for 25 seconds of running, during which nothing more may
            // be written.
            return ++waits == 50;
        },
        out, false);
    EXPECT_EQ(out.str(), "\n\nExecution loop is running \n");
    EXPECT_EQ(waits, 50);
    EXPECT_EQ(asked, std::chrono::milliseconds(500));
}

}  // namespace
