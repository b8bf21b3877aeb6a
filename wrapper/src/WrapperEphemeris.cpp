// Ephemeris records: one satellite's broadcast ephemeris from the handler's stores in
// 3GPP-scaled integers.

#include <Wrapper.hpp>

#include "RecordScaling.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/BDSWeekSecond.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/MJD.hpp>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace WrapperDll {

namespace {

// CNAV carries the semi-major axis as a difference from this value. An axis of 26560000 m gives
// 290 m, which is 148480 steps of 2^-9 m.
constexpr double kCnavReferenceA = 26559710.0;      // m
constexpr double kCnavReferenceOmegaDot = -2.6e-9;  // semicircles/s
// Held as a signed 64-bit value because it serves as an upper bound for scaled, whose other bounds
// may be negative.
constexpr std::int64_t kUint32Max = 4294967295LL;

// The instant of mjd and msOfDay labelled with system, or the store midpoint with mjd or
// msOfDay -1.
template <typename Midpoint>
gpstk::CommonTime instant(int mjd, int msOfDay, gpstk::TimeSystem system, Midpoint&& midpoint)
{
    gpstk::CommonTime t;
    // One -1 is enough to select the midpoint, so a valid mjd with msOfDay -1 is ignored.
    // Otherwise the milliseconds become a fraction of a day: 60000 and 43200000 give MJD 60000.5.
    if (mjd == -1 || msOfDay == -1)
        t = midpoint();
    else
        t = gpstk::MJD(static_cast<double>(mjd) + static_cast<double>(msOfDay) / 86400000.0, gpstk::TimeSystem::Any)
                .convertToCommonTime();
    // Only the label is set; the clock reading is not shifted by leap seconds. The caller's mjd
    // and msOfDay are therefore read as already being in the system of the store that is searched.
    t.setTimeSystem(system);
    return t;
}

// Serves the GPS, Galileo and BDS stores. GLONASS has its own midpoint function below, because its
// store is not an OrbitEphStore.
gpstk::CommonTime orbitMidpoint(QVZURODirizoz::QVZURODirizoz& handler, const gpstk::OrbitEphStore& store)
{
    // The midpoint reads the store only.
    return handler.CalculateEphemTime(const_cast<gpstk::OrbitEphStore*>(&store));
}

// Halves the distance between the first and last times, taken from their seconds of day alone. A
// store from 23:00 to 01:00 gives 3600 - 82800 = -79200 s, which becomes 7200 s after the wrap, so
// the middle is midnight. Whole days are not counted, so the result is the midpoint only for a
// store that spans less than 24 hours.
gpstk::CommonTime gloMidpoint(const gpstk::GloEphemerisStore& store)
{
    const gpstk::CommonTime initial = store.getInitialTime();
    double span = store.getFinalTime().getSecondOfDay() - initial.getSecondOfDay();
    if (span < 0.0)
        span += 86400.0;
    // Adding to the initial time, rather than setting a second of day, carries the date over
    // midnight when the span crosses it.
    gpstk::CommonTime middle = initial;
    middle.addSeconds(span / 2.0);
    return middle;
}

// "<system> satellite <n> <field>", the name a refused field goes by.
std::string fieldName(const char* system, const gpstk::OrbitEph& e, const char* field)
{
    return std::string(system) + " satellite " + std::to_string(e.satID.id) + " " + field;
}

// The orbit terms; the harmonic terms are refused when their range (BDS: 18 bits) passes
// the 16-bit field.
void fillKeplerCommon(_EPHEMERIS& out, const gpstk::OrbitEph& e, const char* system, double harmonicMin,
                      double harmonicMax)
{
    const auto hmin = static_cast<std::int64_t>(harmonicMin);
    const auto hmax = static_cast<std::int64_t>(harmonicMax);
    // Scales against the range of the constellation first and narrows to the field second. A count
    // of 40000 lies within the 18-bit BDS range but not in an int16, so fitted refuses it under
    // the satellite and field name instead of storing a changed value. For GPS and Galileo the
    // range passed in is that of the int16 itself.
    const auto harmonic = [&](double value, double step, const char* field) {
        return fitted<std::int16_t>(scaled(value, step, hmin, hmax), fieldName(system, e, field));
    };
    out.crs = harmonic(e.Crs, std::pow(2.0, -5), "crs");
    // Angles and angular rates are divided by kSemicirclePi because the ephemeris holds radians
    // and the record counts semicircles. The same applies to m0, omegaA0, i0, w, omegaADot and
    // iDot.
    out.deltaN = lowBits<std::int16_t>(scaled(e.dn / kSemicirclePi, std::pow(2.0, -43), -32768, 32767));
    out.m0 = lowBits<std::int32_t>(scaled(e.M0 / kSemicirclePi, std::pow(2.0, -31), kInt32Min, kInt32Max));
    out.cuc = harmonic(e.Cuc, std::pow(2.0, -29), "cuc");
    // A pure ratio, so there is no semicircle conversion. An eccentricity of 0.01 is about
    // 85899346 steps of 2^-33, and the 32-bit limit lies just under 0.5.
    out.e = lowBits<std::uint32_t>(scaled(e.ecc, std::pow(2.0, -33), 0, kUint32Max));
    out.cus = harmonic(e.Cus, std::pow(2.0, -29), "cus");
    // The square root is sent, not the axis itself. For an axis of 26559710 m the root is about
    // 5153.6, or roughly 2.7e9 steps, which is more than a signed 32-bit integer holds; hence the
    // unsigned field and bound.
    out.aPowerHalf = lowBits<std::uint32_t>(scaled(std::sqrt(e.A), std::pow(2.0, -19), 0, kUint32Max));
    out.cic = harmonic(e.Cic, std::pow(2.0, -29), "cic");
    out.omegaA0 = lowBits<std::int32_t>(scaled(e.OMEGA0 / kSemicirclePi, std::pow(2.0, -31), kInt32Min, kInt32Max));
    out.cis = harmonic(e.Cis, std::pow(2.0, -29), "cis");
    out.i0 = lowBits<std::int32_t>(scaled(e.i0 / kSemicirclePi, std::pow(2.0, -31), kInt32Min, kInt32Max));
    out.crc = harmonic(e.Crc, std::pow(2.0, -5), "crc");
    out.w = lowBits<std::int32_t>(scaled(e.w / kSemicirclePi, std::pow(2.0, -31), kInt32Min, kInt32Max));
    // The limits here are narrower than the fields: 24 bits in an int32 for omegaADot and 14 bits
    // in an int16 for iDot. They follow the width of the message value, not that of the C++ type.
    out.omegaADot = lowBits<std::int32_t>(scaled(e.OMEGAdot / kSemicirclePi, std::pow(2.0, -43), -8388608, 8388607));
    out.iDot = lowBits<std::int16_t>(scaled(e.idot / kSemicirclePi, std::pow(2.0, -43), -8192, 8191));
    // The reserved fields get fixed patterns of alternating ones and zeros, and aoda gets a fixed
    // value. None of them depends on the ephemeris, and they are the same for all three systems.
    out.reserved1 = 0x2AAAAAu;
    out.reserved2 = 0xAAAAAAu;
    out.reserved3 = 0xAAAAAAu;
    out.reserved4 = 0xAAAAu;
    out.aoda = 10;
}

// Writes the clock and status fields with GPS steps and leaves the orbit terms to
// fillKeplerCommon. The ranges given to scaled are the widths of the message values: 8 bits for
// tgd and af2, 16 for af1 and 22 for af0.
void fillGps(_EPHEMERIS& out, const gpstk::GPSEphemeris& e)
{
    // Reducing the epochs to seconds of week drops the week number; this function stores no week.
    const double toc = gpstk::GPSWeekSecond(e.ctToc).getSOW();
    const double toe = gpstk::GPSWeekSecond(e.ctToe).getSOW();
    out.codeOnL2 = 0;
    out.ura = lowBits<std::uint16_t>(e.accuracyFlag);
    out.svHealth = lowBits<std::uint16_t>(e.health);
    out.iodc = lowBits<std::uint16_t>(e.IODC);
    out.l2PFlag = lowBits<std::uint16_t>(e.L2Pdata);
    out.tgd = lowBits<std::int16_t>(scaled(e.Tgd, std::pow(2.0, -31), -128, 127));
    // In steps of 16 s a week has 37800 values, so 37799 is the last one. A toc of 345600 s
    // becomes 21600.
    out.toc = lowBits<std::uint16_t>(scaled(toc, 16.0, 0, 37799));
    out.af2 = lowBits<std::int16_t>(scaled(e.af2, std::pow(2.0, -55), -128, 127));
    out.af1 = lowBits<std::int16_t>(scaled(e.af1, std::pow(2.0, -43), -32768, 32767));
    out.af0 = lowBits<std::int32_t>(scaled(e.af0, std::pow(2.0, -31), -2097152, 2097151));
    out.toe = lowBits<std::uint16_t>(scaled(toe, 16.0, 0, 37799));
    out.fitFlag = lowBits<std::uint16_t>(e.fitint);
    fillKeplerCommon(out, e, "GPS", -32768, 32767);
}

// Galileo weeks begin together with GPS weeks, so GPSWeekSecond gives the right seconds of week
// here too. codeOnL2, l2PFlag and fitFlag are set to 0, which clears whatever the caller's record
// held in them.
void fillGalileo(_EPHEMERIS& out, const gpstk::GalEphemeris& e)
{
    const double toc = gpstk::GPSWeekSecond(e.ctToc).getSOW();
    const double toe = gpstk::GPSWeekSecond(e.ctToe).getSOW();
    out.codeOnL2 = 0;
    // The ura field carries the SISA index computed from metres, from 0 to 125, or 255 when there
    // is no usable accuracy.
    out.ura = fitted<std::uint16_t>(Wrapper::galileoSisaIndex(e.accuracy), fieldName("Galileo", e, "ura"));
    out.svHealth = lowBits<std::uint16_t>(e.health);
    out.iodc = lowBits<std::uint16_t>(e.IODnav);
    out.l2PFlag = 0;
    out.tgd = lowBits<std::int16_t>(scaled(e.Tgda, std::pow(2.0, -32), -512, 511));
    // The step is one minute, so a whole week takes 10080 values and stays well inside the 14-bit
    // range. A toc of 345600 s becomes 5760.
    out.toc = lowBits<std::uint16_t>(scaled(toc, 60.0, 0, 16383));
    out.af2 = lowBits<std::int16_t>(scaled(e.af2, std::pow(2.0, -59), -32, 31));
    // The range is 21 bits but the field has 16, so fitted guards the narrowing. A drift beyond
    // about 4.66e-10 s/s, which is 32767 steps of 2^-46, is refused by name.
    out.af1 =
        fitted<std::int16_t>(scaled(e.af1, std::pow(2.0, -46), -1048576, 1048575), fieldName("Galileo", e, "af1"));
    out.af0 = lowBits<std::int32_t>(scaled(e.af0, std::pow(2.0, -34), -1073741824, 1073741823));
    out.toe = lowBits<std::uint16_t>(scaled(toe, 60.0, 0, 16383));
    out.fitFlag = 0;
    fillKeplerCommon(out, e, "Galileo", -32768, 32767);
}

// Does not write codeOnL2, l2PFlag or fitFlag. GetGPS_GAL_BDSEphemeris starts from a copy of the
// caller's record, so those three come back with the values the caller had put there.
void fillBeiDou(_EPHEMERIS& out, const gpstk::BDSEphemeris& e)
{
    const double toc = gpstk::BDSWeekSecond(e.ctToc).getSOW();
    const double toe = gpstk::BDSWeekSecond(e.ctToe).getSOW();
    out.ura = fitted<std::uint16_t>(Wrapper::toInt64(e.accuracy), fieldName("BDS", e, "ura"));
    out.svHealth = lowBits<std::uint16_t>(e.health);
    out.iodc = lowBits<std::uint16_t>(scaled(e.IODC, 1.0, 0, 31));
    // The store keeps TGD1 in seconds (both readers); the field counts 0.1 ns.
    out.tgd = lowBits<std::int16_t>(scaled(e.Tgd13 * 1.0e9, 0.1, -512, 511));
    // In steps of 8 s a week runs to 75599, past the 65535 of the field. Times up to 524280 s,
    // early on the seventh day of the week, fit; later ones are refused rather than wrapped into a
    // wrong time. The same holds for toe below.
    out.toc = fitted<std::uint16_t>(scaled(toc, 8.0, 0, 131071), fieldName("BDS", e, "toc"));
    out.af2 = lowBits<std::int16_t>(scaled(e.af2, std::pow(2.0, -66), -1024, 1023));
    // Here 22 bits meet a 16-bit field, so a drift beyond about 2.9e-11 s/s is refused.
    out.af1 = fitted<std::int16_t>(scaled(e.af1, std::pow(2.0, -50), -2097152, 2097151), fieldName("BDS", e, "af1"));
    out.af0 = lowBits<std::int32_t>(scaled(e.af0, std::pow(2.0, -33), -8388608, 8388607));
    out.toe = fitted<std::uint16_t>(scaled(toe, 8.0, 0, 131071), fieldName("BDS", e, "toe"));
    // The 18-bit harmonic limits let larger counts through scaled, which is what makes the refusal
    // in fillKeplerCommon matter for BDS.
    fillKeplerCommon(out, e, "BDS", -131072, 131071);
}

// Builds the CNAV record from the same GPSEphemeris type that fillGps reads, rescaled to finer
// steps. The axis and the node rate become differences from the two reference constants, and
// fields with no source here are set to constants.
void fillCnav(_EPHEMERIS_CNAV& out, const gpstk::GPSEphemeris& e)
{
    const double toc = gpstk::GPSWeekSecond(e.ctToc).getSOW();
    out.tgd = lowBits<std::int16_t>(scaled(e.Tgd, std::pow(2.0, -31), -4096, 4095));
    // A 300 s step gives 2016 values a week, the last being 2015. A toc of 345600 s becomes 1152.
    out.toc = lowBits<std::uint16_t>(scaled(toc, 300.0, 0, 2015));
    out.top = 0;
    out.af2 = lowBits<std::int16_t>(scaled(e.af2, std::pow(2.0, -60), -512, 511));
    out.af1 = lowBits<std::int32_t>(scaled(e.af1, std::pow(2.0, -48), -524288, 524287));
    out.af0 = lowBits<std::int32_t>(scaled(e.af0, std::pow(2.0, -35), -33554432, 33554431));
    // These zeros are constants, like top, aDot and deltaN0Dot. They replace the caller's old
    // values and say nothing about the satellite's real accuracy or signal delays.
    out.uraOc0 = 0;
    out.uraOc1 = 0;
    out.uraOc2 = 0;
    out.iscL1Cp = 0;
    out.iscL1Cd = 0;
    out.iscL1Ca = 0;
    out.iscL2C = 0;
    out.iscL5I5 = 0;
    out.iscL5Q5 = 0;
    out.uraIndex = 0;
    // The 26-bit range at 2^-9 m covers about 65536 m on either side of the reference axis.
    out.deltaA = lowBits<std::int32_t>(scaled(e.A - kCnavReferenceA, std::pow(2.0, -9), -33554432, 33554431));
    out.aDot = 0;
    out.deltaN0 = lowBits<std::int32_t>(scaled(e.dn / kSemicirclePi, std::pow(2.0, -44), -65536, 65535));
    out.deltaN0Dot = 0;
    // The range is 33 bits, so the result of scaled is assigned without narrowing. Half a
    // semicircle is 2147483648 steps of 2^-32, already one more than an int32 can hold. omega,
    // omega0 and i0 follow the same rule.
    out.m0 = scaled(e.M0 / kSemicirclePi, std::pow(2.0, -32), -4294967296LL, 4294967295LL);
    // The lower bound of 0 goes with the cast to unsigned, since a negative count would turn into
    // a huge value.
    out.e = static_cast<std::uint64_t>(scaled(e.ecc, std::pow(2.0, -34), 0, 8589934591LL));
    out.omega = scaled(e.w / kSemicirclePi, std::pow(2.0, -32), -4294967296LL, 4294967295LL);
    out.omega0 = scaled(e.OMEGA0 / kSemicirclePi, std::pow(2.0, -32), -4294967296LL, 4294967295LL);
    // Subtracting the negative reference adds 2.6e-9. A rate of -2.5e-9 semicircles/s leaves
    // 1e-10, about 1759 steps of 2^-44.
    out.deltaOmegaDot = lowBits<std::int32_t>(
        scaled(e.OMEGAdot / kSemicirclePi - kCnavReferenceOmegaDot, std::pow(2.0, -44), -65536, 65535));
    out.i0 = scaled(e.i0 / kSemicirclePi, std::pow(2.0, -32), -4294967296LL, 4294967295LL);
    out.i0Dot = lowBits<std::int32_t>(scaled(e.idot / kSemicirclePi, std::pow(2.0, -44), -16384, 16383));
    out.cis = lowBits<std::int16_t>(scaled(e.Cis, std::pow(2.0, -30), -32768, 32767));
    out.cic = lowBits<std::int16_t>(scaled(e.Cic, std::pow(2.0, -30), -32768, 32767));
    // The radius and latitude terms have 24-bit and 21-bit ranges in 32-bit fields, so they need
    // no fitted check and no field name, unlike the harmonics in fillKeplerCommon.
    out.crs = lowBits<std::int32_t>(scaled(e.Crs, std::pow(2.0, -8), -8388608, 8388607));
    out.crc = lowBits<std::int32_t>(scaled(e.Crc, std::pow(2.0, -8), -8388608, 8388607));
    out.cus = lowBits<std::int32_t>(scaled(e.Cus, std::pow(2.0, -30), -1048576, 1048575));
    out.cuc = lowBits<std::int32_t>(scaled(e.Cuc, std::pow(2.0, -30), -1048576, 1048575));
}

void fillGlonass(_EPHEMERIS_GLO& out, const gpstk::GloEphemeris& e)
{
    // Base for both tb and p2. An epoch at 22:00 is minute 1320; adding 180 gives 1500, which is
    // interval 100 and folds to 4, or 01:00 of the next Moscow day.
    const double minuteOfDay = e.getEpochTime().getSecondOfDay() / 60.0;
    // 15-minute interval of the Moscow day (three hours ahead), folded into that day.
    const auto tb = static_cast<std::int64_t>((minuteOfDay + 180.0) / 15.0) % 96;
    // The state is taken at the ephemeris's own epoch, not at the time the caller asked for, so a
    // receiver of the record has to propagate it from there.
    const gpstk::Xvt state = e.svXvt(e.getEphemerisEpoch());
    const gpstk::Triple acc = e.getAcc();
    out.health = lowBits<std::uint16_t>(e.getHealth());
    out.tb = lowBits<std::uint16_t>(tb);
    // The sign is reversed: a getTauN of 1e-5 s is stored as about -10737 steps of 2^-30 s.
    out.tau = lowBits<std::int32_t>(scaled(-e.getTauN(), std::pow(2.0, -30), -2097152, 2097151));
    out.gamma = lowBits<std::int16_t>(scaled(e.getGammaN(), std::pow(2.0, -40), -1024, 1023));
    out.deltaTau = 0;
    out.en = lowBits<std::uint16_t>(static_cast<std::int64_t>(e.getAgeOfInfo()));
    out.p1 = 0;
    // Parity of the 15-minute interval: 01:15 is interval 5 and gives 1, 01:30 is interval 6 and
    // gives 0. The Moscow shift of 12 intervals and the fold at 96 are both even, so this equals
    // the lowest bit of tb.
    out.p2 = lowBits<std::uint16_t>(static_cast<std::int64_t>(minuteOfDay / 15.0) % 2);
    out.m = 1;
    // The pointer arrays tie the separate x, y and z members to the vector indices, so one loop
    // scales all three axes alike.
    std::int32_t* position[3] = {&out.x, &out.y, &out.z};
    std::int32_t* velocity[3] = {&out.xDot, &out.yDot, &out.zDot};
    std::int32_t* acceleration[3] = {&out.xDotDot, &out.yDotDot, &out.zDotDot};
    // Position and velocity come in metres and are divided by 1000, as the record counts
    // kilometres; the acceleration is used undivided. A coordinate of 25500 km becomes 52224000
    // steps of 2^-11, and 3.5 km/s becomes 3670016 steps of 2^-20.
    for (int i = 0; i < 3; ++i) {
        *position[i] = lowBits<std::int32_t>(scaled(state.x[i] / 1000.0, std::pow(2.0, -11), -67108864, 67108863));
        *velocity[i] = lowBits<std::int32_t>(scaled(state.v[i] / 1000.0, std::pow(2.0, -20), -8388608, 8388607));
        *acceleration[i] = lowBits<std::int32_t>(scaled(acc[i], std::pow(2.0, -30), -16, 15));
    }
    out.channel = e.getfreqNum();
}

// Logs a caught exception as the GPS or GLONASS filler does, then rethrows it.
template <typename Fill>
void loggedFill(std::ostream& normal, const char* owner, const char* gpstkStdout, Fill&& fill)
{
    // Each handler ends in a bare throw, so the caller receives the original exception with its
    // type intact; logging is the only effect of this wrapper.
    try {
        fill();
    } catch (const std::exception& e) {
        const std::string line = std::string(owner) + " Exception caught: " + e.what();
        normal << line << std::endl;
        std::cout << line << std::endl;
        throw;
    } catch (const gpstk::Exception& e) {
        // This handler uses two tags and two texts: the normal log gets owner with the first text
        // entry, standard output gets gpstkStdout with what().
        normal << owner << " GPSTK Exception caught: " << e.getText(0) << std::endl;
        std::cout << gpstkStdout << " GPSTK Exception caught: " << e.what() << std::endl;
        throw;
    } catch (...) {
        const std::string line = std::string(owner) + " Unknown Exception caught!";
        normal << line << std::endl;
        std::cout << line << std::endl;
        throw;
    }
}

}  // namespace

// Maps metres to the index in four bands with steps of 1, 2, 4 and 16 cm, starting at 0, 50, 75
// and 100. For example, 0.70 m gives 50 + 20 / 2 = 60, 1.20 m gives 75 + 20 / 4 = 80, and 6 m
// gives 100 + 400 / 16 = 125.
std::int64_t Wrapper::galileoSisaIndex(double s)
{
    // 255 above 6 m, for not a number and for a negative SISA (-1: no accuracy prediction
    // available).
    double v = 255.0;
    // Written as a negated comparison because every comparison with not a number is false; s < 0.0
    // would let it pass this branch.
    if (!(s >= 0.0))
        v = 255.0;
    else if (s <= 0.49)
        v = s * 100.0 + 0.5;
    else if (s < 1.0)
        v = 50.0 + (s * 100.0 - 50.0) / 2.0 + 0.5;
    else if (s < 2.0)
        v = 75.0 + (s * 100.0 - 100.0) / 4.0 + 0.5;
    else if (s <= 6.0)
        v = 100.0 + (s * 100.0 - 200.0) / 16.0 + 0.5;
    // Each band has added 0.5, so cutting off the fraction rounds to the nearest index: 0.495 m
    // gives 50.25 and becomes 50. The fixed 255.0 is unaffected.
    return toInt64(std::trunc(v));
}

// Finds the ephemeris for the satellite and time, then fills a record by constellation. The
// TIMESYSTEM argument is unused: the time is labelled with the system of the chosen constellation.
// The handler and null checks run before loggedFill, so their failures do not pass through its
// logging.
void Wrapper::GetGPS_GAL_BDSEphemeris(unsigned id, _EPHEMERIS* out, unsigned svid, GNSS gnss, int mjd, int msOfDay,
                                      TIMESYSTEM)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetGpsEphemeris]");
    m_debugLogFile << "[Wrapper::GetGPS_GAL_BDSEphemeris] ZAZARuriver Initialized!" << std::endl;
    if (!out)
        throw std::runtime_error("[Wrapper::GetGPS_GAL_BDSEphemeris] the _EPHEMERIS is a null pointer");
    const auto sv = static_cast<std::uint16_t>(svid);
    loggedFill(m_normalLogFile, "[Wrapper::GetGpsEphemeris]", "[Wrapper::GetEphemeris]", [&] {
        // Filling a copy and assigning it last keeps the caller's record whole if the lookup or a
        // refused field throws halfway. Starting from *out also preserves members that the filler
        // leaves alone.
        _EPHEMERIS record = *out;
        switch (static_cast<int>(gnss)) {
        case GPS: {
            const gpstk::GPSEphemerisStore& store = handler.getGpsEphemeris();
            const gpstk::CommonTime t =
                instant(mjd, msOfDay, gpstk::TimeSystem::GPS, [&] { return orbitMidpoint(handler, store); });
            const gpstk::GPSEphemeris& e = store.findEphemeris(gpstk::SatID(sv, gpstk::SatID::systemGPS), t);
            m_debugLogFile << "[Wrapper::GetGpsEphemeris] findEphemeris after!" << std::endl;
            fillGps(record, e);
            break;
        }
        case GAL: {
            const gpstk::GalEphemerisStore& store = handler.getGalEphemeris();
            const gpstk::CommonTime t =
                instant(mjd, msOfDay, gpstk::TimeSystem::GAL, [&] { return orbitMidpoint(handler, store); });
            const gpstk::GalEphemeris& e = store.findEphemeris(gpstk::SatID(sv, gpstk::SatID::systemGalileo), t);
            m_debugLogFile << "[Wrapper::GetGpsEphemeris] findEphemeris after!" << std::endl;
            fillGalileo(record, e);
            break;
        }
        case BDS: {
            const gpstk::BDSEphemerisStore& store = handler.getBdsEphemeris();
            const gpstk::CommonTime t =
                instant(mjd, msOfDay, gpstk::TimeSystem::BDT, [&] { return orbitMidpoint(handler, store); });
            const gpstk::BDSEphemeris& e = store.findEphemeris(gpstk::SatID(sv, gpstk::SatID::systemBeiDou), t);
            m_debugLogFile << "[Wrapper::GetBdsEphemeris] findEphemeris after!" << std::endl;
            fillBeiDou(record, e);
            break;
        }
        // Thrown inside the lambda, so an unsupported system such as GLONASS is logged by
        // loggedFill before it reaches the caller.
        default: throw std::runtime_error("[Wrapper::GetGPS_GAL_BDSEphemeris] gnss_id not supported!");
        }
        *out = record;
    });
    m_debugLogFile << "[Wrapper::GetGpsEphemeris] done." << std::endl;
}

// Reads the same GPS store as GetGPS_GAL_BDSEphemeris and differs only in the record it fills. It
// also ignores TIMESYSTEM.
void Wrapper::GetGPS_GAL_BDSEphemeris_CNAV(unsigned id, _EPHEMERIS_CNAV* out, unsigned svid, GNSS gnss, int mjd,
                                           int msOfDay, TIMESYSTEM)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetGpsEphemeris]");
    m_debugLogFile << "[Wrapper::GetGPS_GAL_BDSEphemeris_CNAV] ZAZARuriver Initialized!" << std::endl;
    if (!out)
        throw std::runtime_error("[Wrapper::GetGPS_GAL_BDSEphemeris_CNAV] the _EPHEMERIS_CNAV is a null pointer");
    loggedFill(m_normalLogFile, "[Wrapper::GetGpsEphemeris]", "[Wrapper::GetEphemeris]", [&] {
        // Checked before any store is touched, as GPS is the only system with a CNAV filler.
        if (gnss != GPS)
            throw std::runtime_error("[Wrapper::GetGPS_GAL_BDSEphemeris_CNAV] gnss_id not supported!");
        const gpstk::GPSEphemerisStore& store = handler.getGpsEphemeris();
        const gpstk::CommonTime t =
            instant(mjd, msOfDay, gpstk::TimeSystem::GPS, [&] { return orbitMidpoint(handler, store); });
        const gpstk::GPSEphemeris& e =
            store.findEphemeris(gpstk::SatID(static_cast<std::uint16_t>(svid), gpstk::SatID::systemGPS), t);
        m_debugLogFile << "[Wrapper::GetGpsEphemeris] findEphemeris after!" << std::endl;
        _EPHEMERIS_CNAV record = *out;
        fillCnav(record, e);
        *out = record;
    });
    m_debugLogFile << "[Wrapper::GetGpsEphemeris] done." << std::endl;
}

namespace {

// Shared by GetGloEphemeris and GetGloAux, so both pick the same ephemeris for the same arguments.
// The result refers into the handler's store and must be used before that store changes.
const gpstk::GloEphemeris& findGlonass(QVZURODirizoz::QVZURODirizoz& handler, unsigned svid, int mjd, int msOfDay)
{
    const gpstk::GloEphemerisStore& store = handler.getGloEphemeris();
    const gpstk::CommonTime t = instant(mjd, msOfDay, gpstk::TimeSystem::GLO, [&] { return gloMidpoint(store); });
    return store.findEphemeris(gpstk::SatID(static_cast<std::uint16_t>(svid), gpstk::SatID::systemGlonass), t);
}

}  // namespace

void Wrapper::GetGloEphemeris(unsigned id, _EPHEMERIS_GLO* out, unsigned svid, int mjd, int msOfDay, TIMESYSTEM)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetGloEphemeris]");
    m_debugLogFile << "[Wrapper::GetGloEphemeris] ZAZARuriver Initialized!" << std::endl;
    if (!out)
        throw std::runtime_error("[Wrapper::GetGloEphemeris] the _EPHEMERIS_GLO is a null pointer");
    loggedFill(m_normalLogFile, "[Wrapper::GetGloEphemeris]", "[Wrapper::GetGloEphemeris]", [&] {
        const gpstk::GloEphemeris& e = findGlonass(handler, svid, mjd, msOfDay);
        m_debugLogFile << "[Wrapper::GetGloEphemeris] findEphemeris after!" << std::endl;
        // As with the other records, work goes into a copy so that a throw leaves *out as it was.
        _EPHEMERIS_GLO record = *out;
        fillGlonass(record, e);
        *out = record;
    });
    m_debugLogFile << "[Wrapper::GetGloEphemeris] done." << std::endl;
}

// Runs without loggedFill, so a failed lookup goes straight to the caller with no entry written
// here. The record is touched only after the lookup has succeeded.
void Wrapper::GetGloAux(unsigned id, _GLO_AUX* out, unsigned svid, int mjd, int msOfDay, TIMESYSTEM)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetGloAux]");
    m_debugLogFile << "[Wrapper::GetGloEphemeris] ZAZARuriver Initialized!" << std::endl;
    if (!out)
        throw std::runtime_error("[Wrapper::GetGloAux] the _GLO_AUX is a null pointer");
    const gpstk::GloEphemeris& e = findGlonass(handler, svid, mjd, msOfDay);
    m_debugLogFile << "[Wrapper::GetGloEphemeris] findEphemeris after!" << std::endl;
    // A constant for every satellite; only the channel number below comes from the ephemeris,
    // through the same getter that fillGlonass uses.
    out->signalsAvailable = 128;
    out->channelNumber = e.getfreqNum();
}

}  // namespace WrapperDll
