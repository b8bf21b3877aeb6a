// The wake-up pair: created empty, carries control bytes, closes cleanly.
#include <gtest/gtest.h>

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
    const size_t before = QvTest::CountOpenDescriptors();
    {
        CSocketPair pair;
        ASSERT_TRUE(pair.Create());
        ASSERT_TRUE(pair.Create());
        EXPECT_EQ(QvTest::CountOpenDescriptors(), before + 2);
        pair.Close();
        EXPECT_EQ(QvTest::CountOpenDescriptors(), before);
        ASSERT_TRUE(pair.Create());
    }
    EXPECT_EQ(QvTest::CountOpenDescriptors(), before);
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
