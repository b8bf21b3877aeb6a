// The parser table generated from the listing fixture, compiled into this
// test, holds the fixture's bytes.

#include <gtest/gtest.h>

#include <cstring>

#include "ListingFixture.h"
#include "StdAfx.h"

// The generated table expects the records above it.
#include "PrsTab.h"

namespace QvListingTest {
namespace {

TEST(PrsTabRoundTrip, GeneratedTableHoldsTheFixtureBytes)
{
    const auto tree = ListingFixtureTree();
    ASSERT_EQ(CommandSetTableSize, tree.size() * sizeof(CMD_SET_RECORD));
    for (size_t i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(std::memcmp(&CommandSetTables[i], &tree[i], sizeof(CMD_SET_RECORD)), 0) << "row " << i;
    }
}

}  // namespace
}  // namespace QvListingTest
