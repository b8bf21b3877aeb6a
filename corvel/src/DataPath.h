#pragma once
// Resolving a file named by a remote setting inside the device's data directory. Pure
// apart from reading the file system for links.

#include <string>

namespace corvel {

enum class DataPathResult {
    Inside,  // resolved names a path inside the data directory
    Refused  // absolute, with a ".." part, or leaving the directory through a link
};

// The path of name inside folder inside dataDirectory; folder may be empty. Neither folder
// nor name may be absolute or hold a ".." part, and the resolved path (links followed as
// far as they exist) must stay inside the data directory.
DataPathResult ResolveDataPath(const std::string& dataDirectory, const std::string& folder, const std::string& name,
                               std::string& resolved);

}  // namespace corvel
