// The input buffer built alone on a fake manager: the channel event that the
// input thread answers while a read waits decides how the read ends, and
// inserted bytes are posted as input of the current channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeChannel.h"
#include "FakeInputBufferContext.h"
#include "NotCountedObject.h"
#include "QvScpiParserInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputBuffer.h"

namespace QvManagerTest {

namespace {

// Supplies what the input buffer needs to run without a manager: the connection to the fake
// context and a stop event of its own.
class LoneInputBuffer : public CScpiInputBuffer {
public:
    explicit LoneInputBuffer(FakeInputBufferContext& context) : CScpiInputBuffer(&context)
    {
        context.Connect(*this);
        // The constructor body runs after m_Stop is built, so the buffer receives a pointer to a
        // finished event.
        SetStopEvent(&m_Stop);
    }
    ~LoneInputBuffer() override = default;

    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t) override { return nullptr; }

private:
    CQvEvent m_Stop{true, false};
};

}  // namespace

TEST(InputBufferAlone, AWaitingReadEndsWithTheChannelEventAndKeepsWhatItFetched)
{
    struct SCase {
        uint32_t event;
        int32_t result;
    };
    // The fake hands out its events in order. The input event lets the read fetch "AB", two of the
    // four bytes wanted, so it waits a second time and the row's event ends it.
    for (const SCase c :
         {SCase{ChannelEvent_Stop, QvScpiInput_Stopping}, SCase{ChannelEvent_Abort, QvScpiInput_DeviceClear},
          SCase{ChannelEvent_Reset, QvScpiInput_Closed}}) {
        SCOPED_TRACE(c.event);
        QvTest::FakeChannel channel;
        channel.Queue("AB", false);
        FakeInputBufferContext context;
        context.SetCurrent(&channel);
        context.channelEvents = {ChannelEvent_Input, c.event};
        LoneInputBuffer input(context);
        char bytes[8] = {};
        uint64_t read = 0;
        // The result names the reason for the early end, while read still reports the two bytes
        // already copied.
        EXPECT_EQ(input.Read(0, 4, bytes, &read), c.result);
        EXPECT_EQ(std::string(bytes, read), "AB");
        // Reading does not consume: the bytes stay in the buffer until they are discarded.
        EXPECT_EQ(input.GetFillLevel(), 2u);
        EXPECT_EQ(context.waits, 2);
    }
}

TEST(InputBufferAlone, InsertedBytesArePostedAsInputOfTheCurrentChannel)
{
    QvTest::FakeChannel channel;
    FakeInputBufferContext context;
    context.SetCurrent(&channel);
    LoneInputBuffer input(context);
    ASSERT_TRUE(input.Insert(0, "*IDN?", 5));
    const std::vector<SPosted> posted = context.Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, PrioEvent_Input);
    EXPECT_EQ(posted[0].priority, 1u);
    EXPECT_EQ(posted[0].channel, &channel);
    // The buffer was empty, so the five bytes stand alone, with no separator behind them.
    EXPECT_EQ(input.GetFillLevel(), 5u);
}

}  // namespace QvManagerTest
