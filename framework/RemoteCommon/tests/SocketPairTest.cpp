// The wake-up pair: created empty, carries control bytes, closes cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LoopbackPeer.h"
#include "RemoteCommon/QvSocketPair.h"

using namespace QvOrvane;

TEST(SocketPair, ControlBytesTravelFromSendingToReceivingEnd)
{
    CSocketPair pair;
    EXPECT_EQ(pair.GetSendSocket(), QvPlatform::InvalidSocketHandle);
    EXPECT_FALSE(pair.SendControl(ControlByte_Abort));
    ASSERT_TRUE(pair.Create());
    EXPECT_NE(pair.GetSendSocket(), QvPlatform::InvalidSocketHandle);
    EXPECT_NE(pair.GetReceiveSocket(), QvPlatform::InvalidSocketHandle);
    QvPlatform::SPollEntry entry;
    entry.handle = pair.GetReceiveSocket();
    EXPECT_EQ(QvPlatform::PollReadable(&entry, 1, 0), 0) << "a new pair holds no byte";
    ASSERT_TRUE(pair.SendControl(ControlByte_Sockets));
    ASSERT_TRUE(pair.SendControl(ControlByte_Abort));
    EXPECT_EQ(QvPlatform::PollReadable(&entry, 1, 1000), 1);
    char byte = 0;
    ASSERT_TRUE(pair.ReceiveControl(byte));
    EXPECT_EQ(byte, 'S');
    ASSERT_TRUE(pair.ReceiveControl(byte));
    EXPECT_EQ(byte, 'A');
}

TEST(SocketPair, RecreateAndCloseLeaveNoDescriptorBehind)
{
    // The socket loop may still be closing earlier tests' descriptors: the
    // count is taken once it has stayed the same for a while, and each
    // expected count is waited for (with a bound), then asserted.
    size_t before = QvTest::CountOpenDescriptors();
    ASSERT_TRUE(QvTest::WaitUntil([&] {
        const size_t now = QvTest::CountOpenDescriptors();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool bSettled = now == before && now == QvTest::CountOpenDescriptors();
        before = now;
        return bSettled;
    }));
    const auto countIs = [&](size_t expected) {
        QvTest::WaitUntil([&] { return QvTest::CountOpenDescriptors() == expected; });
        return QvTest::CountOpenDescriptors();
    };
    {
        CSocketPair pair;
        ASSERT_TRUE(pair.Create());
        ASSERT_TRUE(pair.Create());
        EXPECT_EQ(countIs(before + 2), before + 2);
        pair.Close();
        EXPECT_EQ(countIs(before), before);
        ASSERT_TRUE(pair.Create());
    }
    EXPECT_EQ(countIs(before), before);
}

TEST(SocketPair, WakeBytesNeverBlockTheSender)
{
    CSocketPair pair;
    ASSERT_TRUE(pair.Create());
    for (int i = 0; i < 1000000; ++i) {
        if (!pair.SendControl(ControlByte_Abort)) {
            FAIL() << "send " << i;
        }
    }
}
