#pragma once
// The command trees the parser tests run on, laid out record by record.

#include <cstdint>
#include <vector>

#include "QvCommandTreeRecord.h"

namespace QvParserTest {

using QvOrvane::CMD_SET_RECORD;

// Command numbers of the fixture tree.
enum EFixtureCommand : int32_t {
    kTimeQuery = 10,  // SYSTem:TIME (no parameters)
    kTimeSet = 11,    // SYSTem:TIME <float|MINimum|MAXimum>
    kDateSet = 20,    // SYSTem:DATE <number>
    kCountSet = 30,   // SYSTem:COUNt <integer>
    kFreqSet = 40,    // SYSTem:FREQuency <float>[HZ|KHZ|MHZ|MV|DBUV|PCT]
    kModeSet = 50,    // SYSTem:MODE FAST|SLOW
    kDataSet = 60,    // SYSTem:DATA <block>
    kPresetSet = 70,  // SYSTem:PRESet
    kNameSet = 75,    // SYSTem:NAME <string>
    kVoltQuery = 80,  // MEASure<n>:VOLTage<n>?
    kLockQuery = 90,  // LOCK? runs while locked; LOCK as a setting waits
};

// SYSTem {TIME DATE COUNt FREQuency MODE DATA PRESet NAME}, MEASure<n>:VOLTage<n>?, LOCK.
std::vector<CMD_SET_RECORD> FixtureTree();
// A tree of SYSTem:TIME alone (query number `query`, setting number `query` + 1).
std::vector<CMD_SET_RECORD> TimeOnlyTree(int32_t query);
// A chain of `depth` nested nodes N, the deepest with command number 5.
std::vector<CMD_SET_RECORD> DeepTree(int depth);

}  // namespace QvParserTest

namespace QvParserTest {
// CONF: a query form without its number (data number 5 only), CFG: a
// setting without a data number (no-data number 6) that still takes a parameter.
std::vector<CMD_SET_RECORD> FormlessTree();
}  // namespace QvParserTest

namespace QvParserTest {
// ABcdef? (command 1), whose short form AB differs from the SCPI rule's
// ABCD, and TEST:NUMbers <number> (command 2) and TEST:SOURce FAST|SLOW
// (command 3).
std::vector<CMD_SET_RECORD> IrregularTree();
// Root records whose sub-group index leaves the tree: the set is refused.
std::vector<CMD_SET_RECORD> BrokenTree();
}  // namespace QvParserTest
