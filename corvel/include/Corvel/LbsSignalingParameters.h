#pragma once
// Flags and values of signalling information elements that a session sends to the device.
// A plain value class; not thread-safe (the session parameters own one and their owner
// serialises the writes).
//
// Text form (setSignalingParam, getSignaligParams): "Name=value" pairs joined by ";", where
// Name is one of the fifteen accessor names below, exactly as written (for instance
// "GnssAlmanacWeekNumber=27;RrlpPositionResponseTowExpected=0"). Flags take 0, 1, false or
// true; numbers are base-10 signed 32-bit integers; UtranGpsSVIDs takes a comma-separated
// list of such numbers (empty for none). Blanks around names and values are skipped, a
// final ";" is allowed and a name given twice takes its last value. A text with an unknown
// name, a bad value or no pair at all is refused as a whole: false, nothing changed.
// getSignaligParams writes all fifteen pairs in member order, flags as 0 or 1.

#include <string>
#include <vector>

class LbsSignalingParameters {
public:
    LbsSignalingParameters() = default;
    LbsSignalingParameters(const LbsSignalingParameters&) = default;
    // Plain members first; the satellite list only when the source is another object.
    LbsSignalingParameters& operator=(const LbsSignalingParameters& other)
    {
        m_gnssTimeModelRefTimeIESet = other.m_gnssTimeModelRefTimeIESet;
        m_gnssReferenceLocIEPresent = other.m_gnssReferenceLocIEPresent;
        m_gnssRefTimeSysTOD = other.m_gnssRefTimeSysTOD;
        m_gnssAlmanacWeekNumber = other.m_gnssAlmanacWeekNumber;
        m_gnssAlmanacTOAGps = other.m_gnssAlmanacTOAGps;
        m_gnssAlmanacTOABeidou = other.m_gnssAlmanacTOABeidou;
        m_gnssReferenceTimeOneCellRefTimeUnc = other.m_gnssReferenceTimeOneCellRefTimeUnc;
        m_utranGPSReferenceTimeIEPresent = other.m_utranGPSReferenceTimeIEPresent;
        m_sfnTowUncertaintyIEPresent = other.m_sfnTowUncertaintyIEPresent;
        m_utranGPSDriftRateIEPresent = other.m_utranGPSDriftRateIEPresent;
        m_utranGanssReferenceTimeIEPresent = other.m_utranGanssReferenceTimeIEPresent;
        m_utranGanssDriftRateIEPresent = other.m_utranGanssDriftRateIEPresent;
        m_rrlpPositionResponseTowExpected = other.m_rrlpPositionResponseTowExpected;
        m_rrlpPositionResponseTodExpected = other.m_rrlpPositionResponseTodExpected;
        if (this != &other) {
            m_utranGpsSVIDs = other.m_utranGpsSVIDs;
        }
        return *this;
    }
    ~LbsSignalingParameters() = default;

    bool GnssTimeModelRefTimeIESet() const { return m_gnssTimeModelRefTimeIESet; }
    void GnssTimeModelRefTimeIESet(bool value) { m_gnssTimeModelRefTimeIESet = value; }
    bool GnssReferenceLocIEPresent() const { return m_gnssReferenceLocIEPresent; }
    void GnssReferenceLocIEPresent(bool value) { m_gnssReferenceLocIEPresent = value; }
    int GnssRefTimeSysTOD() const { return m_gnssRefTimeSysTOD; }
    void GnssRefTimeSysTOD(int value) { m_gnssRefTimeSysTOD = value; }
    int GnssAlmanacWeekNumber() const { return m_gnssAlmanacWeekNumber; }
    void GnssAlmanacWeekNumber(int value) { m_gnssAlmanacWeekNumber = value; }
    int GnssAlmanacTOAGps() const { return m_gnssAlmanacTOAGps; }
    void GnssAlmanacTOAGps(int value) { m_gnssAlmanacTOAGps = value; }
    int GnssAlmanacTOABeidou() const { return m_gnssAlmanacTOABeidou; }
    void GnssAlmanacTOABeidou(int value) { m_gnssAlmanacTOABeidou = value; }
    int GnssReferenceTimeOneCellRefTimeUnc() const { return m_gnssReferenceTimeOneCellRefTimeUnc; }
    void GnssReferenceTimeOneCellRefTimeUnc(int value) { m_gnssReferenceTimeOneCellRefTimeUnc = value; }
    bool UtranGPSReferenceTimeIEPresent() const { return m_utranGPSReferenceTimeIEPresent; }
    void UtranGPSReferenceTimeIEPresent(bool value) { m_utranGPSReferenceTimeIEPresent = value; }
    bool SfnTowUncertaintyIEPresent() const { return m_sfnTowUncertaintyIEPresent; }
    void SfnTowUncertaintyIEPresent(bool value) { m_sfnTowUncertaintyIEPresent = value; }
    bool UtranGPSDriftRateIEPresent() const { return m_utranGPSDriftRateIEPresent; }
    void UtranGPSDriftRateIEPresent(bool value) { m_utranGPSDriftRateIEPresent = value; }
    bool UtranGanssReferenceTimeIEPresent() const { return m_utranGanssReferenceTimeIEPresent; }
    void UtranGanssReferenceTimeIEPresent(bool value) { m_utranGanssReferenceTimeIEPresent = value; }
    bool TutranGanssDriftRateIEPresent() const { return m_utranGanssDriftRateIEPresent; }
    void TutranGanssDriftRateIEPresent(bool value) { m_utranGanssDriftRateIEPresent = value; }
    std::vector<int> UtranGpsSVIDs() const { return m_utranGpsSVIDs; }
    bool RrlpPositionResponseTowExpected() const { return m_rrlpPositionResponseTowExpected; }
    void RrlpPositionResponseTowExpected(bool value) { m_rrlpPositionResponseTowExpected = value; }
    bool RrlpPositionResponseTodExpected() const { return m_rrlpPositionResponseTodExpected; }
    void RrlpPositionResponseTodExpected(bool value) { m_rrlpPositionResponseTodExpected = value; }

    // The text form described above.
    std::string getSignaligParams() const;
    bool setSignalingParam(std::string text);

private:
    bool m_gnssTimeModelRefTimeIESet = true;
    bool m_gnssReferenceLocIEPresent = true;
    int m_gnssRefTimeSysTOD = -1;
    int m_gnssAlmanacWeekNumber = 27;
    int m_gnssAlmanacTOAGps = 249856;
    int m_gnssAlmanacTOABeidou = 0;
    int m_gnssReferenceTimeOneCellRefTimeUnc = 24;
    bool m_utranGPSReferenceTimeIEPresent = false;
    bool m_sfnTowUncertaintyIEPresent = false;
    bool m_utranGPSDriftRateIEPresent = false;
    bool m_utranGanssReferenceTimeIEPresent = false;
    bool m_utranGanssDriftRateIEPresent = false;
    std::vector<int> m_utranGpsSVIDs;
    bool m_rrlpPositionResponseTowExpected = true;
    bool m_rrlpPositionResponseTodExpected = true;
};
