// CHiSlipConnection: handing a session from the main application to a child
// process on the same host, and taking it over in the child.
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "Platform/QvPlatformLocalSocket.h"
#include "QvSystemError.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipHandOverChannel.h"
#include "ScpiChannelHiSlip/QvHiSlipScpiChannel.h"
#include "ScpiChannelHiSlip/QvHiSlipServer.h"
#include "ScpiChannelHiSlip/QvHiSlipSessionRecord.h"
#include "ScpiChannelHiSlip/QvHiSlipSubaddress.h"

namespace QvOrvane {

namespace {

constexpr const char kTakeFunction[] = "QvOrvane::CHiSlipConnection::TakeSessionFromMasterProcess";
constexpr const char kOutOfMemory[] = "Out of memory while accepting new HiSLIP connection.";
constexpr const char kStartFailed[] = "Starting worker thread for HiSLIP connection failed.";
// The indices of the two sockets among the passed descriptors.
constexpr uint64_t kSyncIndex = 0;
constexpr uint64_t kAsyncIndex = 1;

}  // namespace

bool CHiSlipConnection::StartHandOverToChild(CHiSlipServer* pServer, uint16_t port, uint32_t childProcessId)
{
    // On the loop's thread these do not wait: the loop lets go of both
    // sockets in its next round, and no callback of theirs comes after it.
    if (const std::shared_ptr<CClientSocket> pSync = SyncSocket()) {
        pSync->StopThread();
    }
    if (const std::shared_ptr<CClientSocket> pAsync = AsyncSocket()) {
        pAsync->StopThread();
    }
    CHiSlipRef<CHiSlipConnection> self(this);
    return pServer != nullptr && CHiSlipServer::StartHandOverOf(pServer, [self, port, childProcessId] {
               self->HandOverToChild(port, childProcessId);
           });
}

void CHiSlipConnection::HandOverToChild(uint16_t port, uint32_t childProcessId)
{
    // Out of the session's holders first: no other thread closes the sockets
    // (and lets their descriptor numbers be reused) while they travel.
    std::shared_ptr<CClientSocket> pSync;
    std::shared_ptr<CClientSocket> pAsync;
    TakeSockets(pSync, pAsync, false);
    SHandOverFailure failure;
    if (pSync && pAsync && SendSessionToChild(*pSync, *pAsync, port, childProcessId, failure)) {
        return;
    }
    // The first FatalError of the session counts.
    if (++m_nFatalErrors == 1) {
        const SHiSlipMessageHeader header = SHiSlipMessageHeader::Make(EHiSlipMessageType::FatalError, failure.code, 0);
        const size_t length = std::strlen(failure.pText);
        for (CClientSocket* pSocket : {pAsync.get(), pSync.get()}) {
            size_t written = 0;
            uint8_t wire[kHiSlipHeaderSize];
            SHiSlipMessageHeader sized = header;
            sized.payloadLength = length;
            EncodeHiSlipHeader(sized, wire);
            if (pSocket != nullptr) {
                pSocket->WriteBlock(reinterpret_cast<const char*>(wire), sizeof wire, failure.pText, length, written);
            }
        }
    }
    if (pAsync) {
        pAsync->Close();
    }
    if (pSync) {
        pSync->Close();
    }
}

bool CHiSlipConnection::SendSessionToChild(CClientSocket& sync, CClientSocket& async, uint16_t port,
                                           uint32_t childProcessId, SHandOverFailure& failure)
{
    // Waits until the loop has let go: no byte of the client is read here
    // once the child has the sockets. Only this thread holds them now.
    sync.StopThread();
    async.StopThread();

    SHiSlipSessionRecord record;
    record.processId = static_cast<uint32_t>(::getpid());
    record.syncHandle = kSyncIndex;
    record.asyncHandle = kAsyncIndex;
    record.instrument = GetAssignedInstrumentNumber();
    record.versionMajor = m_iVersionMajor;
    record.versionMinor = m_iVersionMinor;
    record.clientVendorId = m_iClientVendorId;
    record.sessionId = m_iSessionId;
    const std::string bytes = WriteHiSlipSessionRecord(record);
    if (bytes.empty()) {
        return false;
    }
    std::string reply;
    if (SendHiSlipHandOver(port, childProcessId, BuildHiSlipTakeSessionCommand(bytes),
                           {sync.GetSocket(), async.GetSocket()}, reply) != EHiSlipHandOverResult::Replied) {
        failure = {static_cast<uint8_t>(EHiSlipFatalError::Unidentified), HiSlipText::kChildNotAccessible};
        return false;
    }
    if (reply != "1" && reply != "1\n") {
        failure = {static_cast<uint8_t>(EHiSlipFatalError::TooManyConnections), HiSlipText::kTooManyConnections};
        return false;
    }
    // The connections live on in the child: close only this process's descriptors.
    sync.CloseWithoutShutdown();
    async.CloseWithoutShutdown();
    return true;
}

QvPlatform::SocketHandle CHiSlipConnection::DuplicateSocketFromProcess(uint64_t handle, uint32_t processId,
                                                                       CHiSlipPassedSockets& sockets)
{
    return sockets.Take(handle, processId);
}

bool CHiSlipConnection::TakeSessionFromMasterProcess(CHiSlipServer* pServer, const std::string& bytes,
                                                     CHiSlipPassedSockets& sockets)
{
    m_pServer = pServer;
    SetObjectData(pServer->GetObjectData(), pServer->GetClassData());
    SHiSlipSessionRecord record;
    if (ReadHiSlipSessionRecord(bytes, record) != EHiSlipRecordResult::Ok) {
        return false;
    }
    m_iVersionMajor = record.versionMajor;
    m_iVersionMinor = record.versionMinor;
    m_iClientVendorId = record.clientVendorId;
    m_iSessionId = record.sessionId;
    // An ID this process already serves stays with its session.
    if (pServer->FindSession(record.sessionId)) {
        return false;
    }
    CHiSlipScpiChannel* pChannel = pServer->GetChannel(record.instrument);
    if (pChannel == nullptr) {
        return false;
    }
    const QvPlatform::SocketHandle sync = DuplicateSocketFromProcess(record.syncHandle, record.processId, sockets);
    if (sync == QvPlatform::InvalidSocketHandle) {
        return false;
    }
    const QvPlatform::SocketHandle async = DuplicateSocketFromProcess(record.asyncHandle, record.processId, sockets);
    if (async == QvPlatform::InvalidSocketHandle) {
        QvPlatform::CloseDescriptor(sync);
        return false;
    }
    auto pSync =
        std::make_shared<CClientSocket>(QvPlatform::CSocket(sync), "", static_cast<IClientSocketCallbacks*>(this));
    auto pAsync =
        std::make_shared<CClientSocket>(QvPlatform::CSocket(async), "", static_cast<IClientSocketCallbacks*>(this));
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        m_pSyncSocket = pSync;
        m_pAsyncSocket = pAsync;
        m_bAsyncEstablished = true;
    }
    // The loop does not serve them yet: these closes wait for nothing.
    if (pSync->GetSocket() == QvPlatform::InvalidSocketHandle) {
        QV_REPORT_ERROR("m_pDataSocket.get() != NULL", kTakeFunction, this, kOutOfMemory, -3);
        AbandonTakeOver();
        return false;
    }
    if (pAsync->GetSocket() == QvPlatform::InvalidSocketHandle) {
        QV_REPORT_ERROR("m_pCtrlSocket.get() != NULL", kTakeFunction, this, kOutOfMemory, -3);
        AbandonTakeOver();
        return false;
    }
    AttachToChannel(pChannel);
    SetConnectionIdentity(
        "ScpiChannelHiSlip", "HISLIP",
        BuildHiSlipInterfaceDescription("hislip" + std::to_string(record.instrument), pSync->GetPeerName()).c_str());
    return true;
}

bool CHiSlipConnection::StartTakenSession()
{
    const std::shared_ptr<CClientSocket> pSync = SyncSocket();
    const std::shared_ptr<CClientSocket> pAsync = AsyncSocket();
    if (!pSync || !pAsync || !RegisterForRemotePath() || !Open()) {
        AbandonTakeOver();
        return false;
    }
    if (!pSync->StartThread()) {
        QV_REPORT_ERROR("m_pDataSocket->StartThread(\"YKT_HS_SYNC\")", kTakeFunction, this, kStartFailed, 1);
        AbandonTakeOver();
        return false;
    }
    if (!pAsync->StartThread()) {
        QV_REPORT_ERROR("m_pCtrlSocket->StartThread(\"YKT_HS_ASYN\")", kTakeFunction, this, kStartFailed, 1);
        AbandonTakeOver();
        return false;
    }
    // A client gone meanwhile fails this send while the loop closes the
    // session: neither waits for the other (no server lock is held here).
    if (!SendOn(pAsync.get(),
                SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncInitializeResponse, 0, kHiSlipVendorId), nullptr,
                0)) {
        AbandonTakeOver();
        return false;
    }
    return true;
}

void CHiSlipConnection::AbandonTakeOver()
{
    std::shared_ptr<CClientSocket> pSync;
    std::shared_ptr<CClientSocket> pAsync;
    TakeSockets(pSync, pAsync, true);
    if (pAsync) {
        pAsync->CloseWithoutShutdown();
    }
    if (pSync) {
        pSync->CloseWithoutShutdown();
    }
    CCritSectionLocker closeLocker(&m_CloseLock);
    CloseChannel();
}

}  // namespace QvOrvane
