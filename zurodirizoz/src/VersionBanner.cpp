#include "VersionBanner.hpp"

namespace QVZURODirizoz {

const std::string s_versionBanner = std::string("QV-ZURODirizoz v 2.01 (Build ") + __DATE__ + ", " + __TIME__ + ")";

}  // namespace QVZURODirizoz
