// Files named by remote settings stay inside the data directory.
#include "DataPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using corvel::DataPathResult;
namespace fs = std::filesystem;

// Checks ResolveDataPath against a real folder tree with symbolic links, rebuilt before each test.
// SetUp lays out data beside a sibling data-other, and Resolve passes data as the base directory
// and keeps the answered path in resolved for the assertions.
class DataPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::current_path() / "paths";
        // Leftovers of an earlier run must go, since creating a link under an existing name
        // throws; remove_all deletes links without following them.
        fs::remove_all(root);
        fs::create_directories(root / "data" / "sub");
        fs::create_directories(root / "data-other");
        // The link up leads out of data to its parent, while inner stays within data.
        fs::create_directory_symlink(root, root / "data" / "up");
        fs::create_directory_symlink(root / "data" / "sub", root / "data" / "inner");
    }
    DataPathResult Resolve(const std::string& folder, const std::string& name)
    {
        // Emptied so that the path of an earlier call cannot satisfy a later comparison.
        resolved.clear();
        return corvel::ResolveDataPath((root / "data").string(), folder, name, resolved);
    }
    fs::path root;
    std::string resolved;
};

TEST_F(DataPathTest, NamesInsideResolveBelowTheDataDirectory)
{
    EXPECT_EQ(DataPathResult::Inside, Resolve("", "a.csv"));
    EXPECT_EQ((root / "data" / "a.csv").string(), resolved);
    EXPECT_EQ(DataPathResult::Inside, Resolve("sub", "b.csv"));
    EXPECT_EQ((root / "data" / "sub" / "b.csv").string(), resolved);
    EXPECT_EQ(DataPathResult::Inside, Resolve("./sub/", "./c.csv"));
    EXPECT_EQ(DataPathResult::Inside, Resolve("inner", "d.csv"));
    // The expected path has the link replaced by its target: inner/d.csv becomes sub/d.csv.
    EXPECT_EQ((root / "data" / "sub" / "d.csv").string(), resolved);
    // A link that leads back inside is followed.
    EXPECT_EQ(DataPathResult::Inside, Resolve("", "up/data/e.csv"));
    EXPECT_EQ((root / "data" / "e.csv").string(), resolved);
}

TEST_F(DataPathTest, AbsoluteDotDotAndEscapingLinksAreRefused)
{
    // The name data-other begins with the characters of data, so a plain text prefix comparison
    // would let it through.
    const std::pair<const char*, const char*> refused[] = {
        {"", "/etc/passwd"},
        {"/etc", "passwd"},
        {"", "../x"},
        {"..", "x"},
        {"sub/../..", "x"},
        {"", "sub/../../x"},
        {"", "../data-other/x"},
        {"up", "x"},
        {"up", "data-other/x"},
    };
    for (const auto& [folder, name] : refused) {
        EXPECT_EQ(DataPathResult::Refused, Resolve(folder, name)) << folder << " " << name;
    }
}

}  // namespace
