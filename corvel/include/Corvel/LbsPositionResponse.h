#pragma once
// One position response of the device under test as the signalling library delivers it:
// the position estimates and their times, every measurement the device reported, the
// satellites of the fix and the positioning error.
//
// A plain value class, copied member by member (texts and lists deeply, the fix-satellite
// record whole); self-assignment changes nothing. The record makes a response large
// (about 150 kB): every copy, getFixSatInfo and setFixSatInfo moves the whole block. Not
// thread-safe.
//
// The library fills responses through the "Filled by the library" setters; the server
// only reads them (tests fill them as the library would). Positions come in three slots:
// index 0 the reported position, 1 the OTDOA position, 2 the GNSS position; a slot that
// was not reported, and any index above 2, answers -DBL_MAX. Times: getUtcReferenceTime is
// UTC in seconds since 1970-01-01, getResponseTime milliseconds from the session start,
// getScenStartToFixElapsedTime milliseconds from the scenario start to the fix.

#include <Corvel/LbsCommon.h>
#include <Corvel/LbsEcidMeasurement.h>
#include <Corvel/LbsGnssMeasurement.h>
#include <Corvel/LbsOtdoaMeasurement.h>
#include <Corvel/LbsRadioMeasurements.h>
#include <Corvel/LbsSensorMeasurements.h>
#include <WrapperDll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fix-satellite record crosses the library boundary as a block of fixed layout.
static_assert(sizeof(WrapperDll::_FIX_INFO) == 147912, "fix-information record is 147,912 bytes");
static_assert(offsetof(WrapperDll::_FIX_INFO, numGnss) == 0, "GNSS count at +0");
static_assert(offsetof(WrapperDll::_FIX_INFO, reserved) == 4, "second field at +4");
static_assert(offsetof(WrapperDll::_FIX_INFO, fix_gnss_element) == 8, "GNSS blocks at +8");
static_assert(sizeof(WrapperDll::_FIX_GNSS_ELEMENT) == 18488, "GNSS block is 18,488 bytes");
static_assert(offsetof(WrapperDll::_FIX_GNSS_ELEMENT, gnssId) == 0, "system number at +0");
static_assert(offsetof(WrapperDll::_FIX_GNSS_ELEMENT, numSigs) == 4, "signal count at +4");
static_assert(offsetof(WrapperDll::_FIX_GNSS_ELEMENT, fix_signal_element) == 8, "signal blocks at +8");
static_assert(sizeof(WrapperDll::_FIX_SIGNAL_ELEMENT) == 3080, "signal block is 3,080 bytes");
static_assert(offsetof(WrapperDll::_FIX_SIGNAL_ELEMENT, signalId) == 0, "signal number at +0");
static_assert(offsetof(WrapperDll::_FIX_SIGNAL_ELEMENT, numSats) == 4, "satellite count at +4");
static_assert(offsetof(WrapperDll::_FIX_SIGNAL_ELEMENT, fix_sat_element) == 8, "satellites at +8");
static_assert(sizeof(WrapperDll::_FIX_SAT_ELEMENT) == 48, "satellite entry is 48 bytes");
static_assert(offsetof(WrapperDll::_FIX_SAT_ELEMENT, satId) == 0, "satellite number at +0");
static_assert(offsetof(WrapperDll::_FIX_SAT_ELEMENT, x) == 8, "X at +8");
static_assert(offsetof(WrapperDll::_FIX_SAT_ELEMENT, y) == 16, "Y at +16");
static_assert(offsetof(WrapperDll::_FIX_SAT_ELEMENT, z) == 24, "Z at +24");
static_assert(offsetof(WrapperDll::_FIX_SAT_ELEMENT, pseudorange) == 32, "pseudo-range at +32");
static_assert(offsetof(WrapperDll::_FIX_SAT_ELEMENT, residual) == 40, "further value at +40");

class LbsPositionResponse {
public:
    LbsPositionResponse();
    LbsPositionResponse(const LbsPositionResponse&) = default;
    LbsPositionResponse& operator=(const LbsPositionResponse&) = default;
    ~LbsPositionResponse();

    // ---- Defined here ----
    int Confidence() const { return m_confidence; }
    void Confidence(int value) { m_confidence = value; }
    int OrientationMajorAxis() const { return m_orientationMajorAxis; }
    void OrientationMajorAxis(int value) { m_orientationMajorAxis = value; }
    int UncertaintyAlt() const { return m_uncertaintyAlt; }
    void UncertaintyAlt(int value) { m_uncertaintyAlt = value; }
    int UncertainlySemiMajor() const { return m_uncertaintySemiMajor; }
    void UncertainlySemiMajor(int value) { m_uncertaintySemiMajor = value; }
    int UncertainlySemiMinor() const { return m_uncertaintySemiMinor; }
    void UncertainlySemiMinor(int value) { m_uncertaintySemiMinor = value; }
    int VerticalConfidence() const { return m_verticalConfidence; }
    void VerticalConfidence(int value) { m_verticalConfidence = value; }
    int HorizontalConfidence() const { return m_horizontalConfidence; }
    void HorizontalConfidence(int value) { m_horizontalConfidence = value; }
    bool HighAccuracyMeasurement_R15() const { return m_highAccuracyMeasurement; }
    void HighAccuracyMeasurement_R15(bool value) { m_highAccuracyMeasurement = value; }

    BluetoothInformation getBtMeasurement() const { return m_btMeasurement; }
    void setBtMeasurement(const BluetoothInformation& value) { m_btMeasurement = value; }
    ThreeDPosition get3DMeasurement() const { return m_3dMeasurement; }
    void set3DMeasurement(const ThreeDPosition& value) { m_3dMeasurement = value; }
    baroElement getBaroMeasurement() const { return m_baroMeasurement; }
    void setBaroMeasurement(const baroElement& value) { m_baroMeasurement = value; }
    TbsInfo getTbsMeasrInfo() const { return m_tbsMeasurement; }
    void setTbsMeasurement(const TbsInfo& value) { m_tbsMeasurement = value; }
    WcdmaMeasurements getWcdmaMeasurement() const { return m_wcdmaMeasurement; }
    void setWcdmaMeasurement(const WcdmaMeasurements& value) { m_wcdmaMeasurement = value; }

    WrapperDll::_FIX_INFO getFixSatInfo() const { return m_fixSatInfo; }
    void setFixSatInfo(WrapperDll::_FIX_INFO value) { m_fixSatInfo = value; }
    std::string PositioningError() const { return m_positioningError; }
    unsigned getInfoVal() const { return m_infoVal; }
    void setInfoVal(unsigned value) { m_infoVal = value; }
    LbsCommon::PositioningErrorCode PositioningErrorCode() const { return m_positioningErrorCode; }
    void PositioningErrorCode(LbsCommon::PositioningErrorCode value) { m_positioningErrorCode = value; }
    unsigned getGnssTod() const { return m_gnssTod; }
    void setGnssTod(unsigned value) { m_gnssTod = value; }

    // ---- Defined by the library ----
    std::uint64_t getUtcReferenceTime() const;
    double getLatitude(unsigned index) const;
    double getLongitude(unsigned index) const;
    double getAltitude(unsigned index) const;
    std::int64_t getResponseTime() const;
    double getScenStartToFixElapsedTime() const;
    std::vector<GnssMeasurement> getGnssMeasurement() const;
    OtdoaMeasurement getOtdoaMeasurement() const;
    EcidMeasurement getEcidMeasurement() const;
    WlanMeasurementInformation getWlanMeasurement() const;
    LteMeasurements getLteMeasurement() const;

    // ---- Filled by the library ----
    void setUtcReferenceTime(std::uint64_t value);
    // Slot 0, 1 or 2; other indexes are ignored.
    void setPosition(unsigned index, double latitude, double longitude, double altitude);
    void setResponseTime(std::int64_t value);
    void setScenStartToFixElapsedTime(double value);
    void setGnssMeasurement(std::vector<GnssMeasurement> value);
    void setOtdoaMeasurement(OtdoaMeasurement value);
    void setEcidMeasurement(EcidMeasurement value);
    void setWlanMeasurement(WlanMeasurementInformation value);
    void setLteMeasurement(LteMeasurements value);
    void setPositioningError(std::string value);

private:
    // Opening block.
    std::uint64_t m_utcReferenceTime = 0;
    std::int64_t m_responseTime = 0;
    double m_scenStartToFixElapsedTime = 0.0;

    std::int32_t m_confidence = 0;
    std::int32_t m_orientationMajorAxis = 0;
    std::int32_t m_uncertaintyAlt = 0;
    std::int32_t m_uncertaintySemiMajor = 0;
    std::int32_t m_uncertaintySemiMinor = 0;
    std::int32_t m_verticalConfidence = 0;
    std::int32_t m_horizontalConfidence = 0;
    bool m_highAccuracyMeasurement = false;

    std::vector<GnssMeasurement> m_gnssMeasurements;
    OtdoaMeasurement m_otdoaMeasurement;
    WlanMeasurementInformation m_wlanMeasurement;
    LteMeasurements m_lteMeasurement;
    BluetoothInformation m_btMeasurement;
    ThreeDPosition m_3dMeasurement;
    baroElement m_baroMeasurement;
    TbsInfo m_tbsMeasurement;
    WcdmaMeasurements m_wcdmaMeasurement;
    EcidMeasurement m_ecidMeasurement;

    // Middle block: latitude, longitude and altitude of the three position slots.
    double m_latitude[3];
    double m_longitude[3];
    double m_altitude[3];

    WrapperDll::_FIX_INFO m_fixSatInfo{};
    std::string m_positioningError;
    std::uint32_t m_infoVal = 0;
    LbsCommon::PositioningErrorCode m_positioningErrorCode = LbsCommon::NO_POSITIONING_ERROR;
    std::uint32_t m_gnssTod = 0;
};
