#pragma once
// Acquisition assistance of one satellite at one moment. DBL_MAX marks an unset field.

#include <QVZURODirizoz/Constants.hpp>

#include <cstdint>
#include <iosfwd>

namespace QVZURODirizoz {

class AssistanceDataValues {
public:
    enum doppler_unit : std::int32_t { DOPPLER_HZ = 0, DOPPLER_MPS = 1, DOPPLER_UNKNOWN = 2 };
    enum codephase_unit : std::int32_t { CODEPHASE_CHIPS = 0, CODEPHASE_MS = 1, CODEPHASE_UNKNOWN = 2 };

    AssistanceDataValues() = default;

    double getDoppler0() const { return m_doppler0; }
    double getDoppler1() const { return m_doppler1; }
    double getDopplerUncertainty() const { return m_dopplerUncertainty; }
    doppler_unit getDopplerUnit() const { return m_dopplerUnit; }
    double getCodePhaseChips() const { return m_codePhaseChips; }
    double getCodePhase() const { return m_codePhase; }
    codephase_unit getCodePhaseUnit() const { return m_codePhaseUnit; }
    double getGPSBit() const { return m_gpsBit; }
    double getSearchWindow() const { return m_searchWindow; }
    double getAzimuth() const { return m_azimuth; }
    double getElevation() const { return m_elevation; }
    double getTow() const { return m_tow; }

    void setDoppler0(double value) { m_doppler0 = value; }
    void setDoppler1(double value) { m_doppler1 = value; }
    void setDopplerUncertainty(double value) { m_dopplerUncertainty = value; }
    void setDopplerUnit(doppler_unit unit) { m_dopplerUnit = unit; }
    void setCodePhaseChips(double value) { m_codePhaseChips = value; }
    void setCodePhase(double value) { m_codePhase = value; }
    void setCodePhaseUnit(codephase_unit unit) { m_codePhaseUnit = unit; }
    void setGPSBit(double value) { m_gpsBit = value; }
    void setSearchWindow(double value) { m_searchWindow = value; }
    void setAzimuth(double value) { m_azimuth = value; }
    void setElevation(double value) { m_elevation = value; }
    void setTow(double value) { m_tow = value; }

    // True when none of the ten doubles is unset; the units are not looked at.
    bool isValid() const;

private:
    double m_doppler0 = UNDEF_DOUBLE;            // Hz or m/s
    double m_doppler1 = UNDEF_DOUBLE;            // Hz/s or m/s^2
    double m_dopplerUncertainty = UNDEF_DOUBLE;  // unit of m_doppler0
    doppler_unit m_dopplerUnit = DOPPLER_UNKNOWN;
    double m_codePhaseChips = UNDEF_DOUBLE;  // within one code period, chips or ms
    double m_codePhase = UNDEF_DOUBLE;       // whole code periods (ms)
    codephase_unit m_codePhaseUnit = CODEPHASE_UNKNOWN;
    double m_gpsBit = UNDEF_DOUBLE;        // 0 to 3
    double m_searchWindow = UNDEF_DOUBLE;  // chips or ms
    double m_azimuth = UNDEF_DOUBLE;       // degrees
    double m_elevation = UNDEF_DOUBLE;     // degrees
    double m_tow = UNDEF_DOUBLE;           // ms of week or of day
};

// Writes no line end.
std::ostream& operator<<(std::ostream& os, const AssistanceDataValues& values);

}  // namespace QVZURODirizoz
