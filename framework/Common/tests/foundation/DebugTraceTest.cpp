// The master switch and the category switches of the debugger-output traces.
#include <gtest/gtest.h>

#include "QvDebugTrace.h"

using namespace QvOrvane;

TEST(DebugTrace, CategoryCountsOnlyWhileTheMasterSwitchIsOn)
{
    EXPECT_EQ(IsDebugTraceEnabled(), 0);
    for (uint32_t c = 0; c < DebugTraceCategoryCount; ++c) {
        EXPECT_EQ(GetDebugTraceSwitches()[c].load(), 0) << c;
    }
    // Set while the master switch is still off: the flag alone must not turn the category on.
    GetDebugTraceSwitches()[DebugTraceCategory_Rpc] = 1;
    EXPECT_FALSE(IsDebugTraceCategoryOn(DebugTraceCategory_Rpc));
    SetDebugTraceEnabled(1);
    EXPECT_TRUE(IsDebugTraceCategoryOn(DebugTraceCategory_Rpc));
    EXPECT_FALSE(IsDebugTraceCategoryOn(DebugTraceCategory_Trace));
    // The count is one past the last category and answers false.
    EXPECT_FALSE(IsDebugTraceCategoryOn(DebugTraceCategoryCount));
    // Both switches are shared state, and the zero checks above depend on them being put back.
    SetDebugTraceEnabled(0);
    GetDebugTraceSwitches()[DebugTraceCategory_Rpc] = 0;
}
