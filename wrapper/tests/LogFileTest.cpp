// The C interface's log file: its text reaches the file on flush and on close, a text
// longer than the buffer arrives whole, and a file that cannot be opened fails the stream.

#include <WrapperLogFile.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using WrapperDll::LogFile;

namespace {

// Reads through a stream of its own, so it sees what has reached the file and not what a LogFile
// still holds. A missing file reads as an empty string, just like an empty one.
std::string fileText(const char* path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

TEST(LogFile, TextReachesTheFileOnFlushAndOnClose)
{
    // The temporary stream is destroyed at the end of this statement, so the old text is on disk
    // before the log opens the same file.
    std::ofstream("log.txt") << "left over from an earlier run\n";
    LogFile log;
    log.open("log.txt");
    ASSERT_TRUE(log.good());
    EXPECT_TRUE(log.is_open());
    EXPECT_EQ(fileText("log.txt"), "") << "opening empties the file";
    log << "first " << 42 << '\n';
    EXPECT_EQ(fileText("log.txt"), "") << "held in the buffer until a flush";
    log.flush();
    EXPECT_EQ(fileText("log.txt"), "first 42\n");
    // std::endl flushes after the newline, so no separate flush is needed before reading.
    log << "second" << std::endl;
    EXPECT_EQ(fileText("log.txt"), "first 42\nsecond\n");
    log << "third\n";
    log.close();
    EXPECT_TRUE(log.good());
    EXPECT_FALSE(log.is_open());
    EXPECT_EQ(fileText("log.txt"), "first 42\nsecond\nthird\n");
}

TEST(LogFile, TextsLongerThanTheBufferArriveWholeAndInOrder)
{
    const std::string block(50000, 'a');
    const std::string longer(200000, 'b');
    {
        LogFile log;
        log.open("long.txt");
        // The single characters between the blocks would show up out of place if a long text
        // overtook what is still buffered.
        log << block << 'x' << block << longer << 'y';
        EXPECT_TRUE(log.good());
    }  // the destructor closes
    EXPECT_EQ(fileText("long.txt"), block + 'x' + block + longer + 'y');
}

TEST(LogFile, AFileThatCannotBeOpenedFailsTheStream)
{
    LogFile log;
    log.open("no-such-folder/log.txt");
    EXPECT_TRUE(log.fail());
    EXPECT_FALSE(log.is_open());
    // With the failure flag still set, operator<< would not even try to write, and the bad state
    // checked below could not come from the refused text.
    log.clear();
    log << "nowhere";
    EXPECT_TRUE(log.bad()) << "text without a file is refused";
    log.clear();
    log.close();
    EXPECT_TRUE(log.fail()) << "nothing to close";
    log.clear();
    log.open("log.txt");
    EXPECT_TRUE(log.good()) << "a later open succeeds";
    // log.txt is still open from the lines above, and a second open does not close it first.
    log.open("other.txt");
    EXPECT_TRUE(log.fail()) << "one file at a time";
}
