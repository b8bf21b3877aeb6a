#include <QVZURODirizoz/AssistanceDataStore.hpp>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

AssistanceDataStore::AssistanceDataStore(std::ostream* normalLog, std::ostream* debugLog)
    : m_maxTimeOffset(45), m_normalLog(normalLog), m_debugLog(debugLog)
{
}

void AssistanceDataStore::addDataSet(const unsigned int& tow, const AssistanceDataSet& set)
{
    m_sets[tow] = set;
}

unsigned int AssistanceDataStore::startTOW() const
{
    return m_sets.empty() ? 0u : m_sets.begin()->first;
}

bool AssistanceDataStore::isValid() const
{
    for (const auto& entry : m_sets)
        if (entry.second.isValid())
            return true;
    return false;
}

AssistanceDataStore::SetMap::const_iterator AssistanceDataStore::find(unsigned int tow) const
{
    const auto exact = m_sets.find(tow);
    return exact != m_sets.end() ? exact : findWithinOffset(tow);
}

AssistanceDataStore::SetMap::const_iterator AssistanceDataStore::findWithinOffset(unsigned int tow) const
{
    auto best = m_sets.end();
    std::int64_t bestDistance = 0;
    for (auto it = m_sets.begin(); it != m_sets.end(); ++it) {
        std::int64_t distance = static_cast<std::int64_t>(it->first) - static_cast<std::int64_t>(tow);
        if (distance < 0)
            distance = -distance;
        if (distance > static_cast<std::int64_t>(m_maxTimeOffset))
            continue;
        // Strictly nearer only: of two stamps equally far away the earlier one stays.
        if (best == m_sets.end() || distance < bestDistance) {
            best = it;
            bestDistance = distance;
        }
    }
    return best;
}

bool AssistanceDataStore::isSetAvailable(unsigned int& tow) const
{
    const auto it = find(tow);
    if (it == m_sets.end())
        return false;
    tow = it->first;
    return true;
}

bool AssistanceDataStore::areValuesAvailable(unsigned int& tow, const SatID& satId) const
{
    const auto it = find(tow);
    if (it == m_sets.end() || !it->second.isDataAvailable(satId))
        return false;
    tow = it->first;
    return true;
}

AssistanceDataSet AssistanceDataStore::getSet(unsigned int& tow) const
{
    const auto it = find(tow);
    if (it == m_sets.end())
        throw std::runtime_error("AssistanceDataStore::getSet(" + std::to_string(tow) +
                                 "): Cannot find a data set even in search windows of +-" +
                                 std::to_string(m_maxTimeOffset) + " ms");
    tow = it->first;
    return it->second;
}

AssistanceDataValues AssistanceDataStore::getValues(unsigned int& tow, const SatID& satId) const
{
    std::ostringstream head;
    head << "AssistanceDataStore::getValues(" << std::to_string(tow) << ", " << satId << "): ";
    if (m_debugLog != nullptr)
        *m_debugLog << head.str() << "Searching for values" << std::endl;
    auto it = m_sets.find(tow);
    if (it == m_sets.end()) {
        if (m_debugLog != nullptr)
            *m_debugLog << head.str() << "No direct hit. Searching within search window" << std::endl;
        it = findWithinOffset(tow);
    }
    if (it == m_sets.end())
        throw std::runtime_error(head.str() + "Cannot find any data even in a search window of +-" +
                                 std::to_string(m_maxTimeOffset) + " ms");
    // getData throws for a satellite missing from the set, before tow is changed.
    const AssistanceDataValues values = it->second.getData(satId);
    if (m_normalLog != nullptr)
        *m_normalLog << head.str() << "Returning at TOW " << std::to_string(it->first) << " with values " << values
                     << std::endl;
    tow = it->first;
    return values;
}

std::ostream& operator<<(std::ostream& os, const AssistanceDataStore& store)
{
    if (store.m_sets.empty())
        return os << "'empty AssistanceDataStore'" << std::endl;
    os << "AssistanceDataStore:" << std::endl;
    for (const auto& entry : store.m_sets)
        os << "GPS TOW " << std::to_string(entry.first) << ": " << entry.second << std::endl;
    return os;
}

}  // namespace QVZURODirizoz
