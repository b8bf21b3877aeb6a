#include <QVZURODirizoz/WaypointDataStore.hpp>

#include <gpstk/Triple.hpp>

#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

namespace {

std::string text(const gpstk::Position& position)
{
    std::ostringstream os;
    os << position;
    return os.str();
}

}  // namespace

WaypointDataStore::WaypointDataStore(std::ostream* normalLog, std::ostream* debugLog)
    : m_dataStepSizeMs(0), m_nextOffsetMs(0), m_normalLog(normalLog), m_debugLog(debugLog)
{
}

void WaypointDataStore::clear()
{
    m_data.clear();
    m_dataStepSizeMs = 0;
    m_nextOffsetMs = 0;
}

void WaypointDataStore::setStepSize(std::uint32_t stepSizeMs)
{
    if (!m_data.empty())
        throw std::runtime_error("WaypointDataStore::setStepSize(" + std::to_string(stepSizeMs) +
                                 "): Store contains data and step size cannot be modified any more. Please use "
                                 "clear() first.");
    m_dataStepSizeMs = stepSizeMs;
}

void WaypointDataStore::appendPosition(const gpstk::Position& position)
{
    if (m_dataStepSizeMs == 0)
        throw std::runtime_error("WaypointDataStore::appendPosition(" + text(position) +
                                 "): Please set the increment step size (WaypointDataStore::setStepSize) before "
                                 "appending a waypoint position.");
    // The next offset is the period of the trajectory: it must stay within 32 bits.
    if (m_dataStepSizeMs > std::numeric_limits<std::uint32_t>::max() - m_nextOffsetMs)
        throw std::runtime_error("WaypointDataStore::appendPosition(" + text(position) +
                                 "): " + std::to_string(m_data.size() + 1) + " waypoints with a step size of " +
                                 std::to_string(m_dataStepSizeMs) +
                                 " ms span more than 4294967295 ms, which the store cannot hold.");
    m_data[m_nextOffsetMs] = position;
    m_nextOffsetMs += m_dataStepSizeMs;
}

Position WaypointDataStore::getPosition(const GPSTOW& start, const GPSTOW& now) const
{
    const std::string head =
        "WaypointDataStore::getPosition(" + std::to_string(start.getTOW()) + ", " + std::to_string(now.getTOW());
    auto debug = [&](const std::string& line) {
        if (m_debugLog != nullptr)
            *m_debugLog << head << line << std::endl;
    };
    auto fail = [&](const std::string& reason) {
        const std::string message = head + reason;
        if (m_normalLog != nullptr)
            *m_normalLog << "ERROR: " << message << std::endl;
        throw std::runtime_error(message);
    };

    debug("): Called");
    if (m_data.size() < 2)
        fail("): There are less than two waypoints stored. Waypoint data is unusable.");
    if (m_dataStepSizeMs == 0)
        throw std::runtime_error(head +
                                 "): Sorry but there is no stored TOW step size of the waypoint file. Please "
                                 "check if your waypoint file is valid.");
    if (start > now)
        fail("): startTOW > positionTOW. Sorry but unfortunately TOW wraps are currently not supported.");
    if (m_nextOffsetMs == 0)
        fail("): For whatever reasons there are more " + std::to_string(m_data.size()) +
             " waypoints stored but the time offset for the next waypoint is still 0 ms. This is an internal issue. "
             "Please contact Ostrand Support.");

    const std::uint32_t offset = (now.getTOW() - start.getTOW()) % m_nextOffsetMs;
    debug("): Searching value for " + std::to_string(offset) + " ms from beginning of file (m_dataStepSizeMs=" +
          std::to_string(m_dataStepSizeMs) + ", m_data.size()=" + std::to_string(m_data.size()) + ")");

    gpstk::Position result;
    const auto hit = m_data.find(offset);
    if (hit != m_data.end()) {
        result = hit->second;
        debug("): Direct hit (offset=" + std::to_string(hit->first) + ": " + text(result));
    } else {
        auto upper = m_data.upper_bound(offset);
        auto lower = upper;
        if (upper == m_data.end() || upper == m_data.begin()) {
            // Segment from the last way-point back to the first.
            lower = std::prev(m_data.end());
            upper = m_data.begin();
        } else {
            --lower;
        }
        debug("): Found limits: offLower=" + std::to_string(lower->first) + ", posLower=" + text(lower->second) +
              ", offUpper=" + std::to_string(upper->first) + ", posUpper=" + text(upper->second));

        const gpstk::Position lowerEcef = lower->second.asECEF();
        const gpstk::Position upperEcef = upper->second.asECEF();
        const double scale = 1.0 / static_cast<double>(m_dataStepSizeMs);
        const double slopes[3] = {(upperEcef.X() - lowerEcef.X()) * scale, (upperEcef.Y() - lowerEcef.Y()) * scale,
                                  (upperEcef.Z() - lowerEcef.Z()) * scale};
        std::ostringstream slopeText;
        slopeText << slopes[0] << " " << slopes[1] << " " << slopes[2];
        debug("): Slopes=" + slopeText.str());

        std::int64_t offsetToLower = static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(lower->first);
        if (offsetToLower < 0)
            offsetToLower += m_dataStepSizeMs;
        const double d = static_cast<double>(offsetToLower);
        result = lowerEcef;
        result.setECEF(lowerEcef.X() + slopes[0] * d, lowerEcef.Y() + slopes[1] * d, lowerEcef.Z() + slopes[2] * d);
        debug("): offsetToLowerMs=" + std::to_string(offsetToLower) + " ==> returnPos=" + text(result));
    }

    debug("): Returning position " + text(result));
    const gpstk::Position geodetic = result.asGeodetic();
    return Position(geodetic.getGeodeticLatitude(), geodetic.getLongitude(), geodetic.getHeight());
}

std::ostream& operator<<(std::ostream& os, const WaypointDataStore& store)
{
    os << "WP store " << std::to_string(store.m_data.size()) << " positions, next offset "
       << std::to_string(store.m_nextOffsetMs) << " ms, step size " << std::to_string(store.m_dataStepSizeMs)
       << " ms:\n";
    for (const auto& entry : store.m_data)
        os << std::to_string(entry.first) << " ms : " << entry.second << "\n";
    return os << std::flush;
}

}  // namespace QVZURODirizoz
