#pragma once
// Runtime directories of the embedding host and the placeholders that stand
// for them at the start of a path: "@DATA" (kind 3), "@LOG" (4), "@TEMP" (5),
// "@UD" (6), "@KEYS" (7).
//
//   "@LOG/x.log"      -> <log dir>/x.log
//   "a\\b//c"          -> "a/b/c"
//   "//server//share" -> "//server/share"
//
// Threading: as the host's GetRuntimeDir callback; no state of its own.

#include <cstdint>
#include <string>

#include "QvStringEx.h"

namespace QvOrvane {

enum ERuntimeDir : int32_t {
    RuntimeDir_Data = 3,
    RuntimeDir_Log = 4,
    RuntimeDir_Temp = 5,
    RuntimeDir_UserData = 6,
    RuntimeDir_Keys = 7,
};

// The directory of the kind, ending with the separator; the host's answer.
bool GetRuntimeDir(int32_t kind, std::string& directory);
bool GetRuntimeDir(int32_t kind, QvUtilityLib::CQvStringEx<64>& directory);

// Replaces a leading placeholder that ends at a separator or at the end of
// the path with its directory (a refused directory is a fatal report), then
// writes every separator as '/' and shortens each run of separators to one,
// except that a leading pair stays (a network path).
void ExpandRuntimePath(QvUtilityLib::CQvStringEx<64>& path);

}  // namespace QvOrvane
