#pragma once
// Command trees for the listing and generator tests, laid out record by
// record with zeroed padding so that a generated source compiles back into
// the same bytes. Depends on the record format only.

#include <cstdint>
#include <vector>

#include "QvCommandTreeRecord.h"

namespace QvListingTest {

using QvOrvane::CMD_SET_RECORD;

// A common group of six commands (unpadded, root group right behind it) and
// a padded root tree: SYSTem:LOCK:REQuest[:EXCLusive]? and :SHARed?,
// SYSTem:LOCK:RELease[:ALL], SYSTem:TIME:LOCal, DIAGnostic:LOCK:STATe? and
// :RESet (diagnostic), STATus:QUEStionable[:EVENt]? and :ENABle, OUTPut
// (NSUFF), SOURce (NSUFF_EXT "1-4") and FREQuency (units HZ, KHZ).
// Every record belongs to a group, a padding run or a list.
std::vector<CMD_SET_RECORD> ListingFixtureTree();

// The fixture's command numbers that the tests name.
inline constexpr int32_t kExclusiveQuery = 20;
inline constexpr int32_t kSharedQuery = 21;

// A tree shaped like the start of the IEEE 488.2 kernel's: a common group of
// 31 commands opened by LMC and RMC (RMC's parameter list at row 203), a
// root group of 3 leaves at row 31 (padded), a keyword list at 37..38 that
// no parameter names and unreferenced rows up to 202. With padCommon the
// common group carries 31 "undef" slots and everything behind moves by 31.
std::vector<CMD_SET_RECORD> KernelShapeTree(bool padCommon);

}  // namespace QvListingTest
