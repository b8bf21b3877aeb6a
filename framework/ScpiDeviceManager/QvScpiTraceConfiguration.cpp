/*
 * Collects what each registered sink wants to trace and turns it into per-category receiver lists
 * and a switch block. Registering, updating or removing a sink changes m_Registered, then
 * RebuildAndPublish derives the lists and switches afresh, all under the trace lock. A sink's
 * choices are cached, so a change in them counts only after UpdateTraceSink or a new registration.
 */
#include "QvScpiTraceConfiguration.h"

#include <algorithm>

#include "QvFrameworkStatics.h"
#include "QvSystemError.h"

namespace QvOrvane {

static_assert(QvTraceCategoryCount == ScpiTraceSwitchCount, "one switch byte per trace category");

CScpiTraceConfiguration::CScpiTraceConfiguration(CCritSection* pTraceLock) : m_pTraceLock(pTraceLock)
{
    if (m_pTraceLock == nullptr) {
        QV_SYSTEM_ERROR("pTraceLock != NULL", this, "Trace configuration without trace lock.", -3);
    }
}

CScpiTraceConfiguration::~CScpiTraceConfiguration() = default;

bool CScpiTraceConfiguration::RegisterTraceSink(IQVScpiTraceNotificationSink* pSink, uint32_t cookie)
{
    CCritSectionLocker locker(m_pTraceLock);
    // A sink is known by its pointer: registering it again keeps its place, replaces the cookie,
    // rereads its choices and returns false.
    auto it = std::find_if(m_Registered.begin(), m_Registered.end(),
                           [pSink](const SRegisteredSink& e) { return e.m_pSink == pSink; });
    const bool fresh = it == m_Registered.end();
    if (fresh) {
        m_Registered.push_back(SRegisteredSink{pSink, cookie, {}});
        // push_back may move the entries, so the iterator is taken anew.
        it = m_Registered.end() - 1;
    }
    it->m_nCookie = cookie;
    ReadConfiguration(*it);
    RebuildAndPublish();
    return fresh;
}

bool CScpiTraceConfiguration::UnregisterTraceSink(IQVScpiTraceNotificationSink* pSink)
{
    CCritSectionLocker locker(m_pTraceLock);
    std::erase_if(m_Registered, [pSink](const SRegisteredSink& e) { return e.m_pSink == pSink; });
    RebuildAndPublish();
    // True even if the sink was not registered.
    return true;
}

bool CScpiTraceConfiguration::UpdateTraceSink(IQVScpiTraceNotificationSink* pSink)
{
    CCritSectionLocker locker(m_pTraceLock);
    for (SRegisteredSink& entry : m_Registered) {
        if (entry.m_pSink == pSink) {
            ReadConfiguration(entry);
        }
    }
    RebuildAndPublish();
    return true;
}

void CScpiTraceConfiguration::RemoveAllTraceSinks()
{
    CCritSectionLocker locker(m_pTraceLock);
    m_Registered.clear();
    RebuildAndPublish();
}

CScpiTraceConfiguration::DistributionList CScpiTraceConfiguration::CopyDistributionList(uint32_t category) const
{
    CCritSectionLocker locker(m_pTraceLock);
    // Index 0 is the master switch and has no list.
    if (category == 0 || category >= QvTraceCategoryCount) {
        return {};
    }
    return m_aLists[category];
}

CScpiTraceConfiguration::Switches CScpiTraceConfiguration::GetSwitches() const
{
    CCritSectionLocker locker(m_pTraceLock);
    return m_aSwitches;
}

void CScpiTraceConfiguration::ReadConfiguration(SRegisteredSink& entry)
{
    // Cleared first, so categories the sink leaves untouched count as off.
    std::fill(std::begin(entry.m_aConfiguration), std::end(entry.m_aConfiguration), uint8_t{0});
    if (entry.m_pSink != nullptr) {
        entry.m_pSink->GetScpiTraceConfiguration(entry.m_aConfiguration);
    }
}

void CScpiTraceConfiguration::RebuildAndPublish()
{
    for (DistributionList& list : m_aLists) {
        list.clear();
    }
    m_aSwitches.fill(0);
    for (const SRegisteredSink& entry : m_Registered) {
        // Byte 0 is the sink's own master switch. With bytes 0 and 3 set in one sink and only byte
        // 5 in another, just list 3 gets a receiver, and switches 0 and 3 go on.
        if (entry.m_aConfiguration[0] == 0 || entry.m_pSink == nullptr) {
            continue;
        }
        for (uint32_t k = 1; k < QvTraceCategoryCount; ++k) {
            if (entry.m_aConfiguration[k] != 0) {
                m_aLists[k].push_back(SDistributionEntry{entry.m_pSink, entry.m_nCookie});
            }
        }
    }
    for (uint32_t k = 1; k < QvTraceCategoryCount; ++k) {
        if (!m_aLists[k].empty()) {
            m_aSwitches[k] = 1;
            m_aSwitches[0] = 1;
        }
    }
    uint8_t published[ScpiTraceSwitchCount];
    std::copy(m_aSwitches.begin(), m_aSwitches.end(), published);
    SetScpiTraceSwitches(published);
}

}  // namespace QvOrvane
