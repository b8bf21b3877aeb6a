/*
 * Carries the non-radio measurements of a position response in three independent holders: a
 * barometer record, a beacon list with its count and validity flag, and a 3D position with its
 * uncertainties. Each is filled field by field, and the presence or validity flag has to be set
 * explicitly because storing a value does not raise it. Several defaults lie outside the normal
 * range of their quantity, so an unfilled field can be told from a measured one. Only the beacon
 * holder has real moves; moving either of the others copies it.
 */
#pragma once
// Barometric, terrestrial-beacon and 3D-position measurements of a position response.
// Plain value classes copied member by member (texts and lists deeply); copy assignment
// leaves an object assigned to itself unchanged. TbsInfo's moves take over the source's
// list and text and leave them empty. Not thread-safe.

#include <Corvel/LbsCommon.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class baroElement {
public:
    baroElement() = default;
    baroElement(const baroElement&) = default;
    baroElement& operator=(const baroElement&) = default;
    ~baroElement() = default;

    LocPosProtocol getProtocol() const { return m_protocol; }
    void setProtocol(LocPosProtocol value) { m_protocol = value; }

    std::string text1;
    bool present = false;
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    std::int32_t int4 = 0;
    // Starts at -1, unlike the four integers before it, so 0 here means that a value was stored.
    std::int32_t int5 = -1;

private:
    LocPosProtocol m_protocol = static_cast<LocPosProtocol>(4);
};

// Its implicit copy and move copy the three values.
class TbsElementInfo {
public:
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    std::uint32_t value3 = 0;
};

// Declaring moves would otherwise delete the copy operations, which is why both copies are
// defaulted explicitly.
class TbsInfo {
public:
    TbsInfo() = default;
    TbsInfo(const TbsInfo&) = default;
    TbsInfo& operator=(const TbsInfo&) = default;
    // Being noexcept lets a growing std::vector of TbsInfo move its elements instead of copying
    // them. The initialisers follow the declaration order, which is the order in which they run.
    TbsInfo(TbsInfo&& other) noexcept
        : int1(other.int1),
          elements(std::move(other.elements)),
          text1(std::move(other.text1)),
          elementCount(other.elementCount),
          valid(other.valid),
          m_protocol(other.m_protocol)
    {
        // The standard leaves a moved-from string valid but unspecified, so the clearing
        // guarantees the empty state. The numbers, flag and protocol are copied, and the source
        // keeps its own.
        other.elements.clear();
        other.text1.clear();
    }
    TbsInfo& operator=(TbsInfo&& other) noexcept
    {
        // Without this test, moving an object onto itself would reach the clears below and lose
        // its own list and text.
        if (this != &other) {
            int1 = other.int1;
            elements = std::move(other.elements);
            text1 = std::move(other.text1);
            elementCount = other.elementCount;
            valid = other.valid;
            m_protocol = other.m_protocol;
            other.elements.clear();
            other.text1.clear();
        }
        return *this;
    }
    ~TbsInfo() = default;

    LocPosProtocol getProtocol() const { return m_protocol; }
    void setProtocol(LocPosProtocol value) { m_protocol = value; }

    std::int32_t int1 = -1;
    std::vector<TbsElementInfo> elements;
    std::string text1;
    // Stored apart from elements.size(); appending to the list leaves it unchanged.
    std::int32_t elementCount = 0;
    bool valid = false;

private:
    LocPosProtocol m_protocol = static_cast<LocPosProtocol>(4);
};

class ThreeDPosition {
public:
    ThreeDPosition() = default;
    ThreeDPosition(const ThreeDPosition&) = default;
    ThreeDPosition& operator=(const ThreeDPosition&) = default;
    ~ThreeDPosition() = default;

    bool Present() const { return m_present; }
    // Set by hand: DbhLatitude(48.1) on a fresh object leaves Present() false.
    void Present(bool value) { m_present = value; }
    double DbhLatitude() const { return m_dbhLatitude; }
    void DbhLatitude(double value) { m_dbhLatitude = value; }
    double DbhLongitude() const { return m_dbhLongitude; }
    void DbhLongitude(double value) { m_dbhLongitude = value; }
    double DbhAltitude() const { return m_dbhAltitude; }
    void DbhAltitude(double value) { m_dbhAltitude = value; }
    double UncerAlt() const { return m_uncerAlt; }
    void UncerAlt(double value) { m_uncerAlt = value; }
    double Dbh_conf_horiz() const { return m_dbhConfHoriz; }
    void Dbh_conf_horiz(double value) { m_dbhConfHoriz = value; }
    double Dbh_conf_vert() const { return m_dbhConfVert; }
    void Dbh_conf_vert(double value) { m_dbhConfVert = value; }
    double Dbh_uncert_semimajor() const { return m_dbhUncertSemimajor; }
    void Dbh_uncert_semimajor(double value) { m_dbhUncertSemimajor = value; }
    double Dbh_uncert_semiminor() const { return m_dbhUncertSemiminor; }
    void Dbh_uncert_semiminor(double value) { m_dbhUncertSemiminor = value; }
    double OffsetAngle() const { return m_offsetAngle; }
    void OffsetAngle(double value) { m_offsetAngle = value; }
    double Cep() const { return m_cep; }
    void Cep(double value) { m_cep = value; }
    std::string getLocationSource() const { return m_locationSource; }
    void setLocationSource(std::string value) { m_locationSource = value; }

private:
    bool m_present = false;
    // Far outside any latitude or longitude in degrees, and exactly representable in a double, so
    // comparing with == is reliable. The altitude starts at 0.0, a possible real height, so it
    // cannot show by itself whether it was filled.
    double m_dbhLatitude = 2147483647.0;
    double m_dbhLongitude = 2147483647.0;
    double m_dbhAltitude = 0.0;
    double m_uncerAlt = 0.0;
    // Negative, so distinct from any real confidence or uncertainty. This marker covers the four
    // horizontal and vertical fields from here on; m_uncerAlt and m_cep start at 0.0 instead.
    double m_dbhConfHoriz = -999.0;
    double m_dbhConfVert = -999.0;
    double m_dbhUncertSemimajor = -999.0;
    double m_dbhUncertSemiminor = -999.0;
    double m_offsetAngle = 0.0;
    double m_cep = 0.0;
    std::string m_locationSource;
};
