#pragma once
// One measurement report of a device: the observation time, the GNSS code measurements by
// GNSS key, signal key and satellite, one OTDOA set and one E-CID set. Plain values; every
// refusal is a std::runtime_error and leaves the object unchanged.

#include <QVZURODirizoz/CellMeasurementResults.hpp>
#include <QVZURODirizoz/PerGNSSResults.hpp>
#include <QVZURODirizoz/PerGNSSSatelliteResult.hpp>
#include <QVZURODirizoz/SatID.hpp>

#include <gpstk/CommonTime.hpp>

#include <iosfwd>
#include <map>

namespace QVZURODirizoz {

class AGNSSMeasuredResults {
public:
    using GnssMap = std::map<int, PerGNSSSystemResult>;

    // Millisecond bounds, despite the names: one hour and four hours.
    static const double TOD_MIN_SEC;
    static const double TOD_MAX_SEC;
    static const double TOW_MIN_SEC;
    static const double TOW_MAX_SEC;

    void setObsTime(const gpstk::CommonTime& time) { m_obsTime = time; }
    gpstk::CommonTime getObsTime() const { return m_obsTime; }
    // Second of day of the observation time.
    double getTOD() const { return m_obsTime.getSecondOfDay(); }

    // The reference's day plus trunc(tod) * 1000 ms, in the reference's time system.
    void setTOD(double tod, const gpstk::CommonTime& reference);
    // tod: millisecond within the hour. The observation time becomes the instant with that
    // millisecond-of-hour nearest to the reference (within half an hour).
    void setTOD_22b(double tod, const gpstk::CommonTime& reference);
    // tow: millisecond within a four-hour block counted from the reference's midnight; the
    // instant with that millisecond-of-block nearest to the reference (within two hours).
    void setTOW_24b(double tow, const gpstk::CommonTime& reference);

    // Stores or overwrites.
    void addGnssResult(int key, const PerGNSSSystemResult& result);
    void addGnssResult(int key, PerGNSSSystemResult&& result);  // takes the result over
    // Throws std::runtime_error when the key has no entry.
    PerGNSSSystemResult getGnssResult(int key) const;
    const GnssMap& getAllResults() const { return m_gnssResults; }

    void addOtdoaResult(const PerOtdoaSystemResult& result) { m_otdoa = result; }
    PerOtdoaSystemResult getOtdoaResult() const { return m_otdoa; }
    void addEcidResult(const PerEcidSystemResult& result) { m_ecid = result; }
    PerEcidSystemResult getEcidResult() const { return m_ecid; }

    // Resets the observation time and empties the GNSS map; OTDOA and E-CID stay.
    void clear();

protected:
    gpstk::CommonTime m_obsTime;
    GnssMap m_gnssResults;
    PerOtdoaSystemResult m_otdoa;
    PerEcidSystemResult m_ecid;
};

// Header line with the second of day, then the satellites of GNSS key 1, signal key 1.
std::ostream& operator<<(std::ostream& os, const AGNSSMeasuredResults& results);

// GPS-only view: everything under GNSS key 1 and signal key 1.
class AGPSMeasuredResults : public AGNSSMeasuredResults {
public:
    static const double TOW_MIN_SEC;
    static const double TOW_MAX_SEC;

    // The GPS view of one satellite result; its phase accessors speak C/A chips.
    class PerSatelliteResult : public PerGNSSSatelliteResult {
    public:
        static const double MIN_CODEPHASE;
        static const double MAX_CODEPHASE;

        PerSatelliteResult() = default;
        explicit PerSatelliteResult(const PerGNSSSatelliteResult& result) : PerGNSSSatelliteResult(result) {}

        // Chips in [MIN_CODEPHASE; MAX_CODEPHASE], stored as milliseconds.
        void setPhase(double chips);
        double getPhase() const { return m_codePhaseMs * 1023.0; }
        bool isValid() const;
    };

    // Stores the result under GNSS key 1, signal key 1 (made when missing) and marks the
    // constellation GPS.
    void addSatelliteResult(const SatID& satId, const PerSatelliteResult& result);
    PerSatelliteResult getSatelliteResult(const SatID& satId) const;
    // Throws when GNSS key 1 or its signal key 1 is missing.
    const PerGNSSSignalResult::SatelliteMap& getAllResults() const;

    // Seconds of the reference's GPS week; the observation time in GPS time.
    void setTOW(double tow, const gpstk::CommonTime& reference);
    double getTOW() const;

    // Empties the GNSS map; the observation time stays.
    void clear() { m_gnssResults.clear(); }
};

}  // namespace QVZURODirizoz
