// The channel service provider built alone on a fake manager: a device clear
// from a channel locked out of the instrument is acknowledged at once and
// never reaches the input thread, in single mode only.
#include <gtest/gtest.h>

#include <vector>

#include "FakeChannel.h"
#include "FakeServiceProviderContext.h"
#include "NotCountedObject.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiChannelServiceProvider.h"

namespace QvManagerTest {

namespace {

class LoneProvider : public CScpiChannelServiceProvider {
public:
    using CScpiChannelServiceProvider::CScpiChannelServiceProvider;
    ~LoneProvider() override = default;

    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t) override { return nullptr; }
};

}  // namespace

TEST(ChannelServiceProvider, ALockedOutChannelsDeviceClearIsAcknowledgedAtOnceInSingleModeOnly)
{
    QvTest::FakeChannel locked("locked");
    QvTest::FakeChannel other("other");
    FakeServiceProviderContext context;
    context.lockedOut = &locked;
    LoneProvider provider(&context);
    context.Connect(provider);

    provider.PostDeviceClear(&locked);
    EXPECT_EQ(locked.Acknowledges(), 1);
    EXPECT_EQ(context.acknowledged, 0);
    EXPECT_TRUE(context.Posted().empty());

    provider.PostDeviceClear(&other);
    context.multichannel = true;
    provider.PostDeviceClear(&locked);
    EXPECT_EQ(other.Acknowledges(), 0);
    EXPECT_EQ(locked.Acknowledges(), 1);
    EXPECT_EQ(context.acknowledged, 2);
    const std::vector<SPosted> posted = context.Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].type, PrioEvent_DeviceClear);
    EXPECT_EQ(posted[0].priority, 0u);
    EXPECT_EQ(posted[0].channel, &other);
    EXPECT_EQ(posted[1].channel, &locked);
}

}  // namespace QvManagerTest
