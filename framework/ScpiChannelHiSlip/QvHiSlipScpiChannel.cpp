#include "ScpiChannelHiSlip/QvHiSlipScpiChannel.h"

#include <chrono>
#include <thread>
#include <vector>

#include "Platform/QvPlatformSocket.h"
#include "QvSystemError.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipServer.h"

namespace QvOrvane {

namespace {

constexpr const char kNotImplemented[] = "Method not implemented.";
constexpr const char kStopOnError[] = "stop on error";

}  // namespace

CHiSlipScpiChannel::CHiSlipScpiChannel() : CBScpiChannel(this)
{
    SetConnectionIdentity("ScpiChannelHiSlip", "HISLIP", "(\"HISLIP\",\"UNKNOWN\")");
}

CHiSlipScpiChannel::~CHiSlipScpiChannel()
{
    m_Sessions.clear();
    ReleaseServer();
}

int32_t CHiSlipScpiChannel::ReadInput(size_t, uint8_t*, size_t*, bool*)
{
    QV_SYSTEM_ERROR(kStopOnError, this, kNotImplemented, -1);
}

size_t CHiSlipScpiChannel::GetInputSize()
{
    QV_SYSTEM_ERROR(kStopOnError, this, kNotImplemented, -1);
}

int32_t CHiSlipScpiChannel::WriteOutputEnd(size_t, const uint8_t*, size_t*)
{
    QV_SYSTEM_ERROR(kStopOnError, this, kNotImplemented, -1);
}

int32_t CHiSlipScpiChannel::WriteOutput(size_t, const uint8_t*, size_t*)
{
    QV_SYSTEM_ERROR(kStopOnError, this, kNotImplemented, -1);
}

bool CHiSlipScpiChannel::SetStatusByte(uint8_t, uint8_t, bool)
{
    QV_SYSTEM_ERROR(kStopOnError, this, kNotImplemented, -1);
}

void CHiSlipScpiChannel::AcquireServer()
{
    CHiSlipServer* pNew = CHiSlipServer::GetServer(this);
    if (m_pServer != nullptr) {
        m_pServer->Release();
    }
    m_pServer = pNew;
}

void CHiSlipScpiChannel::ReleaseServer()
{
    if (CHiSlipServer* p = std::exchange(m_pServer, nullptr)) {
        p->Release();
    }
}

bool CHiSlipScpiChannel::Start()
{
    BuildVisaResource();
    if (m_pServer == nullptr) {
        QV_SYSTEM_ERROR("m_pServer != NULL", this, "Creating / accessing HiSLIP server failed.", -3);
    }
    return m_pServer->RegisterAndStartChannel(this);
}

bool CHiSlipScpiChannel::Stop()
{
    if (m_pServer != nullptr) {
        m_pServer->UnregisterChannel(this);
    }
    std::vector<CHiSlipConnection*> taken;
    {
        CCritSectionLocker sessionLocker(&m_SessionLock);
        for (CHiSlipConnection* p : m_Sessions) {
            // A session whose count reached 0 is removing itself: it stays
            // listed until its destructor has left this channel.
            if (p->TryAddRef()) {
                taken.push_back(p);
            }
        }
        for (CHiSlipConnection* p : taken) {
            m_Sessions.erase(p);
        }
    }
    for (CHiSlipConnection* p : taken) {
        p->DetachFromChannel();
    }
    for (CHiSlipConnection* p : taken) {
        if (m_pServer != nullptr) {
            m_pServer->CloseSession(p);
        } else {
            p->Close();
        }
        p->Release();
    }
    if (m_pServer != nullptr) {
        m_pServer->ReleaseAllSessions();
    }
    WaitForDyingSessions();
    return true;
}

void CHiSlipScpiChannel::WaitForDyingSessions()
{
    constexpr auto kStep = std::chrono::milliseconds(2);
    for (auto waited = std::chrono::milliseconds(0); waited < kDyingSessionsWait; waited += kStep) {
        {
            CCritSectionLocker sessionLocker(&m_SessionLock);
            if (m_Sessions.empty()) {
                return;
            }
        }
        std::this_thread::sleep_for(kStep);
    }
    QV_REPORT_ERROR("m_Sessions.empty()", "QvOrvane::CHiSlipScpiChannel::Stop", this,
                    "A closing session did not leave its channel.", 1);
    CCritSectionLocker sessionLocker(&m_SessionLock);
    m_Sessions.clear();
}

void CHiSlipScpiChannel::AddSession(CHiSlipConnection* pSession)
{
    CCritSectionLocker sessionLocker(&m_SessionLock);
    m_Sessions.insert(pSession);
}

void CHiSlipScpiChannel::RemoveSession(CHiSlipConnection* pSession)
{
    CCritSectionLocker sessionLocker(&m_SessionLock);
    m_Sessions.erase(pSession);
}

size_t CHiSlipScpiChannel::GetSessionCount()
{
    CCritSectionLocker sessionLocker(&m_SessionLock);
    return m_Sessions.size();
}

std::string CHiSlipScpiChannel::MakeVisaResource()
{
    std::string host;
    if (!QvPlatform::GetLocalHostName(host)) {
        return {};
    }
    std::string text = "TCPIP::" + host + "::hislip" + std::to_string(m_iInstrumentNumber);
    // Port 0 stands for the server's port; a child is served on its server's
    // own port (48800 plus its instance), which the resource then names.
    uint16_t port = m_iHislipPort;
    if (m_pServer != nullptr && (port == 0 || !CHiSlipServer::QueryProcessRole().m_bIsMainApplication)) {
        port = m_pServer->GetPort();
    }
    if (port != kDefaultHislipPort) {
        text += "," + std::to_string(port);
    }
    return text + "::INSTR";
}

void CHiSlipScpiChannel::BuildVisaResource()
{
    StoreVisaResource(MakeVisaResource());
}

void CHiSlipScpiChannel::StoreVisaResource(const std::string& text)
{
    SetVisaResource(text.c_str());
}

}  // namespace QvOrvane
