#pragma once
// CQvMsg: pairs a destination with a reference-counted message object. Send
// hands the message to the destination at once; Post puts it into the
// message queue (-104) that the destination's object offers.
//
//   CQvMsg msg;                 // both fields null
//   msg.Send();                 // false: no message, no destination
//
// Create makes no message in this framework, so the holder stays empty
// unless a derived message fills m_pDestination and m_pMessage itself.
//
// Threading: a plain value; the owner serialises its calls. Send and Post run
// the destination's code on the caller's thread.

#include <cstdint>

#include "QvInterfaceBase.h"
#include "QvInterfacePtr.h"

namespace QvOrvane {

// Where a message goes; not reference-counted by the holder.
class IQVMessageDestination {
public:
    // slot 0: the destination's object, asked for its message queue by Post.
    virtual IQVInterfaceBase* GetInterfaceBase() = 0;
    // slot 1: takes the message now.
    virtual bool SendMessage(IQVInterfaceBase* pMessage) = 0;

protected:
    ~IQVMessageDestination() = default;
};

class IQVMessageQueue : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVMessageQueue;

    // slot 11: queues the message; the queue takes its own reference.
    virtual void PostMessage(IQVInterfaceBase* pMessage) = 0;

protected:
    ~IQVMessageQueue() = default;
};

class CQvMsg {
public:
    CQvMsg() = default;
    virtual ~CQvMsg() { Reset(); }
    CQvMsg(const CQvMsg&) = delete;
    CQvMsg& operator=(const CQvMsg&) = delete;

    // Forgets the destination and releases the message.
    void Reset();
    // Resets; creates nothing and answers false.
    bool Create();
    // False without message or destination; else the destination's answer.
    bool Send();
    // False without destination, message or message queue; else true.
    bool Post();

    IQVMessageDestination* GetDestination() const { return m_pDestination; }
    IQVInterfaceBase* GetMessage() const { return m_pMessage.Get(); }

protected:
    IQVMessageDestination* m_pDestination = nullptr;
    CInterfacePtr<IQVInterfaceBase> m_pMessage;
};

// Creates a message for the destination and sends it; false, since Create
// makes none.
bool QvCreateAndSendMessage(IQVMessageDestination* pDestination);

}  // namespace QvOrvane
