/*
 * Hands a message to its destination, either directly with Send or through the destination's queue
 * with Post. Both return false while message or destination is missing.
 */
#include "QvMsg.h"

namespace QvOrvane {

void CQvMsg::Reset()
{
    m_pDestination = nullptr;
    m_pMessage = nullptr;
}

bool CQvMsg::Create()
{
    Reset();
    return false;
}

bool CQvMsg::Send()
{
    if (m_pMessage == nullptr || m_pDestination == nullptr) {
        return false;
    }
    return m_pDestination->SendMessage(m_pMessage.Get());
}

bool CQvMsg::Post()
{
    if (m_pDestination == nullptr || m_pMessage == nullptr) {
        return false;
    }
    // Posting needs a destination that offers IQVMessageQueue; true means only that the message
    // was passed to the queue.
    auto* pQueue = QvQueryInterface<IQVMessageQueue>(m_pDestination->GetInterfaceBase());
    if (pQueue == nullptr) {
        return false;
    }
    pQueue->PostMessage(m_pMessage.Get());
    return true;
}

bool QvCreateAndSendMessage(IQVMessageDestination* pDestination)
{
    CQvMsg message;
    if (!message.Create()) {
        return false;
    }
    (void)pDestination;
    return message.Send();
}

}  // namespace QvOrvane
