/*
 * Stores measurement results in two map levels: a system result holds signal results by integer
 * key, and a signal result holds satellite results by satellite ID. Adding under a key already
 * present replaces the earlier entry, while looking up an absent key throws std::runtime_error.
 * Lookups return copies, so changing one leaves the stored result as it was.
 */
#include <QVZURODirizoz/PerGNSSResults.hpp>

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace QVZURODirizoz {

void PerGNSSSignalResult::addSatelliteResult(const SatID& satId, const PerGNSSSatelliteResult& result)
{
    m_results[satId] = result;
}

PerGNSSSatelliteResult PerGNSSSignalResult::getSatelliteResult(const SatID& satId) const
{
    const auto found = m_results.find(satId);
    if (found == m_results.end()) {
        std::ostringstream text;
        text << "AGNSSMeasuredResults::getSatelliteResult: Cannot find any result for satellite ID " << satId;
        throw std::runtime_error(text.str());
    }
    return found->second;
}

void PerGNSSSystemResult::addSignalResult(int key, const PerGNSSSignalResult& result)
{
    m_results[key] = result;
}

void PerGNSSSystemResult::addSignalResult(int key, PerGNSSSignalResult&& result)
{
    // Moving hands over the satellite map instead of copying it.
    m_results[key] = std::move(result);
}

PerGNSSSignalResult PerGNSSSystemResult::getSignalResult(int key) const
{
    const auto found = m_results.find(key);
    if (found == m_results.end())
        throw std::runtime_error("AGNSSMeasuredResults::getSignalResult: Cannot find any result for signal ID " +
                                 std::to_string(key));
    return found->second;
}

}  // namespace QVZURODirizoz
