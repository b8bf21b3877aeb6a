#include "QvScpiTurn.h"

#include <thread>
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
                                            : std::unique_ptr<char[]>(new char[CScpiOutputBuffer::kInitialDataSize]);
        response.m_iDataSize = CScpiOutputBuffer::kInitialDataSize;
        response.m_iWritePos = 0;
        response.m_iSentMark = 0;
    }
    // A session still running (a turn begun by hand over another) goes once
    // no reader can be taking its channel.
    if (m_pChannel.exchange(pSession ? pSession->Channel() : nullptr) != nullptr) {
        QuiesceChannelReaders();
    }
    m_pRunning = pSession.get();
    m_pInput = m_pRunning != nullptr ? &m_pRunning->m_Input : &m_Idle;
    m_pResponse = m_pRunning != nullptr ? &m_pRunning->m_Response : &m_IdleResponse;
    PublishResponseHeld();
    m_pSession = std::move(pSession);
    m_Rules = rules;
    if (std::exchange(m_bBegun, true) && !m_bMessageClear) {
        // Begun over a turn not ended; otherwise End has cleared the message.
        ForgetMessage();
    }
    // Read by any thread only to compare with its own id.
    m_RunningThread.store(rules.m_bInputThread ? std::this_thread::get_id() : std::thread::id(),
                          std::memory_order_release);
    m_BegunOn.store(m_pRunning != nullptr ? std::this_thread::get_id() : std::thread::id(), std::memory_order_release);
}

std::shared_ptr<CScpiSession> CScpiTurn::End()
{
    if (!std::exchange(m_bBegun, false)) {
        // No turn runs: nothing to end.
        return nullptr;
    }
    if (m_pChannel.exchange(nullptr) != nullptr) {
        QuiesceChannelReaders();
    }
    std::shared_ptr<CScpiSession> session = std::move(m_pSession);
    m_pRunning = nullptr;
    m_pInput = &m_Idle;
    m_pResponse = &m_IdleResponse;
    m_bResponseHeld.store(false, std::memory_order_relaxed);
    // What the message brought along has gone with its park, or ends here.
    if (!m_bMessageClear) {
        ForgetMessage();
    }
    m_RunningThread.store(std::thread::id(), std::memory_order_release);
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
            // An array grown by a long response is freed; one of the first size is kept.
            if (!m_pSpareResponse && response.m_iDataSize == CScpiOutputBuffer::kInitialDataSize) {
                m_pSpareResponse = std::move(response.m_pData);
            }
            response.m_pData.reset();
            response.m_iDataSize = 0;
            response.m_iSentMark = 0;
        }
    }
    return session;
}

uint64_t CScpiTurn::SpareResponseSize() const
{
    return m_pSpareResponse ? CScpiOutputBuffer::kInitialDataSize : 0;
}

void CScpiTurn::QuiesceChannelReaders() const
{
    // The channel was taken back (sequentially consistent): a reader counted
    // after this load finds it gone; one counted before holds its reference
    // once it has left the count. A reader stays counted for a few
    // instructions only.
    while (m_iChannelReaders.load() != 0) {
        std::this_thread::yield();
    }
}

CInterfacePtr<IQVScpiChannel> CScpiTurn::ChannelRef() const
{
    m_iChannelReaders.fetch_add(1);
    CInterfacePtr<IQVScpiChannel> channel(m_pChannel.load());
    m_iChannelReaders.fetch_sub(1, std::memory_order_release);
    return channel;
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
    return pChannel != nullptr && m_pChannel.load(std::memory_order_acquire) == pChannel;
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
        Written().m_pLockRequest = std::make_shared<SSessionLockRequest>();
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
    Written().m_bLockRequestParking = true;
    Written().m_iLockRequestTimeout = timeoutMs;
    return true;
}

void CScpiTurn::EndLockRequest()
{
    if (m_Message.m_pLockRequest) {
        // Granted (the ticket is used up) or withdrawn by the handler.
        m_Message.m_pLockRequest->m_iTicket = 0;
        Written().m_pLockRequest.reset();
    }
    Written().m_bLockRequestParking = false;
}

ELockDeferral CScpiTurn::DeferLockRequest(uint32_t timeoutMs)
{
    // The turn's message is read on the thread that runs it only.
    if (!IsOnTurnThread()) {
        return ELockDeferral::Proceed;
    }
    if (std::exchange(Written().m_bDeferralExpired, false)) {
        return ELockDeferral::Expired;
    }
    if (m_pRunning == nullptr || m_Rules.m_bWaitOnThread || !m_Rules.m_bScpi || !m_Rules.m_bOtherMessagePartWay) {
        return ELockDeferral::Proceed;
    }
    if (timeoutMs == 0) {
        return ELockDeferral::Expired;
    }
    Written().m_bDeferParking = true;
    Written().m_iDeferTimeout = timeoutMs;
    return ELockDeferral::Parked;
}

bool CScpiTurn::ParkWait(CQvEvent* pEvent, uint32_t timeoutMs)
{
    // Only a unit the turn's thread executes parks.
    if (!IsOnTurnThread() || pEvent == nullptr || !MayPark()) {
        return false;
    }
    Written().m_pParkWaitEvent = pEvent;
    Written().m_bWaitParking = true;
    Written().m_iParkWaitTimeout = timeoutMs;
    return true;
}

bool CScpiTurn::IsParkedWaitExpired()
{
    return IsOnTurnThread() && std::exchange(Written().m_bParkedWaitExpired, false);
}

}  // namespace QvOrvane
