/*
 * Takes channels in and out of the list of remote connections and passes the current channel
 * settings to them. Connect first reserves a place under the limit, then has the manager list
 * assign a manager, and lists the channel only after that; a refusal gives the place back.
 * Disconnect undoes this in one step and then tells the lock part, the observers and the trace.
 * References that SetAllChannelsLocal may not release itself are parked in m_Deferred, and the
 * next Connect, Disconnect or the destructor empties it outside m_Lock.
 */
#include "QvConnectionsList.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/QvDebugOutput.h"
#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"
#include "QvQVScpiDeviceManager.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

void TraceConnection(CQVScpiDeviceManager& dm, uint32_t instrument, const std::string& address, const char* state)
{
    if (!IsScpiTraceOn_Connection()) {
        return;
    }
    SQvTraceConnection record;
    record.m_iInstrument = instrument;
    // The record only borrows the text, so address must stay alive until the hub's TraceConnection
    // returns.
    record.m_pConnectionInfo = address.c_str();
    record.m_pState = state;
    dm.GetTraceHub().TraceConnection(0, &record);
}

}  // namespace

CConnectionsList::CConnectionsList(CQVScpiDeviceManager& deviceManager) : m_DeviceManager(deviceManager) {}

CConnectionsList::~CConnectionsList()
{
    // The channels' last references go without the lock: a closing socket may wait.
    std::vector<SConnection> connections;
    std::vector<CInterfacePtr<IQVScpiChannel>> deferred;
    {
        CCritSectionLocker locker(&m_Lock, true);
        connections.swap(m_Connections);
        TakeDeferred(deferred);
    }
}

// Works by swapping, so out must come in empty; whatever it held would end up in m_Deferred.
void CConnectionsList::TakeDeferred(std::vector<CInterfacePtr<IQVScpiChannel>>& out)
{
    out.swap(m_Deferred);
}

bool CConnectionsList::Connect(IQVScpiChannel* pChannel, SConnectionInfo& info)
{
    if (IsDebugTraceEnabled()) {
        QvPlatform::OutputDebugLine("[Orvane] Connect interface = " + info.m_sInterface + "\n");
    }
    if (info.m_iAssignedInstrument == 0xFFFFFFFFu) {
        QV_SYSTEM_ERROR("(info.m_iAssignedInstrument != 0xffffffffui32)", nullptr,
                        "Invalid sub-instrument assignment of remote channel.", -1);
    }
    if (info.m_iRemotePath != 0xFFFFFFFFu) {
        QV_SYSTEM_ERROR("(info.m_iRemotePath == 0xffffffffui32)", nullptr,
                        "Invalid remote path assignment of remote connection.", -1);
    }
    const bool bCounted = info.m_bCountedConnection;
    if (bCounted) {
        // In multichannel mode the smaller number counts: a configured maximum of 10 gives 10, one
        // of 200 gives 64. With a limit of 10 the eleventh counted connection is refused.
        size_t limit = kMaxScpiConnections;
        if (m_DeviceManager.IsMultichannelMode()) {
            limit = std::min<size_t>(limit, m_DeviceManager.GetMaxRemoteConnections());
        }
        CCritSectionLocker locker(&m_Lock, true);
        if (m_nCountedConnections >= limit) {
            return false;
        }
        ++m_nCountedConnections;  // the place is held while the manager is assigned
    }
    // AssignManager writes the remote path into the copy. The caller's info receives it only on
    // success, so after a refusal its path is still 0xFFFFFFFF and passes the check above on
    // another try.
    SConnectionInfo copy = info;
    if (!m_DeviceManager.GetManagerList().AssignManager(pChannel, copy)) {
        if (bCounted) {
            CCritSectionLocker locker(&m_Lock, true);
            --m_nCountedConnections;
        }
        return false;
    }
    info.m_iRemotePath = copy.m_iRemotePath;
    std::vector<CInterfacePtr<IQVScpiChannel>> deferred;
    {
        CCritSectionLocker locker(&m_Lock, true);
        // Applying the settings and listing the channel share one hold of the lock. A
        // BroadcastChannelSettings on another thread therefore runs either before, and its record
        // is applied here, or after, and finds the channel in the list.
        pChannel->ApplyChannelSettings(m_Settings);
        m_Connections.push_back({CInterfacePtr<IQVScpiChannel>(pChannel), bCounted});
        TakeDeferred(deferred);
    }
    deferred.clear();
    m_DeviceManager.GetObserverList().Signal_Connect(pChannel, copy);
    TraceConnection(m_DeviceManager, copy.m_iAssignedInstrument, copy.m_sVisaResource, "Connection_Active");
    m_DeviceManager.GetManagerList().TraceRemotePathInfo();
    return true;
}

void CConnectionsList::Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info)
{
    std::vector<CInterfacePtr<IQVScpiChannel>> deferred;
    {
        CCritSectionLocker locker(&m_Lock, true);
        // Taken before the search, so that even a call for an unlisted channel lets the parked
        // references go, after the lock is released.
        TakeDeferred(deferred);
        const auto it = std::find_if(m_Connections.begin(), m_Connections.end(),
                                     [&](const SConnection& c) { return c.channel.Get() == pChannel; });
        if (it == m_Connections.end()) {
            return;
        }
        // The flag stored at Connect decides, not the info passed in, so each place is given back
        // exactly as it was taken.
        if (it->bCounted) {
            --m_nCountedConnections;
        }
        m_Connections.erase(it);
    }
    // Copies of other channels a notice left: let go here, without a lock.
    // A notice still under way keeps its copy of this one and defers it.
    deferred.clear();
    // The list's reference is already gone while pChannel is still used from here on, so the
    // caller must hold one of its own.
    m_DeviceManager.GetLockingPart().RemoveLockSource(static_cast<IQVInterfaceBase*>(pChannel));
    m_DeviceManager.GetObserverList().Signal_Disconnect(pChannel, info);
    TraceConnection(m_DeviceManager, info.m_iAssignedInstrument, info.m_sVisaResource, "Connection_Broken");
    m_DeviceManager.GetManagerList().TraceRemotePathInfo();
}

size_t CConnectionsList::GetConnectionCount()
{
    CCritSectionLocker locker(&m_Lock, true);
    // Includes connections that do not count towards the limit, and leaves out those still being
    // set up.
    return m_Connections.size();
}

void CConnectionsList::SetAllChannelsLocal()
{
    // A connecting channel holds its own lock while it waits for m_Lock
    // (Connect), so the channels are told without m_Lock; the copies keep
    // them alive meanwhile.
    std::vector<CInterfacePtr<IQVScpiChannel>> channels;
    {
        CCritSectionLocker locker(&m_Lock, true);
        channels.reserve(m_Connections.size());
        for (const SConnection& c : m_Connections) {
            channels.push_back(c.channel);
        }
    }
    for (const CInterfacePtr<IQVScpiChannel>& channel : channels) {
        channel->GoToLocal();
    }
    // Under the caller's locks no copy may be a last reference: one of a
    // channel still listed goes now, one of a channel gone meanwhile is left
    // for a caller without locks.
    CCritSectionLocker locker(&m_Lock, true);
    // If A, B and C were copied and B was disconnected during the calls, B moves to m_Deferred
    // while A and C are released by the clear below, still under the lock.
    for (CInterfacePtr<IQVScpiChannel>& channel : channels) {
        const bool bListed = std::any_of(m_Connections.begin(), m_Connections.end(),
                                         [&](const SConnection& c) { return c.channel.Get() == channel.Get(); });
        if (!bListed) {
            m_Deferred.push_back(std::move(channel));
        }
    }
    channels.clear();
}

void CConnectionsList::BroadcastChannelSettings()
{
    IQVScpiParserLanguage& language = m_DeviceManager.GetParserLanguagePart();
    const bool scpi = language.IsScpi();
    CCritSectionLocker locker(&m_Lock, true);
    if (!scpi && language.GetChannelOptionEnable()) {
        m_Settings.m_iEnabled = 1;
        m_Settings.m_iValue = static_cast<uint8_t>(language.GetChannelOptionValue() & 0xFF);
        const std::string text = language.GetChannelOptionText();
        // At most three characters are kept, without a terminator, so m_iCount is the length:
        // "ABCDE" is stored as A, B, C with a count of 3.
        m_Settings.m_iCount = static_cast<uint8_t>(std::min<size_t>(text.size(), 3));
        std::memcpy(m_Settings.m_aCharacters, text.data(), m_Settings.m_iCount);
        if (language.GetChannelOptionFlag() != 0) {
            m_Settings.m_iFlags |= 1u;
        }
    } else {
        m_Settings = SChannelSettings();
    }
    // Independent of the channel option, and placed after the branch above because its reset would
    // wipe the bit.
    if (!scpi && language.GetQueryInterruptedMode() == QvQueryInterrupted_DisabledHp) {
        m_Settings.m_iFlags |= 2u;
    }
    for (const SConnection& c : m_Connections) {
        c.channel->ApplyChannelSettings(m_Settings);
    }
}

SChannelSettings CConnectionsList::GetChannelSettings()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_Settings;
}

}  // namespace QvOrvane
