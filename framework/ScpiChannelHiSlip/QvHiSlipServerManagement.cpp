// CHiSlipServer: the management sub-address "HISLIPSERVER" and the taking
// over of sessions that a main application hands to this (child) process.
#include "ScpiChannelHiSlip/QvHiSlipServer.h"

#include <unistd.h>

#include <string>

#include "Platform/QvPlatformLocalSocket.h"
#include "QvDebugTrace.h"
#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvSystemError.h"
#include "ScpiChannelHiSlip/QvHiSlipClient.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipManagementCommands.h"
#include "ScpiChannelHiSlip/QvHiSlipScpiChannel.h"
#include "ScpiChannelHiSlip/QvHiSlipSessionRecord.h"

namespace QvOrvane {

namespace {

constexpr const char kTaken[] = "1";
constexpr const char kRefused[] = "0";
constexpr const char kHandleFunction[] = "QvOrvane::CHiSlipServer::HandleMessage";

bool IsLoopbackPeer(const std::string& peer)
{
    const size_t colon = peer.rfind(':');
    return colon != std::string::npos && QvPlatform::IsLoopbackHost(peer.substr(0, colon));
}

bool IsRemoteDiagnoseModeAllowed()
{
    IQVInterfaceRegistration* pRegistration = GetRootInterfaceRegistration();
    auto* pFunctionality = pRegistration != nullptr
                               ? QvQueryInterface<IQVScpiMultichannelFunctionality>(
                                     pRegistration->GetRegisteredInterface(QvIID_IQVScpiMultichannelFunctionality))
                               : nullptr;
    return pFunctionality != nullptr && pFunctionality->IsRemoteDiagnoseModeEnabled();
}

std::string ProcessLine(uint32_t number, int64_t processId, uint32_t port, const std::string& resource)
{
    return std::to_string(number) + ", PID=" + std::to_string(processId) + ", port=" + std::to_string(port) + ", \"" +
           resource + "\"\n";
}

}  // namespace

bool CHiSlipServer::HandleMessage(IHiSlipSession* pSession, const SHiSlipMessageHeader& header,
                                  const std::string& payload)
{
    if (header.payloadLength > kDiagnosticLimit) {
        pSession->SendFatalError(static_cast<uint8_t>(EHiSlipFatalError::Unidentified), HiSlipText::kDiagnosticLimits);
        return false;
    }
    const uint32_t messageId = header.messageParameter;
    const auto answer = [messageId](IHiSlipSession& session, const std::string& reply) {
        SHiSlipMessageHeader response = SHiSlipMessageHeader::Make(EHiSlipMessageType::DataEnd, 0, messageId);
        session.SendMessage(response, reply.data(), reply.size());
    };
    if (ChooseHiSlipManagementCommand(HiSlipUpperCase(payload)) == EHiSlipManagementCommand::Processes &&
        !QueryProcessRole().m_bIsMainApplication) {
        // A child forwards the listing to the main application, whose answer
        // it waits for: on a worker, so that this socket's loop serves the
        // others meanwhile. The session reads no further message until the
        // answer is out, so its answers keep the order of its queries. The
        // work never calls the server. Without a main application (or a
        // worker) the child lists what it serves itself.
        std::string own = OwnProcessListing();
        CHiSlipRef<CHiSlipConnection> session(dynamic_cast<CHiSlipConnection*>(pSession));
        if (session) {
            session->BeginDeferredReply();
        }
        if (!session || !StartHandOverOf(this, [session, answer, own]() {
                const std::string forwarded = AskMainForProcessListing();
                answer(*session.Get(), forwarded.empty() ? own : forwarded);
                session->EndDeferredReply();
            })) {
            if (session) {
                session->EndDeferredReply();
            }
            answer(*pSession, own);
        }
        return true;
    }
    std::string peer;
    pSession->GetPeerAddress(peer);
    const std::string reply = ExecuteManagementCommand(payload, IsLoopbackPeer(peer));
    if (!reply.empty()) {
        answer(*pSession, reply);
    }
    return true;
}

std::string CHiSlipServer::AskMainForProcessListing()
{
    // Outside the server lock, like every exchange with the main application.
    CHiSlipClient client;
    std::string response;
    if (!client.OpenSubaddress(nullptr, CHiSlipClient::kMainServerPort, CHiSlipClient::kServerSubaddress) ||
        !client.Query("SYST:COMM:HISL:INFO?", response)) {
        response.clear();
    }
    client.Close();
    return response;
}

std::string CHiSlipServer::OwnProcessListing()
{
    CCritSectionLocker locker(&ServerLock());
    std::string text;
    for (const auto& entry : m_Channels) {
        SConnectionInfo info;
        entry.second->GetConnectionInfo(info);
        text += ProcessLine(entry.first, static_cast<int32_t>(::getpid()), m_iPort, info.m_sVisaResource);
    }
    for (const auto& entry : m_Children) {
        text += ProcessLine(entry.first, entry.second.processId, entry.second.port, entry.second.visaResource);
    }
    return text;
}

std::string CHiSlipServer::ExecuteManagementCommand(const std::string& payload, bool bLoopbackPeer)
{
    const std::string upper = HiSlipUpperCase(payload);
    switch (ChooseHiSlipManagementCommand(upper)) {
    case EHiSlipManagementCommand::Help: return kHiSlipManagementHelp;
    case EHiSlipManagementCommand::WhoAmI: return GetServerResource();
    case EHiSlipManagementCommand::Who: {
        CCritSectionLocker locker(&ServerLock());
        std::string text;
        for (const auto& entry : m_Sessions) {
            std::string description;
            entry.second->GetSessionDescription(description);
            // A session on its way to a child has no description and is not listed.
            if (!description.empty()) {
                text += description + "\n";
            }
        }
        return text;
    }
    case EHiSlipManagementCommand::Instruments: {
        CCritSectionLocker locker(&ServerLock());
        std::string text;
        for (const auto& entry : m_Channels) {
            SConnectionInfo info;
            entry.second->GetConnectionInfo(info);
            text += info.m_sVisaResource + "\n";
        }
        return text;
    }
    // A child's listing is forwarded by HandleMessage.
    case EHiSlipManagementCommand::Processes: return OwnProcessListing();
    case EHiSlipManagementCommand::Attach: {
        // Children live on this host: attaching from elsewhere would let a
        // remote peer take over this server's instrument sessions.
        if (!bLoopbackPeer) {
            return kRefused;
        }
        const SHiSlipAttachParameters p = ParseHiSlipAttachParameters(payload);
        CCritSectionLocker locker(&ServerLock());
        m_Children[p.instance] = SInstrumentProcess{p.processId, p.port, p.visaResource};
        return kTaken;
    }
    case EHiSlipManagementCommand::Detach: {
        if (!bLoopbackPeer) {
            return kRefused;
        }
        // A child sends its process id: every instance it attached goes.
        const uint32_t processId = ParseHiSlipDetachParameter(payload);
        CCritSectionLocker locker(&ServerLock());
        for (auto it = m_Children.begin(); it != m_Children.end();) {
            it = it->second.processId == processId ? m_Children.erase(it) : std::next(it);
        }
        return kTaken;
    }
    case EHiSlipManagementCommand::TakeSession:
        // Sockets travel only over the local hand-over channel (TakeSessionCommand).
        return kRefused;
    case EHiSlipManagementCommand::Diagnostics: {
        if (!IsRemoteDiagnoseModeAllowed()) {
            return {};
        }
        const SHiSlipDiagnosticSwitches s = ParseHiSlipDiagnosticSwitches(upper);
        GetRunControl()->SetFlags(s.bStat, s.bTrac, s.bRpc, s.bTim);
        SetDebugTraceEnabled(s.Any());
        return {};
    }
    case EHiSlipManagementCommand::Unknown: break;
    }
    return kHiSlipManagementUnknown;
}

std::string CHiSlipServer::TakeSessionCommand(const std::string& command, CHiSlipPassedSockets& sockets)
{
    if (ChooseHiSlipManagementCommand(HiSlipUpperCase(command)) != EHiSlipManagementCommand::TakeSession) {
        return kRefused;
    }
    std::string block;
    if (!ParseHiSlipTakeSessionBlock(command, block)) {
        return kRefused;
    }
    // Declared before the lock: a session that was not taken ends after it.
    CHiSlipRef<CHiSlipConnection> session(new (std::nothrow) CHiSlipConnection());
    if (!session) {
        QV_REPORT_ERROR("", kHandleFunction, this, "Out of memory while accepting new HiSLIP connection.", 1);
        return kRefused;
    }
    {
        // The ID is checked free inside, under this lock, and entered here.
        CCritSectionLocker locker(&ServerLock());
        if (!session->TakeSessionFromMasterProcess(this, block, sockets)) {
            return kRefused;
        }
        m_Sessions[session->GetSessionId()] = session;
    }
    // The sockets go to the loop, and on failure close, without the server
    // lock: the loop, seeing the client go, removes the session under it.
    if (!session->StartTakenSession()) {
        RemoveSession(session.Get());
        return kRefused;
    }
    return kTaken;
}

void CHiSlipServer::StartHandOverListener(uint16_t port)
{
    if (!m_HandOver.Start(port, [this](const std::string& command, CHiSlipPassedSockets& sockets) {
            return TakeSessionCommand(command, sockets);
        })) {
        QV_REPORT_ERROR("m_HandOver.Start(port)", "QvOrvane::CHiSlipServer::RegisterAndStartChannel", this,
                        "Listening for HiSLIP session hand-over failed.", 1);
    }
}

}  // namespace QvOrvane
