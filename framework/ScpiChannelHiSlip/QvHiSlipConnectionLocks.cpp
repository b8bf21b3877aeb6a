// The locks of a HiSLIP session: AsyncLock requests and releases decided by
// the device manager's instrument locking on the session's lock worker
// (started by one of the server's workers at the first request), the
// releases held back until the input has read the request sent before them,
// and the lock information.
#include <algorithm>
#include <climits>
#include <system_error>
#include <utility>

#include "QvScpiManagerInterfaces.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipServer.h"

namespace QvOrvane {

namespace {

// AsyncLockResponse control codes.
constexpr uint8_t kLockFailure = 0;
constexpr uint8_t kLockSuccess = 1;
constexpr uint8_t kLockSharedReleased = 2;
constexpr uint8_t kLockError = 3;

// Lock states of the session.
constexpr uint32_t kHoldsNothing = 0;
constexpr uint32_t kHoldsShared = 1;
constexpr uint32_t kHoldsExclusive = 2;
constexpr uint32_t kHoldsBoth = 3;

uint8_t Fatal(EHiSlipFatalError e)
{
    return static_cast<uint8_t>(e);
}

}  // namespace

SQvLockSource CHiSlipConnection::LockSource()
{
    // The identity the device manager drops when the connection goes.
    SQvLockSource source;
    source.m_pSource = static_cast<IQVInterfaceBase*>(static_cast<IQVScpiChannel*>(this));
    source.m_iSourceType = kLockSourceKind;
    return source;
}

uint32_t CHiSlipConnection::LockInstrument()
{
    // While the session holds a lock, the instrument it was granted on.
    if (m_iLockState.load() != kHoldsNothing) {
        return m_iLockInstrument.load();
    }
    // Otherwise the one its commands address: the parser checks the locks of
    // every connection, raw socket or HiSLIP, on its manager's instrument.
    if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
        if (auto* pDevice = QvQueryInterface<IQVScpiDeviceManagement>(pProvider)) {
            return pDevice->GetInstrument();
        }
    }
    return GetAssignedInstrumentNumber();
}

void CHiSlipConnection::DropOperation(IQVInterfaceBase* pOperation)
{
    if (pOperation != nullptr) {
        pOperation->Release();
    }
}

IQVInterfaceBase* CHiSlipConnection::StorePendingRelease(SPendingRelease& release, uint32_t messageId,
                                                         IQVInterfaceBase* pOperation)
{
    // The input lock is held.
    IQVInterfaceBase* pOld = std::exchange(release.pOperation, pOperation);
    release.messageId = messageId;
    release.bDue = false;
    return pOld;
}

void CHiSlipConnection::CheckPendingLockRelease()
{
    // The input lock is held.
    bool bDue = false;
    for (SPendingRelease* pRelease : {&m_PendingExclusiveRelease, &m_PendingSharedRelease}) {
        if (pRelease->pOperation != nullptr && !pRelease->bDue &&
            (pRelease->messageId == m_iResponseMessageId ||
             CompareMessageIds(pRelease->messageId, m_iResponseMessageId) < 1)) {
            pRelease->bDue = true;
            bDue = true;
        }
    }
    // Posted once the input lock is left.
    m_AfterLock.bCallback = m_AfterLock.bCallback || bDue;
}

void CHiSlipConnection::ReleaseLocks()
{
    IQVInterfaceBase* pDropped[2] = {nullptr, nullptr};
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        int i = 0;
        for (SPendingRelease* pRelease : {&m_PendingExclusiveRelease, &m_PendingSharedRelease}) {
            if (pRelease->bDue) {
                pDropped[i] = StorePendingRelease(*pRelease, kHiSlipNoPendingMessageId, nullptr);
            }
            pRelease->bDue = false;
            ++i;
        }
    }
    // Outside the lock: the last reference of an operation may be this session's last.
    DropOperation(pDropped[0]);
    DropOperation(pDropped[1]);
}

// ---- AsyncLock --------------------------------------------------------------

bool CHiSlipConnection::HandleAsyncLock(const std::shared_ptr<CClientSocket>& pSocket, const std::string& payload)
{
    // A payload that is not taken here is dropped as it arrives.
    const SHiSlipMessageHeader& header = m_AsyncHeader;
    if (m_DcasEvent.IsSet()) {
        return true;
    }
    if (header.payloadLength > kHiSlipMaximumLockStringLength) {
        SendErrorOn(pSocket.get(), static_cast<uint8_t>(EHiSlipError::Unidentified), HiSlipText::kLockStringTooLong);
        return true;
    }
    SLockRequest request;
    request.controlCode = header.controlCode;
    request.parameter = header.messageParameter;
    request.lockString = payload;
    if (request.controlCode > 1) {
        SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kInvalidControlCode);
        return false;
    }
    if (request.controlCode == 0 && !request.lockString.empty()) {
        SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kPayloadNotExpected);
        return false;
    }
    // Decided on the lock worker: a waiting request does not stop this worker.
    if (QueueLockRequest(std::move(request))) {
        return true;
    }
    // A request while one is being decided: the answer for an invalid attempt.
    return SendOn(pSocket.get(), SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncLockResponse, kLockError, 0),
                  nullptr, 0);
}

bool CHiSlipConnection::QueueLockRequest(SLockRequest request)
{
    bool bStart = false;
    {
        CMutexLock guard(m_LockQueueLock);
        if (m_bLockWorkerStopped) {
            return true;
        }
        if (m_nLockRequests >= kLockRequestLimit) {
            return false;
        }
        ++m_nLockRequests;
        m_LockQueue.push_back(std::move(request));
        bStart = !std::exchange(m_bLockWorkerAsked, true);
        m_LockQueueChanged.notify_all();
    }
    if (!bStart) {
        return true;
    }
    // The socket loop starts no thread: one of the server's workers does.
    CHiSlipRef<CHiSlipConnection> self(this);
    if (CHiSlipServer::PostWorkOf(Server(), [self] { self->StartLockWorker(); })) {
        return true;
    }
    // Nobody would decide the request: it is answered as an invalid attempt.
    CMutexLock guard(m_LockQueueLock);
    m_bLockWorkerAsked = false;
    m_LockQueue.clear();
    m_nLockRequests = 0;
    return false;
}

void CHiSlipConnection::StartLockWorker()
{
    {
        CMutexLock guard(m_LockQueueLock);
        if (m_bLockWorkerStopped || m_LockWorker.joinable()) {
            return;
        }
        try {
            m_LockWorker = std::thread([this] { RunLockWorker(); });
            return;
        } catch (const std::system_error&) {
            // No thread: the requests waiting are answered as invalid attempts.
            m_bLockWorkerAsked = false;
            m_LockQueue.clear();
            m_nLockRequests = 0;
        }
    }
    SendAsync(SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncLockResponse, kLockError, 0));
}

void CHiSlipConnection::RunLockWorker()
{
    CMutexLock guard(m_LockQueueLock);
    for (;;) {
        guard.Wait(m_LockQueueChanged,
                   [this]() QV_REQUIRES(m_LockQueueLock) { return m_bLockWorkerStopped || !m_LockQueue.empty(); });
        if (m_bLockWorkerStopped) {
            return;
        }
        SLockRequest request = std::move(m_LockQueue.front());
        m_LockQueue.pop_front();
        guard.Unlock();
        uint8_t response = kLockFailure;
        const bool bDecided = DecideLockRequest(request, response);
        // Free before the answer goes out: the client's next request, sent
        // once it has the answer, is never taken for a second one.
        guard.Relock();
        m_nLockRequests -= m_nLockRequests > 0 ? 1 : 0;
        guard.Unlock();
        if (bDecided) {
            SendAsync(SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncLockResponse, response, 0));
        } else if (std::shared_ptr<CClientSocket> pAsync = AsyncSocket()) {
            // FatalError went out: the asynchronous connection ends as the loop would end it.
            pAsync->ShutdownConnection();
        }
        guard.Relock();
    }
}

bool CHiSlipConnection::DecideLockRequest(const SLockRequest& request, uint8_t& response)
{
    IQVScpiInstrumentLocking* pLocking = m_pIScpiInstrumentLocking;
    if (pLocking == nullptr) {
        SendFatalError(Fatal(EHiSlipFatalError::Unidentified), HiSlipText::kFatalServerError);
        return false;
    }
    const uint32_t state = m_iLockState.load();
    const uint32_t instrument = LockInstrument();
    const SQvLockSource source = LockSource();
    if (request.controlCode == 1) {
        const bool bShared = !request.lockString.empty();
        uint32_t newState = kHoldsNothing;
        if (state == kHoldsNothing) {
            newState = bShared ? kHoldsShared : kHoldsExclusive;
        } else if (state == kHoldsShared && !bShared) {
            newState = kHoldsBoth;
        } else {
            response = kLockError;
            return true;
        }
        SConnectionInfo info;
        GetConnectionInfo(info);
        // A time-out beyond the signed range waits without limit (until a
        // device clear or the end of the session).
        const int32_t timeout =
            request.parameter > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int32_t>(request.parameter);
        uint32_t result = SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED;
        pLocking->AquireLock(instrument, timeout, &m_DcasEvent, &m_DisconnectEvent, info.m_pConnectionEvent, bShared,
                             bShared ? request.lockString.c_str() : nullptr, source, info.m_sProtocol.c_str(),
                             info.m_sInterface.c_str(), &result);
        if (result == SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED) {
            SendFatalError(Fatal(EHiSlipFatalError::Unidentified), HiSlipText::kFatalServerError);
            return false;
        }
        if (result == SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED) {
            m_iLockInstrument = instrument;
            m_iLockState = newState;
            ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
            response = kLockSuccess;
        } else {
            response = kLockFailure;
        }
        return true;
    }
    // Release.
    if (state == kHoldsNothing) {
        response = kLockError;
        return true;
    }
    uint32_t result = SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED;
    IQVInterfaceBase* pOperation = nullptr;
    if (!pLocking->ReleaseLockPending(instrument, state == kHoldsShared, source, &result, &pOperation)) {
        DropOperation(pOperation);
        SendFatalError(Fatal(EHiSlipFatalError::Unidentified), HiSlipText::kFatalServerError);
        return false;
    }
    SPendingRelease* pRelease = nullptr;
    if (result == SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED) {
        m_iLockState = state == kHoldsBoth ? kHoldsShared : kHoldsNothing;
        pRelease = &m_PendingExclusiveRelease;
        response = kLockSuccess;
    } else if (result == SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED) {
        m_iLockState = kHoldsNothing;
        pRelease = &m_PendingSharedRelease;
        response = kLockSharedReleased;
    } else {
        DropOperation(pOperation);
        response = kLockFailure;
        return true;
    }
    IQVInterfaceBase* pOld = nullptr;
    SAfterLock after;
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        pOld = StorePendingRelease(*pRelease, request.parameter, pOperation);
        CheckPendingLockRelease();
        after = TakeAfterLock();
    }
    RunAfterLock(after);
    DropOperation(pOld);
    return true;
}

void CHiSlipConnection::StopLockWorker()
{
    std::thread worker;
    {
        CMutexLock guard(m_LockQueueLock);
        m_bLockWorkerStopped = true;
        m_LockQueue.clear();
        m_nLockRequests = 0;
        m_LockQueueChanged.notify_all();
        if (m_LockWorker.joinable() && m_LockWorker.get_id() != std::this_thread::get_id()) {
            worker = std::move(m_LockWorker);
        }
    }
    // Ends a request that waits for its lock.
    m_DisconnectEvent.Set();
    if (worker.joinable()) {
        worker.join();
    }
}

// ---- AsyncLockInfo ----------------------------------------------------------

bool CHiSlipConnection::HandleAsyncLockInfo(const std::shared_ptr<CClientSocket>& pSocket)
{
    if (m_AsyncHeader.payloadLength != 0) {
        SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kPayloadNotExpected);
        return false;
    }
    SQvLockInfo info;
    if (m_pIScpiInstrumentLocking == nullptr ||
        !m_pIScpiInstrumentLocking->GetLockInfo(LockInstrument(), LockSource(), &info)) {
        SendFatalError(Fatal(EHiSlipFatalError::Unidentified), HiSlipText::kInternalServerError);
        return false;
    }
    const uint8_t exclusive = info.m_nExclusiveOnly != 0 || info.m_nExclusiveAndShared != 0 ? 1 : 0;
    const uint32_t holders = static_cast<uint32_t>(std::min<uint64_t>(info.m_nTotal, UINT32_MAX));
    return SendOn(pSocket.get(),
                  SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncLockInfoResponse, exclusive, holders), nullptr,
                  0);
}

}  // namespace QvOrvane
