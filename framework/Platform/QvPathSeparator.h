#pragma once
// The separator that paths are built with on this platform.

namespace QvPlatform {

inline constexpr char kPathSeparator = '/';

}  // namespace QvPlatform
