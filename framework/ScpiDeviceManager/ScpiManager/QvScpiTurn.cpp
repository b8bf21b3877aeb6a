#include "QvScpiTurn.h"

#include <utility>

#include "QvScpiInputBuffer.h"
#include "QvScpiOutputBuffer.h"

namespace QvOrvane {

CScpiTurn::CScpiTurn()
{
    m_Idle.m_pData = std::make_unique<char[]>(CScpiInputBuffer::kArraySize);
}

void CScpiTurn::Begin(std::shared_ptr<CScpiSession> pSession, const STurnRules& rules)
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
    m_Rules = rules;
    m_Message = STurnMessage();
    m_RunningThread.store(rules.m_bInputThread ? std::this_thread::get_id() : std::thread::id());
    m_BegunOn.store(m_pRunning != nullptr ? std::this_thread::get_id() : std::thread::id(), std::memory_order_release);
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
    // What the message brought along has gone with its park, or ends here.
    m_Message = STurnMessage();
    m_RunningThread.store(std::thread::id());
    m_BegunOn.store(std::thread::id(), std::memory_order_release);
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

CQvEvent& CScpiTurn::ClearEvent() const
{
    // m_pRunning is read only on the thread that writes it.
    if (m_BegunOn.load(std::memory_order_acquire) == std::this_thread::get_id() && m_pRunning != nullptr) {
        return m_pRunning->ClearSignal()->Event();
    }
    return m_pNoClientSignal->Event();
}

bool CScpiTurn::IsChannel(const IQVScpiChannel* pChannel) const
{
    CMutexLock locker(m_Lock);
    return pChannel != nullptr && m_pChannelRef.Get() == pChannel;
}

ELockWaitMode CScpiTurn::LockWaitMode(uint32_t lockTimeoutMs) const
{
    if (m_Rules.m_bWaitOnThread) {
        return ELockWaitMode::Wait;
    }
    // Without SCPI message starts the turns cannot be told. A response the
    // message has written waits aside with it, in its session.
    if (m_Message.m_bLockWaitExpired || lockTimeoutMs == 0 || !MayPark()) {
        return ELockWaitMode::Refuse;
    }
    return ELockWaitMode::Park;
}

CQvEvent* CScpiTurn::GetLockRequestEvent(uint32_t lockTimeoutMs)
{
    if (LockWaitMode(lockTimeoutMs) == ELockWaitMode::Wait) {
        return nullptr;
    }
    if (!m_Message.m_pLockRequest) {
        m_Message.m_pLockRequest = std::make_shared<SSessionLockRequest>();
    }
    return &m_Message.m_pLockRequest->m_Event;
}

uint64_t CScpiTurn::GetLockRequestTicket() const
{
    return m_Message.m_pLockRequest ? m_Message.m_pLockRequest->m_iTicket.load() : 0;
}

bool CScpiTurn::ParkLockRequest(uint64_t ticket, uint32_t timeoutMs)
{
    if (!m_Message.m_pLockRequest || ticket == 0 || !MayPark()) {
        return false;
    }
    m_Message.m_pLockRequest->m_iTicket = ticket;
    m_Message.m_bLockRequestParking = true;
    m_Message.m_iLockRequestTimeout = timeoutMs;
    return true;
}

void CScpiTurn::EndLockRequest()
{
    if (m_Message.m_pLockRequest) {
        // Granted (the ticket is used up) or withdrawn by the handler.
        m_Message.m_pLockRequest->m_iTicket = 0;
        m_Message.m_pLockRequest.reset();
    }
    m_Message.m_bLockRequestParking = false;
}

ELockDeferral CScpiTurn::DeferLockRequest(uint32_t timeoutMs)
{
    // The turn's message is read on the thread that runs it only.
    if (!IsOnTurnThread()) {
        return ELockDeferral::Proceed;
    }
    if (std::exchange(m_Message.m_bDeferralExpired, false)) {
        return ELockDeferral::Expired;
    }
    if (m_pRunning == nullptr || m_Rules.m_bWaitOnThread || !m_Rules.m_bScpi || !m_Rules.m_bOtherMessagePartWay) {
        return ELockDeferral::Proceed;
    }
    if (timeoutMs == 0) {
        return ELockDeferral::Expired;
    }
    m_Message.m_bDeferParking = true;
    m_Message.m_iDeferTimeout = timeoutMs;
    return ELockDeferral::Parked;
}

bool CScpiTurn::ParkWait(CQvEvent* pEvent, uint32_t timeoutMs)
{
    // Only a unit the turn's thread executes parks.
    if (!IsOnTurnThread() || pEvent == nullptr || !MayPark()) {
        return false;
    }
    m_Message.m_pParkWaitEvent = pEvent;
    m_Message.m_bWaitParking = true;
    m_Message.m_iParkWaitTimeout = timeoutMs;
    return true;
}

bool CScpiTurn::IsParkedWaitExpired()
{
    return IsOnTurnThread() && std::exchange(m_Message.m_bParkedWaitExpired, false);
}

}  // namespace QvOrvane
