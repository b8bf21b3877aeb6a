// Runtime-directory placeholders and the separators of expanded paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../component/FatalReport.h"
#include "../support/TestHost.h"
#include "QvRuntimePath.h"

using namespace QvOrvane;
using QvTest::TestHost;
using String = QvUtilityLib::CQvStringEx<64>;

namespace {

class RuntimePath : public ::testing::Test {
protected:
    // The host object is shared by the tests, and some of them set runtimeDirResult to false, so
    // directory and result are set again before each test; otherwise a refusal would leak into the
    // next one.
    void SetUp() override
    {
        TestHost& host = TestHost::Installed();
        host.runtimeDir = "/run/qv";  // the shell appends the separator
        host.runtimeDirResult = true;
        host.Take();
    }
};

// Expands in place on a local buffer and returns a std::string copy, so the result outlives the
// buffer and EXPECT_EQ compares contents, not pointers.
std::string Expanded(const char* path)
{
    String text(path);
    ExpandRuntimePath(text);
    return text.c_str();
}

}  // namespace

TEST_F(RuntimePath, ExpandsPlaceholdersAndWritesOneSeparator)
{
    struct Case {
        const char* path;
        const char* expanded;
    };
    // Doubled backslashes are C++ escapes: the third path is @TEMP, two backslashes, a, one
    // backslash, b. The placeholder gives /run/qv, the pair shrinks to one slash, and the result
    // is /run/qv/a/b. Only a leading pair survives, so ///x loses one slash.
    const std::vector<Case> cases = {
        {"@LOG\\x.log", "/run/qv/x.log"},
        {"@DATA/x.log", "/run/qv/x.log"},
        {"@TEMP\\\\a\\b", "/run/qv/a/b"},
        {"@KEYS/k", "/run/qv/k"},
        {"@UD/u", "/run/qv/u"},
        {"@UD", "/run/qv/"},
        {"@LOG", "/run/qv/"},
        {"@LOGS/x", "@LOGS/x"},  // the placeholder must end at a separator
        {"@Xyz/a", "@Xyz/a"},    // no placeholder for X
        {"@dATA/x", "@dATA/x"},  // compared bytewise
        {"@U", "@U"},            // too short
        {"LOG/@LOG", "LOG/@LOG"},
        {"a//b", "a/b"},
        {"a\\b\\\\c", "a/b/c"},
        {"\\\\server\\share\\\\dir", "//server/share/dir"},  // a network path keeps its pair
        {"//server//share", "//server/share"},
        {"///x", "//x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Expanded(c.path), c.expanded) << c.path;
    }
}

TEST_F(RuntimePath, GetRuntimeDirClearsAndEndsWithTheSeparator)
{
    // Starting from old text proves that the directory replaces the content instead of being
    // appended to it.
    std::string narrow = "stale";
    EXPECT_TRUE(GetRuntimeDir(RuntimeDir_Log, narrow));
    EXPECT_EQ(narrow, "/run/qv/");
    String text("stale");
    EXPECT_TRUE(GetRuntimeDir(RuntimeDir_Temp, text));
    EXPECT_STREQ(text.c_str(), "/run/qv/");

    TestHost::Installed().runtimeDirResult = false;
    EXPECT_FALSE(GetRuntimeDir(RuntimeDir_Log, narrow));
}

TEST_F(RuntimePath, ARefusedDirectoryIsFatal)
{
    TestHost::Installed().runtimeDirResult = false;
    EXPECT_EQ(Expanded("plain\\path"), "plain/path") << "no placeholder, no directory asked";
    // Under the same refusal, @LOG does need the directory, so no path comes back.
    EXPECT_FATAL_REPORT(Expanded("@LOG/x"), "", "GetRuntimeDir(eRuntimeDir, sDir)", -1);
}
