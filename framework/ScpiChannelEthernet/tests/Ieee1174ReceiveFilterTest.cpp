// The IEEE 1174 receive filter: "&POL" taken out and counted, block data
// passed unexamined, the split of mode 6.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScpiChannelEthernet/QvIeee1174ReceiveFilter.h"

using namespace QvOrvane;

namespace {

struct Read {
    std::string passed;  // bytes left for the SCPI manager
    uint32_t polls = 0;
    std::string heldBack;
};

// Runs one read through the filter, with an exact-size copy of the bytes.
Read FilterOnce(CIeee1174ReceiveFilter& filter, const std::string& bytes, bool split = false)
{
    std::vector<char> buffer(bytes.begin(), bytes.end());
    size_t count = buffer.size();
    const CIeee1174ReceiveFilter::SResult r = filter.Filter(buffer.data(), count, split);
    Read read;
    read.passed.assign(buffer.data(), count);
    read.polls = r.m_nPolls;
    if (r.m_bSplit) {
        read.heldBack.assign(buffer.data() + r.m_nSplitAt, r.m_nHeldBack);
    }
    return read;
}

}  // namespace

TEST(Ieee1174ReceiveFilter, PollIsRemovedAndItsLineEndStays)
{
    CIeee1174ReceiveFilter filter;
    const Read r = FilterOnce(filter, "*STB?\n&POL\r\n");
    EXPECT_EQ(r.passed, "*STB?\n\r\n");
    EXPECT_EQ(r.polls, 1u);
}

TEST(Ieee1174ReceiveFilter, PollIsMatchedWithoutRegardToCaseAndRepeatedly)
{
    CIeee1174ReceiveFilter filter;
    const Read r = FilterOnce(filter, "&pol\r\n&PoL&POL");
    EXPECT_EQ(r.passed, "\r\n");
    EXPECT_EQ(r.polls, 3u);
}

TEST(Ieee1174ReceiveFilter, OtherAmpersandLinesPassOn)
{
    CIeee1174ReceiveFilter filter;
    for (const char* text : {"&DCL\r\n", "&PO", "&PXL\r\n", "A&B&&\n"}) {
        const Read r = FilterOnce(filter, text);
        EXPECT_EQ(r.passed, text);
        EXPECT_EQ(r.polls, 0u);
    }
}

TEST(Ieee1174ReceiveFilter, DefiniteBlockPassesUnexamined)
{
    CIeee1174ReceiveFilter filter;
    const Read r = FilterOnce(filter, "DATA #15&POL!\n&POL");
    EXPECT_EQ(r.passed, "DATA #15&POL!\n");
    EXPECT_EQ(r.polls, 1u);
    EXPECT_EQ(filter.GetState(), CIeee1174ReceiveFilter::EState::Scanning);
}

TEST(Ieee1174ReceiveFilter, BlockSplitAcrossReadsIsFollowed)
{
    CIeee1174ReceiveFilter filter;
    EXPECT_EQ(FilterOnce(filter, "D #").polls, 0u);
    EXPECT_EQ(filter.GetState(), CIeee1174ReceiveFilter::EState::ReadingBlockHeader);
    EXPECT_EQ(FilterOnce(filter, "1").polls, 0u);
    EXPECT_EQ(FilterOnce(filter, "5&PO").polls, 0u);
    EXPECT_EQ(filter.GetState(), CIeee1174ReceiveFilter::EState::SkippingBlockData);
    EXPECT_EQ(filter.GetSkipCount(), 2u);
    EXPECT_EQ(FilterOnce(filter, "L!\n&POL").polls, 1u);
}

TEST(Ieee1174ReceiveFilter, IndefiniteBlockLetsEverythingPassUntilReset)
{
    CIeee1174ReceiveFilter filter;
    EXPECT_EQ(FilterOnce(filter, "#0&POL").polls, 0u);
    EXPECT_EQ(FilterOnce(filter, "&POL\r\n").polls, 0u);
    filter.Reset();
    EXPECT_EQ(FilterOnce(filter, "&POL\r\n").polls, 1u);
}

TEST(Ieee1174ReceiveFilter, HashThatStartsNoBlockIsScannedPast)
{
    CIeee1174ReceiveFilter filter;
    const Read r = FilterOnce(filter, "#x \n&POL");
    EXPECT_EQ(r.polls, 1u);
    EXPECT_EQ(r.passed, "#x \n");
}

TEST(Ieee1174ReceiveFilter, SplitHoldsThePollBackForTheNextRead)
{
    CIeee1174ReceiveFilter filter;
    const Read first = FilterOnce(filter, "*STB?\n&POL\r\n", true);
    EXPECT_EQ(first.passed, "*STB?\n");
    EXPECT_EQ(first.polls, 0u);
    EXPECT_EQ(first.heldBack, "&POL\r\n");
    const Read second = FilterOnce(filter, first.heldBack, true);
    EXPECT_EQ(second.passed, "\r\n");
    EXPECT_EQ(second.polls, 1u);
}

TEST(Ieee1174ReceiveFilter, PollAtTheStartIsAnsweredAlsoInSplitMode)
{
    CIeee1174ReceiveFilter filter;
    const Read r = FilterOnce(filter, "&POL\r\n*IDN?\n", true);
    EXPECT_EQ(r.passed, "\r\n*IDN?\n");
    EXPECT_EQ(r.polls, 1u);
    EXPECT_TRUE(r.heldBack.empty());
}
