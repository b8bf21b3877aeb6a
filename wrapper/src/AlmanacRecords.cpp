/*
 * Turns stored almanac orbits and GLONASS almanac elements into the integer records of the C
 * interface. The Keplerian path picks a column of steps and limits by constellation, moves the
 * inclination offset to that constellation's reference, then passes each quantity through scaling
 * and a narrowing to the field's width. The GLONASS path does the same with fixed steps. Both
 * build a zeroed record and return it by value, and no state is kept between calls.
 */
#include "AlmanacRecords.hpp"

#include "RecordScaling.hpp"

#include <gpstk/BDSEphemeris.hpp>

#include <cmath>
#include <cstdint>

namespace WrapperDll {

namespace {

// Steps and ranges of one column of the record.
struct AlmanacSteps {
    // The Exp members are powers of two giving the step, and the Max members are the largest
    // integer allowed. Signed quantities reach down to -Max - 1, unsigned ones to 0.
    int eExp;
    std::int64_t eMax;
    int deltaIExp;
    std::int64_t deltaIMax;
    int omegaDotExp;
    std::int64_t omegaDotMax;
    std::int64_t healthMax;
    int angleExp;
    std::int64_t angleMax;
    int af0Exp;
    std::int64_t af0Max;
    // There is no exponent beside this limit because all three columns share the step 2^-38.
    std::int64_t af1Max;
};

// Values are matched to the members by position, so reordering the struct means reordering all
// three columns.
constexpr AlmanacSteps kGps{-21, 65535, -19, 32767, -38, 32767, 511, -23, 8388607, -20, 1023, 1023};
constexpr AlmanacSteps kGalileo{-16, 2047, -14, 1023, -33, 1023, 255, -15, 32767, -19, 32767, 4095};
constexpr AlmanacSteps kBds{-21, 131071, -19, 32767, -38, 65535, 511, -23, 8388607, -20, 1023, 1023};

// The nominal Galileo root semi-major axis, sqrt(m).
double galileoNominalAhalf()
{
    return std::sqrt(29600000.0);
}

// Serves both as the origin of the stored offsets and as the GPS and non-GEO BDS reference, so for
// those BDS satellites the correction cancels to 0.
constexpr double kStoreReferenceInclination = 0.3;  // semicircles

// Reference inclination of an almanac set, semicircles: 0.3 (54 deg) for GPS, 56 deg for
// Galileo, 0.3 for BDS MEO and IGSO satellites and 0 for BDS GEO satellites.
double referenceInclination(unsigned svid, GNSS gnss)
{
    if (gnss == GAL)
        return 56.0 / 180.0;
    if (gnss == BDS && gpstk::BDSEphemeris::isGeoSatellite(static_cast<int>(svid)))
        return 0.0;
    return kStoreReferenceInclination;
}

std::int64_t symmetric(double value, int exponent, std::int64_t max)
{
    // The lower limit follows two's complement: a max of 1023 admits -1024..1023.
    return scaled(value, std::pow(2.0, exponent), -max - 1, max);
}

}  // namespace

_ALMANACELEMENT almanacRecord(const gpstk::AlmOrbit& orbit, unsigned svid, GNSS gnss)
{
    const bool galileo = gnss == GAL;
    const bool bds = gnss == BDS;
    // Any gnss other than GAL and BDS falls through to the GPS column.
    const AlmanacSteps& s = galileo ? kGalileo : (bds ? kBds : kGps);

    // The store's inclination is an offset from 0.3 semicircles (54 deg) for every system;
    // the record's is from the set's own reference.
    double deltaI = orbit.geti_offset() / kSemicirclePi;
    // Galileo offsets shift by 0.3 - 56/180, about -0.0111 semicircles; BDS GEO offsets shift by
    // +0.3.
    if (galileo || bds)
        deltaI += kStoreReferenceInclination - referenceInclination(svid, gnss);

    _ALMANACELEMENT r{};
    r.svId = lowBits<std::uint16_t>(static_cast<std::int64_t>(svid) - 1);
    // The BDS limit needs 17 bits, so a scaled 70000 is stored as 70000 - 65536 = 4464.
    r.e = lowBits<std::uint16_t>(scaled(orbit.getecc(), std::pow(2.0, s.eExp), 0, s.eMax));
    // A week has 604800 s, under 148 steps of 4096 s, so 255 leaves room for every second of week.
    r.toa = lowBits<std::uint16_t>(scaled(static_cast<double>(orbit.getToaSOW()), std::pow(2.0, 12), 0, 255));
    r.deltaI = lowBits<std::int16_t>(symmetric(deltaI, s.deltaIExp, s.deltaIMax));
    r.omegaDot = lowBits<std::int16_t>(symmetric(orbit.getOMEGAdot() / kSemicirclePi, s.omegaDotExp, s.omegaDotMax));
    r.svHealth = lowBits<std::uint16_t>(scaled(orbit.getSVHealth(), 1.0, 0, s.healthMax));
    // Galileo stores the signed difference from the nominal root, within about 8 sqrt(m); the
    // others store the full root.
    r.aPowerHalf = galileo ? lowBits<std::int32_t>(symmetric(orbit.getAhalf() - galileoNominalAhalf(), -9, 4095))
                           : lowBits<std::int32_t>(scaled(orbit.getAhalf(), std::pow(2.0, -11), 0, 16777215));
    r.omega0 = lowBits<std::int32_t>(symmetric(orbit.getOMEGA0() / kSemicirclePi, s.angleExp, s.angleMax));
    r.w = lowBits<std::int32_t>(symmetric(orbit.getw() / kSemicirclePi, s.angleExp, s.angleMax));
    r.m0 = lowBits<std::int32_t>(symmetric(orbit.getM0() / kSemicirclePi, s.angleExp, s.angleMax));
    r.af0 = lowBits<std::int16_t>(symmetric(orbit.getAF0(), s.af0Exp, s.af0Max));
    r.af1 = lowBits<std::int16_t>(symmetric(orbit.getAF1(), -38, s.af1Max));
    return r;
}

_ALMANACELEMENT_GLO gloAlmanacRecord(const QVZURODirizoz::GloYumaDataElements& element)
{
    // Negative channels wrap into 5 bits: -1 becomes 31.
    const int channel = element.HA < 0 ? element.HA + 32 : element.HA;
    _ALMANACELEMENT_GLO r{};
    r.svId = lowBits<std::uint16_t>(scaled(element.nA, 1.0, 1, 24));
    r.dayOfFourYears = lowBits<std::uint16_t>(scaled(element.N_A, 1.0, 1, 1461));
    r.slot = r.svId;
    r.channel = lowBits<std::uint16_t>(scaled(channel, 1.0, 0, 31));
    // Unlike the Keplerian angles, these elements are scaled without division by kSemicirclePi.
    r.lambda = lowBits<std::int32_t>(symmetric(element.LambdaA, -20, 1048575));
    r.tLambda = lowBits<std::uint32_t>(scaled(element.tlambdaA, std::pow(2.0, -5), 0, 2097151));
    r.deltaI = lowBits<std::int32_t>(symmetric(element.DeltaIa, -20, 131071));
    r.deltaT = lowBits<std::int32_t>(symmetric(element.DeltaTA, -9, 2097151));
    r.deltaTDot = lowBits<std::int32_t>(symmetric(element.DeltaTdotA, -14, 63));
    r.epsilon = lowBits<std::uint32_t>(scaled(element.EpsilonA, std::pow(2.0, -20), 0, 32767));
    r.omega = lowBits<std::int32_t>(symmetric(element.OmegaA, -15, 32767));
    r.tau = lowBits<std::int32_t>(symmetric(element.timeCorrectionGlonassSystemTime, -18, 511));
    r.cA = lowBits<std::uint16_t>(scaled(element.sV_health, 1.0, 0, 1));
    r.mA = 1;
    return r;
}

}  // namespace WrapperDll
