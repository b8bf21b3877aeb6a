#pragma once
// Code measurements of one signal (per satellite) and of one constellation (per signal).

#include <QVZURODirizoz/PerGNSSSatelliteResult.hpp>
#include <QVZURODirizoz/SatID.hpp>

#include <gpstk/SatID.hpp>

#include <map>

namespace QVZURODirizoz {

class PerGNSSSignalResult {
public:
    using SatelliteMap = std::map<SatID, PerGNSSSatelliteResult>;

    void SignalId(int signalId) { m_signalId = signalId; }
    int SignalId() const { return m_signalId; }

    // Stores or overwrites the satellite's entry.
    void addSatelliteResult(const SatID& satId, const PerGNSSSatelliteResult& result);
    // Throws std::runtime_error when the satellite has no entry.
    PerGNSSSatelliteResult getSatelliteResult(const SatID& satId) const;
    const SatelliteMap& getAllResults() const { return m_results; }
    // Empties the map; the signal id stays.
    void clear() { m_results.clear(); }

private:
    int m_signalId = 0;
    SatelliteMap m_results;
};

class PerGNSSSystemResult {
public:
    using SignalMap = std::map<int, PerGNSSSignalResult>;

    void addSignalResult(int key, const PerGNSSSignalResult& result);
    void addSignalResult(int key, PerGNSSSignalResult&& result);  // takes the result over
    // Throws std::runtime_error when the key has no entry.
    PerGNSSSignalResult getSignalResult(int key) const;
    const SignalMap& getAllResults() const { return m_results; }

    // Toolkit numbering: 1 GPS, 2 Galileo, 3 GLONASS, 7 BeiDou. Unknown until set.
    void set_gnss_system(gpstk::SatID::SatelliteSystem system) { m_system = system; }
    gpstk::SatID::SatelliteSystem get_gnss_system() const { return m_system; }

    // Empties the map; the constellation stays.
    void clear() { m_results.clear(); }

private:
    SignalMap m_results;
    gpstk::SatID::SatelliteSystem m_system = gpstk::SatID::systemUnknown;
};

}  // namespace QVZURODirizoz
