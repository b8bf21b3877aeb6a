#pragma once

#include <string>

namespace QVZURODirizoz {

// "QV-ZURODirizoz v 2.01 (Build <Mmm dd yyyy>, <hh:mm:ss>)" with the library's build date and time.
extern const std::string s_versionBanner;

}  // namespace QVZURODirizoz
