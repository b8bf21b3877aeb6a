#pragma once
// One position fix as the server queues it between the plug-in's position response and the
// client's fetch: the response's nested measurement classes flattened into lists and fixed
// blocks, the three position estimates side by side and the whole fix-information record.
//
// A plain value type: construction gives the defaults below (-DBL_MAX for a coordinate that
// was not reported, -1 for an identifier or value that was not reported and for the
// response time of a record without a fix, empty texts and lists); copies are deep; a move
// leaves the source's lists and texts empty and its other fields as they were. fixInfo is
// value-initialised (all counts 0), so a record that never went through a conversion holds
// no stale satellites. A record is large (it embeds the fix-information record, about
// 148 kB): every copy moves the whole block.
//
// Threading: none of its own; callers guard shared records (the database's fix-queue lock).

#include <Corvel/LbsCommon.h>
#include <WrapperDll.h>

#include <array>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

namespace Taviron {

// Four parallel lists: entry k of each belongs to the same satellite measurement.
struct GnssSatelliteLists {
    std::vector<LbsCommon::Gnss_ID> gnssIds;
    std::vector<std::int32_t> signalIds;  // the signal measurement that holds the satellite
    std::vector<std::int32_t> satelliteIds;
    std::vector<double> satelliteValues;
};

// One OTDOA neighbour measurement.
struct OtdoaNeighbourEntry {
    std::int32_t int1 = -1;
    std::int32_t int2 = -1;
    std::int32_t int3 = -1;
    double real1 = 0.0;
    double real2 = 0.0;
    std::int32_t int4 = -1;
    std::int32_t int5 = -1;
};

// One ECID measured result; neighbours keep int4, int5, real5 and real6 at their defaults.
struct EcidCellEntry {
    std::int32_t int1 = -1;
    std::int32_t int2 = -1;
    std::int32_t int3 = -1;
    std::int32_t int4 = -1;
    double real1 = 0.0;
    double real2 = 0.0;
    double real3 = 0.0;
    double real4 = 0.0;
    std::int32_t int5 = -1;
    double real5 = 0.0;
    double real6 = 0.0;
};

struct WlanEntry {
    std::string text1;
    std::string text2;
    double real1 = -255.0;
    double real2 = -1.0;
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    bool flag1 = false;
};

struct WcdmaEntry {
    std::string text1;
    std::string text2;
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    std::int32_t int4 = 0;
    bool flag1 = false;
    bool flag2 = false;
};

struct LteEntry {
    std::string text1;
    std::string text2;
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    std::int32_t int4 = 0;
    std::int32_t int5 = 0;
    std::int32_t int6 = 0;
    bool flag1 = false;
    bool flag2 = false;
};

// One Bluetooth element; unlike the element, int3 comes last.
struct BluetoothEntry {
    std::int32_t int1 = 0;
    std::string text1;
    std::int32_t int2 = 0;
    double real1 = 0.0;
    std::string text2;
    std::int32_t int3 = 0;
};

struct BluetoothBlock {
    std::int32_t errorType = -1;
    std::vector<BluetoothEntry> entries;
};

struct TbsEntry {
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    std::uint32_t value3 = 0;
};

struct TbsBlock {
    std::int32_t elementCount = 0;
    std::vector<TbsEntry> entries;
};

struct PositionFixRecord {
    std::uint64_t utcReferenceTime = 0;  // seconds since 1970
    double latitude = -DBL_MAX;          // position slot 0
    double longitude = -DBL_MAX;
    double altitude = -DBL_MAX;
    std::int64_t responseTime = -1;           // -1: a record without a fix
    std::int64_t scenarioStartToFixTime = 0;  // truncated toward zero
    GnssSatelliteLists gnssSatellites;
    std::array<std::int32_t, 4> otdoaReference{-1, -1, -1, -1};
    std::vector<OtdoaNeighbourEntry> otdoaNeighbours;
    EcidCellEntry ecidServingCell;
    std::vector<EcidCellEntry> ecidNeighbours;
    double otdoaLatitude = -DBL_MAX;  // position slot 1
    double otdoaLongitude = -DBL_MAX;
    double otdoaAltitude = -DBL_MAX;
    double gnssLatitude = -DBL_MAX;  // position slot 2
    double gnssLongitude = -DBL_MAX;
    double gnssAltitude = -DBL_MAX;
    WrapperDll::_FIX_INFO fixInfo{};  // whole copy of the response's record
    std::uint32_t infoValue = 0;
    LbsCommon::PositioningErrorCode positioningErrorCode = LbsCommon::NO_POSITIONING_ERROR;
    std::string positioningErrorText;
    std::vector<WlanEntry> wlanEntries;
    std::vector<WcdmaEntry> wcdmaEntries;
    std::vector<LteEntry> lteEntries;
    BluetoothBlock bluetooth;
    bool baroPresent = false;
    std::array<std::int32_t, 5> baroValues{0, 0, 0, 0, -1};
    TbsBlock tbs;
    bool position3dPresent = false;  // the ten values and the source below hold a 3D position
    double dbhLatitude = 0.0;
    double dbhLongitude = 0.0;
    double dbhAltitude = 0.0;
    double uncerAlt = 0.0;
    double confHoriz = 0.0;
    double confVert = 0.0;
    double uncertSemimajor = 0.0;
    double uncertSemiminor = 0.0;
    double offsetAngle = 0.0;
    double cep = 0.0;
    std::string locationSource;  // "UNKNOWN" when the measurement named none
};

}  // namespace Taviron
