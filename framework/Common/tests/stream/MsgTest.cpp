// The message holder: Send to the destination, Post to its message queue.
#include <gtest/gtest.h>

#include <vector>

#include "QvMsg.h"

using namespace QvOrvane;

namespace {

// A counted message object.
class Message : public IQVInterfaceBase {
public:
    // Starts at 0 and never deletes the object, so the count shows just the references the holder
    // takes, and it can still be read after the last release.
    uint32_t refs = 0;
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override { return id == QvIID_IQVInterfaceBase ? this : nullptr; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool IsReferenceCounted() override { return true; }
    void ObjectFactoryDelete() override {}
};

class Destination : public IQVMessageDestination, public IQVMessageQueue {
public:
    // Keeps bare pointers without a reference, so the destination does not disturb the message's
    // count.
    std::vector<IQVInterfaceBase*> sent;
    std::vector<IQVInterfaceBase*> posted;
    // Turned off, the query for the queue interface gives null, although the object still has one.
    bool hasQueue = true;

    IQVInterfaceBase* GetInterfaceBase() override { return static_cast<IQVMessageQueue*>(this); }
    bool SendMessage(IQVInterfaceBase* pMessage) override
    {
        sent.push_back(pMessage);
        return true;
    }
    void PostMessage(IQVInterfaceBase* pMessage) override { posted.push_back(pMessage); }

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        if (id == QvIID_IQVInterfaceBase) {
            return static_cast<IQVInterfaceBase*>(this);
        }
        return id == QvIID_IQVMessageQueue && hasQueue ? static_cast<IQVMessageQueue*>(this) : nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}
};

// A message whose creator filled the holder.
class FilledMsg : public CQvMsg {
public:
    // Writes to the holder's members from a derived class, since Create on a plain CQvMsg answers
    // false. Storing the message takes one reference.
    FilledMsg(IQVMessageDestination* pDestination, IQVInterfaceBase* pMessage)
    {
        m_pDestination = pDestination;
        m_pMessage = pMessage;
    }
};

}  // namespace

TEST(QvMsg, AnEmptyHolderSendsAndPostsNothing)
{
    CQvMsg msg;
    EXPECT_EQ(msg.GetDestination(), nullptr);
    EXPECT_EQ(msg.GetMessage(), nullptr);
    EXPECT_FALSE(msg.Send());
    EXPECT_FALSE(msg.Post());
    EXPECT_FALSE(msg.Create());
    Destination destination;
    // The plain holder creates no message, so nothing reaches the destination.
    EXPECT_FALSE(QvCreateAndSendMessage(&destination));
    EXPECT_TRUE(destination.sent.empty());
}

TEST(QvMsg, SendAndPostReachTheDestinationAndTheMessageIsHeldOnce)
{
    Destination destination;
    Message message;
    {
        FilledMsg msg(&destination, &message);
        EXPECT_EQ(message.refs, 1u);
        EXPECT_TRUE(msg.Send());
        EXPECT_TRUE(msg.Post());
        EXPECT_EQ(destination.sent, std::vector<IQVInterfaceBase*>{&message});
        EXPECT_EQ(destination.posted, std::vector<IQVInterfaceBase*>{&message});
        // Post looks for the queue on each call, so it fails from now on even though the holder is
        // still filled and posted before.
        destination.hasQueue = false;
        EXPECT_FALSE(msg.Post());
    }
    EXPECT_EQ(message.refs, 0u) << "the holder released the message";

    FilledMsg reset(&destination, &message);
    reset.Reset();
    // Checked while the holder still exists, so the release comes from Reset and not from the
    // destructor.
    EXPECT_EQ(message.refs, 0u);
    EXPECT_FALSE(reset.Send());
}
