/*
 * Keeps a list of counted channel references under m_Lock and opens or closes its channels, either
 * singly as they are added and removed or as a group.
 */
#include "QvChannelLayer.h"

#include <algorithm>

#include "QvSystemError.h"

namespace QvOrvane {

namespace {

void RequireChannel(IQVScpiChannel* pChannel)
{
    if (pChannel == nullptr) {
        QV_SYSTEM_ERROR("p_Channel != NULL", nullptr, "Null pointer detected (p_Channel)", -3);
    }
}

}  // namespace

CChannelLayer::CChannelLayer() = default;

CChannelLayer::~CChannelLayer()
{
    CCritSectionLocker locker(&m_Lock, true);
    m_Channels.clear();
}

void CChannelLayer::AddChannel(IQVScpiChannel* pChannel, bool bOpen)
{
    RequireChannel(pChannel);
    CCritSectionLocker locker(&m_Lock, true);
    for (const auto& channel : m_Channels) {
        if (channel.Get() == pChannel) {
            // Leaving here also skips Open, so adding a listed channel again does not open it a
            // second time, even with bOpen set.
            return;
        }
    }
    m_Channels.emplace_back(pChannel);
    if (bOpen) {
        pChannel->Open();
    }
}

void CChannelLayer::RemoveChannel(IQVScpiChannel* pChannel, bool bClose)
{
    RequireChannel(pChannel);
    CCritSectionLocker locker(&m_Lock, true);
    // Close comes before the erase, because the list may hold the last reference that keeps
    // pChannel alive.
    if (bClose) {
        pChannel->Close();
    }
    m_Channels.erase(std::remove_if(m_Channels.begin(), m_Channels.end(),
                                    [&](const CInterfacePtr<IQVScpiChannel>& c) { return c.Get() == pChannel; }),
                     m_Channels.end());
}

void CChannelLayer::GetChannels(Channels& channels)
{
    CCritSectionLocker locker(&m_Lock, true);
    if (&channels != &m_Channels) {
        // The copy holds references of its own, so the caller can go on using the channels after
        // the lock is released.
        channels = m_Channels;
    }
}

void CChannelLayer::OpenAll()
{
    CCritSectionLocker locker(&m_Lock, true);
    for (const auto& channel : m_Channels) {
        channel->Open();
    }
}

void CChannelLayer::CloseAll()
{
    CCritSectionLocker locker(&m_Lock, true);
    for (auto it = m_Channels.rbegin(); it != m_Channels.rend(); ++it) {
        (*it)->Close();
    }
}

}  // namespace QvOrvane
