// Resolving a file named by a remote setting inside the device's data directory.
#include "DataPath.h"

#include <filesystem>
#include <system_error>

namespace corvel {

namespace {

namespace fs = std::filesystem;

// A purely textual test on each path as given: an empty path has no parts and passes, while
// "a/../b" is refused even though it would end up inside. Root name and root directory are tested
// too, because on Windows "C:x" and "/x" are not absolute yet replace part of the path they are
// joined to.
bool Confined(const fs::path& relative)
{
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
        return false;
    }
    for (const fs::path& part : relative) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

}  // namespace

DataPathResult ResolveDataPath(const std::string& dataDirectory, const std::string& folder, const std::string& name,
                               std::string& resolved)
{
    const fs::path folderPath(folder);
    const fs::path namePath(name);
    if (!Confined(folderPath) || !Confined(namePath)) {
        return DataPathResult::Refused;
    }
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::path(dataDirectory), ec);
    if (ec) {
        return DataPathResult::Refused;
    }
    // Follows links in the part that exists, so the file itself may still be missing. The root was
    // resolved the same way, which keeps the two comparable.
    const fs::path full = fs::weakly_canonical(root / folderPath / namePath, ec);
    if (ec) {
        return DataPathResult::Refused;
    }
    // With root "/data", "/data/a" gives "a" but "/other" gives "../other"; an empty result means
    // that no relative path exists.
    const fs::path relative = full.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") {
        return DataPathResult::Refused;
    }
    resolved = full.string();
    return DataPathResult::Inside;
}

}  // namespace corvel
