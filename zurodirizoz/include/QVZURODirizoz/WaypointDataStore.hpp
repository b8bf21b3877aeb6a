#pragma once
// Trajectory of way-points sampled at a fixed time step, repeated cyclically. Positions
// between way-points are interpolated linearly in Earth-centred coordinates. Log lines go
// to the store's own streams; a null stream suppresses them.

#include <QVZURODirizoz/GPSTOW.hpp>
#include <QVZURODirizoz/Position.hpp>

#include <gpstk/Position.hpp>

#include <cstdint>
#include <iosfwd>
#include <map>

namespace QVZURODirizoz {

class WaypointDataStore {
public:
    explicit WaypointDataStore(std::ostream* normalLog = nullptr, std::ostream* debugLog = nullptr);

    void clear();
    // Allowed only while the store is empty; otherwise throws std::runtime_error.
    void setStepSize(std::uint32_t stepSizeMs);
    std::uint32_t getStepSize() const { return m_dataStepSizeMs; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_data.size()); }

    // Appends under the next offset; throws std::runtime_error while no step is set and
    // when the trajectory would then last longer than 2^32 - 1 ms. A refusal changes nothing.
    void appendPosition(const gpstk::Position& position);

    // Position at (now - start) milliseconds into the cyclic trajectory; throws
    // std::runtime_error with fewer than two way-points, no step, or start after now.
    Position getPosition(const GPSTOW& start, const GPSTOW& now) const;

    friend std::ostream& operator<<(std::ostream& os, const WaypointDataStore& store);

private:
    std::map<std::uint32_t, gpstk::Position> m_data;
    std::uint32_t m_dataStepSizeMs;
    std::uint32_t m_nextOffsetMs;
    std::ostream* m_normalLog;
    std::ostream* m_debugLog;
};

std::ostream& operator<<(std::ostream& os, const WaypointDataStore& store);

}  // namespace QVZURODirizoz
