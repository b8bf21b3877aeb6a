// The simulated device's position responses.
#include "ResponseSynthesis.h"

#include <Corvel/LppGlobalParams.h>

#include <gpstk/GNSSconstants.hpp>

#include <cmath>

namespace corvel {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMeanEarthRadius = 6371000.0;  // metres, for the northward motion
constexpr double kWgs84A = gpstk::WGS84_A;
constexpr double kWgs84F = gpstk::WGS84_FLATTENING;
constexpr std::int64_t kGpsUtcLeapSeconds = 18;

struct Vec3 {
    double x, y, z;
};

Vec3 Ecef(double latDeg, double lonDeg, double alt)
{
    const double lat = latDeg * kPi / 180.0;
    const double lon = lonDeg * kPi / 180.0;
    const double e2 = kWgs84F * (2.0 - kWgs84F);
    const double n = kWgs84A / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
    return {(n + alt) * std::cos(lat) * std::cos(lon), (n + alt) * std::cos(lat) * std::sin(lon),
            (n * (1.0 - e2) + alt) * std::sin(lat)};
}

struct SkySatellite {
    int id;
    double azimuthDeg;
    double elevationDeg;
};

// The fixed sky of every response.
const SkySatellite kGpsSky[] = {{2, 0, 80},    {5, 45, 30},   {7, 90, 55},   {12, 135, 20},
                                {15, 180, 40}, {19, 225, 65}, {24, 270, 25}, {30, 315, 45}};
const SkySatellite kGalileoSky[] = {{1, 20, 35},   {4, 100, 70},  {9, 160, 15},
                                    {11, 200, 50}, {19, 280, 60}, {26, 340, 25}};
constexpr double kGpsOrbitRadius = 26560000.0;
constexpr double kGalileoOrbitRadius = 29600000.0;

// A satellite seen from the receiver at its azimuth and elevation, on its orbit sphere.
WrapperDll::_FIX_SAT_ELEMENT PlaceSatellite(const Vec3& receiver, double latDeg, double lonDeg, const SkySatellite& sky,
                                            double orbitRadius)
{
    const double lat = latDeg * kPi / 180.0;
    const double lon = lonDeg * kPi / 180.0;
    const double az = sky.azimuthDeg * kPi / 180.0;
    const double el = sky.elevationDeg * kPi / 180.0;
    const double east = std::cos(el) * std::sin(az);
    const double north = std::cos(el) * std::cos(az);
    const double up = std::sin(el);
    const Vec3 u{-std::sin(lon) * east - std::sin(lat) * std::cos(lon) * north + std::cos(lat) * std::cos(lon) * up,
                 std::cos(lon) * east - std::sin(lat) * std::sin(lon) * north + std::cos(lat) * std::sin(lon) * up,
                 std::cos(lat) * north + std::sin(lat) * up};
    // |receiver + r u| = orbitRadius, r > 0.
    const double b = receiver.x * u.x + receiver.y * u.y + receiver.z * u.z;
    const double c =
        receiver.x * receiver.x + receiver.y * receiver.y + receiver.z * receiver.z - orbitRadius * orbitRadius;
    const double range = -b + std::sqrt(b * b - c);
    WrapperDll::_FIX_SAT_ELEMENT sat{};
    sat.satId = sky.id;
    sat.x = receiver.x + range * u.x;
    sat.y = receiver.y + range * u.y;
    sat.z = receiver.z + range * u.z;
    sat.pseudorange = range;
    sat.residual = 0.0;
    return sat;
}

template <std::size_t N>
void AddConstellation(const SkySatellite (&sky)[N], double orbitRadius, std::int32_t fixGnssId,
                      LbsCommon::Gnss_ID lbsGnssId, const Vec3& receiver, double lat, double lon,
                      WrapperDll::_FIX_INFO& fix, std::vector<GnssMeasurement>& measurements)
{
    static_assert(N <= WRAPPER_MAX_SATS, "a signal block holds at most 64 satellites");
    WrapperDll::_FIX_GNSS_ELEMENT& block = fix.fix_gnss_element[fix.numGnss++];
    block.gnssId = fixGnssId;
    block.numSigs = 1;
    WrapperDll::_FIX_SIGNAL_ELEMENT& signal = block.fix_signal_element[0];
    signal.signalId = 0;
    signal.numSats = static_cast<std::int32_t>(N);

    SignalMeasurement signalMeasurement;
    signalMeasurement.signalId = 0;
    for (std::size_t i = 0; i < N; ++i) {
        signal.fix_sat_element[i] = PlaceSatellite(receiver, lat, lon, sky[i], orbitRadius);
        SatelliteMeasurement sat;
        sat.gnssId = lbsGnssId;
        sat.satelliteId = sky[i].id;
        sat.value = signal.fix_sat_element[i].pseudorange;
        signalMeasurement.satelliteMeasurements.push_back(sat);
    }
    GnssMeasurement measurement;
    measurement.signalMeasurements.push_back(std::move(signalMeasurement));
    measurements.push_back(std::move(measurement));
}

OtdoaMeasurement MakeOtdoa(int earfcn)
{
    OtdoaMeasurement otdoa;
    OtdoaSignalMeasurementInformation& info = otdoa.signalMeasurementInformation;
    info.refValue1 = 1;  // reference cell
    info.refValue2 = earfcn;
    info.refValue3 = 0;
    info.refValue4 = 0;
    for (int cell = 2; cell <= 4; ++cell) {
        OtdoaNeighborMeasurement neighbour;
        neighbour.int1 = cell;
        neighbour.int2 = earfcn;
        neighbour.int3 = 1;
        neighbour.real1 = 100.0 * cell;  // RSTD
        neighbour.real2 = 5.0;           // its uncertainty
        neighbour.int4 = 0;
        neighbour.int5 = 0;
        info.neighbourMeasurements.push_back(neighbour);
    }
    return otdoa;
}

EcidMeasurement MakeEcid(int earfcn)
{
    EcidMeasurement ecid;
    for (int cell = 1; cell <= 3; ++cell) {
        EcidMeasuredResult result;
        result.int1 = cell;
        result.int2 = earfcn;
        result.int3 = 50 - cell;  // RSRP index
        result.real1 = -80.0 - cell;
        result.real2 = -10.0;
        result.real3 = 0.0;
        result.real4 = 0.0;
        result.servingCell = cell == 1;
        if (result.servingCell) {
            result.int4 = 20;   // RSRQ index
            result.int5 = 100;  // device Rx-Tx time difference
            result.real5 = 1.0;
            result.real6 = 2.0;
        }
        ecid.signalMeasurementInformation.measuredResults.push_back(result);
    }
    return ecid;
}

}  // namespace

std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // Days from civil (proleptic Gregorian), after folding the month into the year.
    std::int64_t y = year;
    std::int64_t m = month - 1;
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m = ((m % 12) + 12) % 12 + 1;
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468 + (day - 1);
    return days * 86400 + std::int64_t(hour) * 3600 + std::int64_t(minute) * 60 + second;
}

SessionSettings ReadSessionSettings(LppGlobalParams& params, std::time_t hostNow)
{
    SessionSettings s;
    s.pluginType = params.getPluginType();
    s.plane = params.getTransportPlane();
    const long amount = params.getReportingAmount();
    s.amount = amount >= ra_Infinity ? 0 : (amount < 1 ? 1 : amount);
    const long interval = params.getReportingInterval();
    s.intervalMs = interval > 0 ? interval : 1000;
    s.latitude = params.getSimuLatitude();
    s.longitude = params.getSimuLongitude();
    s.altitude = params.getSimuAltitude();
    s.maxVelocity = params.getMaxVelocity();
    s.positioningMethod = params.getPositioningMethod();
    const LbsScenarioTime& t = params.getScenarioTime();
    s.scenarioStartUtc = t.getYear() == 0 ? static_cast<std::int64_t>(hostNow)
                                          : UtcSeconds(t.getYear(), t.getMonth(), t.getDay(), t.getHour(),
                                                       t.getMinutes(), t.getSeconds());
    s.earfcn = params.getLtedlEarfcn();
    return s;
}

LbsPositionResponse MakeResponse(const SessionSettings& settings, unsigned k)
{
    LbsPositionResponse response;
    const std::int64_t elapsedMs = std::int64_t(k) * settings.intervalMs;
    const double elapsedS = static_cast<double>(elapsedMs) / 1000.0;
    const std::int64_t utc = settings.scenarioStartUtc + elapsedMs / 1000;

    const double lat = settings.latitude + settings.maxVelocity * elapsedS / kMeanEarthRadius * 180.0 / kPi;
    const double lon = settings.longitude;
    const double alt = settings.altitude;

    response.setUtcReferenceTime(static_cast<std::uint64_t>(utc < 0 ? 0 : utc));
    response.setResponseTime(elapsedMs);
    response.setScenStartToFixElapsedTime(static_cast<double>(elapsedMs));
    response.setPosition(0, lat, lon, alt);
    response.Confidence(68);
    response.HorizontalConfidence(68);
    response.VerticalConfidence(68);
    response.UncertainlySemiMajor(10);
    response.UncertainlySemiMinor(10);
    response.UncertaintyAlt(10);
    const std::int64_t gpsSeconds = utc + kGpsUtcLeapSeconds;
    response.setGnssTod(static_cast<unsigned>(((gpsSeconds % 86400 + 86400) % 86400) * 1000 + elapsedMs % 1000));

    if (settings.positioningMethod & 0x1u) {
        response.setPosition(1, lat, lon, alt);
        response.setOtdoaMeasurement(MakeOtdoa(settings.earfcn));
    }
    if (settings.positioningMethod & 0x2u) {
        response.setPosition(2, lat, lon, alt);
        WrapperDll::_FIX_INFO fix{};
        fix.reserved = -1;
        std::vector<GnssMeasurement> measurements;
        const Vec3 receiver = Ecef(lat, lon, alt);
        AddConstellation(kGpsSky, kGpsOrbitRadius, 0, LbsCommon::GPS, receiver, lat, lon, fix, measurements);
        AddConstellation(kGalileoSky, kGalileoOrbitRadius, 2, LbsCommon::GALILEO, receiver, lat, lon, fix,
                         measurements);
        response.setFixSatInfo(fix);
        response.setGnssMeasurement(std::move(measurements));
    }
    if (settings.positioningMethod & 0x4u) {
        response.setEcidMeasurement(MakeEcid(settings.earfcn));
    }
    if (settings.positioningErrorResponse != 0 && settings.positioningErrorResponse == k) {
        response.PositioningErrorCode(static_cast<LbsCommon::PositioningErrorCode>(settings.positioningErrorCode));
        response.setPositioningError(settings.positioningErrorText);
    }
    return response;
}

}  // namespace corvel
