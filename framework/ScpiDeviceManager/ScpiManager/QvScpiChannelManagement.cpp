#include "QvScpiChannelManagement.h"

#include <algorithm>

#include "QvPriorityQueue.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiInputThreadServices.h"
#include "QvScpiStatusManagement.h"
#include "QvScpiTurn.h"
#include "QvSystemError.h"

namespace QvOrvane {

void CScpiChannelManagement::Connect(const CScpiTurn& turn, IScpiRemotePath& identity, CQvEvent& deviceClearEvent,
                                     CQvEvent& stopEvent, IQVScpiChannelServiceProvider& service,
                                     IChannelStatusSource& status, IPriorityEventSink& events,
                                     IConnectionRemovalSink& inputThread)
{
    m_pTurn = &turn;
    m_pIdentity = &identity;
    m_pDeviceClearEvent = &deviceClearEvent;
    m_pStopEvent = &stopEvent;
    m_pService = &service;
    m_pStatus = &status;
    m_pEvents = &events;
    m_pInputThread = &inputThread;
}

CScpiChannelManagement::~CScpiChannelManagement()
{
    m_aConnections.clear();
}

bool CScpiChannelManagement::GetCurrentConnection(std::string& name, IQVScpiChannel** ppChannel)
{
    const CInterfacePtr<IQVScpiChannel> current = m_pTurn->ChannelRef();
    name.clear();
    *ppChannel = current.Get();
    if (current.Get() == nullptr) {
        return false;
    }
    current->AddRef();
    SConnectionInfo info;
    current->GetConnectionInfo(info);
    name = info.m_sConnectionName;
    return true;
}

void CScpiChannelManagement::GetCurrentChannel(IQVScpiChannel** ppChannel)
{
    // The channel of the running turn.
    const CInterfacePtr<IQVScpiChannel> current = m_pTurn->ChannelRef();
    *ppChannel = current.Get();
    if (*ppChannel != nullptr) {
        (*ppChannel)->AddRef();
    }
}

void CScpiChannelManagement::GetConnections(std::vector<CInterfacePtr<IQVScpiChannel>>& channels)
{
    CCritSectionLocker locker(&m_Lock, true);
    channels = m_aConnections;
}

bool CScpiChannelManagement::IsAttached(IQVScpiChannel* pChannel)
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const auto& connection : m_aConnections) {
        if (connection.Get() == pChannel) {
            return true;
        }
    }
    return false;
}

void CScpiChannelManagement::AddConnection(IQVScpiChannel* pChannel)
{
    if (pChannel == nullptr) {
        QV_SYSTEM_ERROR("pConnection != NULL", this, "", -3);
    }
    // Read before m_Lock: a status change holds the register's lock while it
    // reaches the channels (BroadcastStatus), which takes m_Lock.
    const SChannelStatus status = m_pStatus->GetChannelStatus();
    CCritSectionLocker locker(&m_Lock, true);
    for (const auto& connection : m_aConnections) {
        if (connection.Get() == pChannel) {
            return;
        }
    }
    pChannel->SetRemotePath(m_pIdentity->GetRemotePath(), m_pDeviceClearEvent, m_pStopEvent, m_pService);
    pChannel->SetStatusByte(status.m_iSTB, status.m_iSRE, true);
    m_aConnections.emplace_back(pChannel);
}

void CScpiChannelManagement::RemoveConnection(IQVScpiChannel* pChannel)
{
    bool closed = false;
    bool removed = false;
    bool wasCurrent = false;
    {
        CCritSectionLocker locker(&m_Lock, true);
        for (auto it = m_aConnections.begin(); it != m_aConnections.end(); ++it) {
            if (it->Get() == pChannel) {
                m_aConnections.erase(it);
                removed = true;
                closed = m_aConnections.empty();
                wasCurrent = m_pTurn->IsChannel(pChannel);
                break;
            }
        }
        if (closed) {
            m_pEvents->Push(PrioEvent_ConnectionClosed, 1, nullptr);
        }
    }
    if (removed) {
        m_pInputThread->OnConnectionRemoved(pChannel, wasCurrent);
    }
}

void CScpiChannelManagement::ReleaseConnections()
{
    std::vector<CInterfacePtr<IQVScpiChannel>> connections;
    std::vector<CInterfacePtr<IQVScpiChannel>> later;
    {
        CCritSectionLocker locker(&m_Lock, true);
        connections.swap(m_aConnections);
        later.swap(m_aReleaseLater);
        m_bReleaseLater = false;
    }
}

void CScpiChannelManagement::NotifyMessageProcessed(IQVScpiChannel* pChannel)
{
    // Only the connection whose message ended: another's parked or pending
    // message is not answered by it.
    if (pChannel != nullptr) {
        pChannel->ClearMessageAvailable();
    }
}

void CScpiChannelManagement::NotifyDeviceClear()
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const auto& connection : m_aConnections) {
        connection->OnDeviceClear();
    }
}

void CScpiChannelManagement::BroadcastStatus(const SChannelStatus& status)
{
    std::vector<CInterfacePtr<IQVScpiChannel>> copy;
    GetConnections(copy);
    for (const auto& connection : copy) {
        connection->SetStatusByte(status.m_iSTB, status.m_iSRE, false);
    }
    // A channel still attached keeps the list's reference: dropping the copy
    // under m_Lock releases no last one. One that left meanwhile waits (the
    // turn's session may let go of it at any time).
    CCritSectionLocker locker(&m_Lock, true);
    for (auto& connection : copy) {
        const bool attached = std::any_of(m_aConnections.begin(), m_aConnections.end(),
                                          [&](const auto& kept) { return kept.Get() == connection.Get(); });
        if (!attached) {
            m_aReleaseLater.push_back(std::move(connection));
            m_bReleaseLater = true;
        }
    }
    copy.clear();
}

void CScpiChannelManagement::ReleaseLater()
{
    if (!m_bReleaseLater.load()) {
        return;
    }
    std::vector<CInterfacePtr<IQVScpiChannel>> released;
    {
        CCritSectionLocker locker(&m_Lock, true);
        released.swap(m_aReleaseLater);
        m_bReleaseLater = false;
    }
}

}  // namespace QvOrvane
