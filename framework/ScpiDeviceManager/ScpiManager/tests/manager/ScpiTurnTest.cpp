// The turn the input thread runs: the session it is begun with is what the
// parts read (its channel, its client, its input), and a session holds an
// input array only while its turn runs or it has bytes unread.
#include <gtest/gtest.h>

#include <memory>

#include "FakeChannel.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiTurn.h"

namespace QvManagerTest {

using namespace QvOrvane;

TEST(ScpiTurn, TheSessionBegunIsTheTurnsChannelClientAndInputUntilItEnds)
{
    QvTest::FakeChannel a("a");
    QvTest::FakeChannel b("b");
    CScpiTurn turn;
    EXPECT_EQ(turn.Channel(), nullptr);
    EXPECT_EQ(turn.Session(), nullptr);
    EXPECT_EQ(turn.Input().m_iFill, 0u) << "between turns there is no input";

    auto first = std::make_shared<CScpiSession>(&a);
    turn.Begin(first);
    EXPECT_EQ(turn.Session(), first.get());
    EXPECT_EQ(turn.Channel(), &a);
    EXPECT_EQ(turn.Client(), &a);
    EXPECT_EQ(turn.ChannelRef().Get(), &a);
    EXPECT_TRUE(turn.IsChannel(&a));
    EXPECT_FALSE(turn.IsChannel(&b));
    EXPECT_EQ(&turn.Input(), &first->m_Input);
    ASSERT_NE(first->m_Input.m_pData, nullptr) << "the turn's input has its array";
    const char* const array = first->m_Input.m_pData.get();

    EXPECT_EQ(turn.End(), first) << "handed back, to be let go with no lock held";
    EXPECT_EQ(turn.Channel(), nullptr);
    EXPECT_FALSE(turn.IsChannel(&a));
    EXPECT_EQ(first->m_Input.m_pData, nullptr) << "nothing unread: the array goes back";

    auto second = std::make_shared<CScpiSession>(&b);
    turn.Begin(second);
    EXPECT_EQ(second->m_Input.m_pData.get(), array) << "the array given back is taken again";
    second->m_Input.m_iFill = 3;
    turn.End();
    EXPECT_EQ(second->m_Input.m_pData.get(), array) << "bytes unread keep their array";
    first.reset();
    second.reset();
    EXPECT_EQ(a.References(), 0);
    EXPECT_EQ(b.References(), 0);
}

}  // namespace QvManagerTest
