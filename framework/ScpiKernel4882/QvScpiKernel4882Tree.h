#pragma once
// The IEEE 488.2 kernel's command tree (274 records of 40 bytes, command
// numbers 0..97) and the keyword table handed to its execution data.
// Both are read-only data, safe from any thread.

#include <cstddef>
#include <cstdint>

#include "QvCommandTreeRecord.h"

namespace QvOrvane {

inline constexpr std::size_t kScpiKernel4882TreeRecords = 274;
inline constexpr std::size_t kScpiKernel4882TreeBytes = kScpiKernel4882TreeRecords * CmdTree::kRecordSize;
inline constexpr std::size_t kScpiKernel4882KeywordCount = 10;

const CMD_SET_RECORD* GetScpiKernel4882Tree();
// Index 0 "NOT USED", then MINimum MAXimum DEFault UP DOWN KEEP ON OFF INFinite.
const char* const* GetScpiKernel4882Keywords();

}  // namespace QvOrvane
