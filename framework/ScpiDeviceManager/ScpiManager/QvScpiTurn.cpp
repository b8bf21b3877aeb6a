#include "QvScpiTurn.h"

#include <utility>

#include "QvScpiInputBuffer.h"
#include "QvScpiOutputBuffer.h"

namespace QvOrvane {

CScpiTurn::CScpiTurn()
{
    m_Idle.m_pData = std::make_unique<char[]>(CScpiInputBuffer::kArraySize);
}

void CScpiTurn::Begin(std::shared_ptr<CScpiSession> pSession)
{
    if (pSession && !pSession->m_Input.m_pData) {
        SSessionInput& input = pSession->m_Input;
        input.m_pData =
            m_pSpare ? std::move(m_pSpare) : std::unique_ptr<char[]>(new char[CScpiInputBuffer::kArraySize]);
        input.m_iHead = 0;
        input.m_iFill = 0;
    }
    if (pSession && !pSession->m_Response.m_pData) {
        SSessionResponse& response = pSession->m_Response;
        response.m_pData = m_pSpareResponse ? std::move(m_pSpareResponse)
                                            : std::unique_ptr<char[]>(new char[CScpiOutputBuffer::kDataSize]);
        response.m_iWritePos = 0;
        response.m_iSentMark = 0;
    }
    CInterfacePtr<IQVScpiChannel> channel(pSession ? pSession->Channel() : nullptr);
    {
        CMutexLock locker(m_Lock);
        std::swap(channel, m_pChannelRef);
        m_pChannel.store(m_pChannelRef.Get(), std::memory_order_release);
    }
    m_pRunning = pSession.get();
    m_pSession = std::move(pSession);
}

std::shared_ptr<CScpiSession> CScpiTurn::End()
{
    CInterfacePtr<IQVScpiChannel> channel;
    {
        CMutexLock locker(m_Lock);
        std::swap(channel, m_pChannelRef);
        m_pChannel.store(nullptr, std::memory_order_release);
    }
    std::shared_ptr<CScpiSession> session = std::move(m_pSession);
    m_pRunning = nullptr;
    if (session) {
        SSessionInput& input = session->m_Input;
        if (input.m_iFill == 0 && input.m_aPending.empty() && input.m_pData) {
            // A session with nothing unread keeps no array: the next one to need it takes it.
            if (!m_pSpare) {
                m_pSpare = std::move(input.m_pData);
            }
            input.m_pData.reset();
            input.m_iHead = 0;
            input.m_iLineFeedFree = 0;
        }
        SSessionResponse& response = session->m_Response;
        if (response.m_iWritePos == 0 && response.m_pData) {
            // So does one with no response bytes: what it has begun is in its flags.
            if (!m_pSpareResponse) {
                m_pSpareResponse = std::move(response.m_pData);
            }
            response.m_pData.reset();
            response.m_iSentMark = 0;
        }
    }
    return session;
}

CInterfacePtr<IQVScpiChannel> CScpiTurn::ChannelRef() const
{
    CMutexLock locker(m_Lock);
    return m_pChannelRef;
}

bool CScpiTurn::IsChannel(const IQVScpiChannel* pChannel) const
{
    CMutexLock locker(m_Lock);
    return pChannel != nullptr && m_pChannelRef.Get() == pChannel;
}

}  // namespace QvOrvane
