// The channel class: name and instrument are set once.
#include <gtest/gtest.h>

#include <string>

#include "Common/Remote/QvBChannelClass.h"
#include "MockDeviceManager.h"

using namespace QvOrvane;

namespace {

// Makes the OnNameSet hook visible: it counts the calls and lets a test choose the answer.
class ChannelClass : public CBChannelClass {
public:
    QV_TEST_INTERFACE_BASE(Answer)
    int nameSetCalls = 0;
    bool nameSetAnswer = true;
    bool OnNameSet() override
    {
        ++nameSetCalls;
        return nameSetAnswer;
    }

private:
    void* Answer(int32_t id) { return id == InterfaceId ? static_cast<IQVChannelClass*>(this) : nullptr; }
};

std::string NameOf(CBChannelClass& c)
{
    // The stale text proves that GetName overwrites the string even when the name is empty.
    std::string name = "stale";
    c.GetName(name);
    return name;
}

}  // namespace

TEST(ChannelClass, NameCanBeSetOnceEvenWithTheSameText)
{
    ChannelClass c;
    EXPECT_EQ(NameOf(c), "");
    EXPECT_TRUE(c.SetName("TcpSockets.Inst10"));
    EXPECT_FALSE(c.SetName("TcpSockets.Inst10"));
    EXPECT_FALSE(c.SetName("Other"));
    EXPECT_EQ(NameOf(c), "TcpSockets.Inst10");
    // The refused calls never reached the hook.
    EXPECT_EQ(c.nameSetCalls, 1);
}

TEST(ChannelClass, NullNameKeepsTheTextButUsesTheOneSetting)
{
    ChannelClass c;
    // Null is accepted and leaves the name empty, yet the one chance to set it is gone.
    EXPECT_TRUE(c.SetName(nullptr));
    EXPECT_FALSE(c.SetName("Late"));
    EXPECT_EQ(NameOf(c), "");
}

TEST(ChannelClass, SetNameAnswersWhatTheHookAnswers)
{
    ChannelClass c;
    c.nameSetAnswer = false;
    EXPECT_FALSE(c.SetName("HiSlip.Inst10"));
    // The hook's false is passed on, but the name is stored by then and stays.
    EXPECT_EQ(NameOf(c), "HiSlip.Inst10");
}

TEST(ChannelClass, InstrumentCanBeAssignedOnce)
{
    ChannelClass c;
    EXPECT_EQ(c.GetAssignedInstrument(), 0xFFFFFFFFu);
    EXPECT_TRUE(c.SetAssignedInstrument(10));
    EXPECT_FALSE(c.SetAssignedInstrument(11));
    // The value for "none assigned" can't be used to undo an assignment.
    EXPECT_FALSE(c.SetAssignedInstrument(0xFFFFFFFFu));
    EXPECT_EQ(c.GetAssignedInstrument(), 10u);
    EXPECT_EQ(c.GetInstrumentCapacity(), 1u);
}

TEST(ChannelClass, CopyAssignmentCarriesNameFlagAndInstrument)
{
    ChannelClass a;
    a.SetName("A");
    a.SetAssignedInstrument(3);
    ChannelClass b;
    // The cast selects the base class assignment, leaving the hook counters of b alone. The
    // set-once state comes along, so b refuses its very first SetName.
    static_cast<CBChannelClass&>(b) = a;
    EXPECT_EQ(NameOf(b), "A");
    EXPECT_FALSE(b.SetName("B"));
    EXPECT_FALSE(b.SetAssignedInstrument(4));
    EXPECT_EQ(b.GetAssignedInstrument(), 3u);
}
