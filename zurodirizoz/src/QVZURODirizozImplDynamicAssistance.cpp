// Acquisition assistance of one satellite predicted from the broadcast ephemerides.

#include "QVZURODirizozImpl.hpp"
#include "ToolkitSystem.hpp"

#include <gpstk/CorrectedEphemerisRange.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GNSSconstants.hpp>
#include <gpstk/GPSEllipsoid.hpp>

#include <cmath>
#include <iomanip>
#include <ostream>

namespace QVZURODirizoz {

namespace {

// Predicts what a receiver at a given position should see of one satellite: Doppler and its rate,
// code phase, direction and search window. Satellite states come from the ephemeris store, or from
// the states held for the current fix when there are any. Range rates give the Doppler terms, and
// a corrected range gives the signal travel time and, as a by-product, the elevation and azimuth
// used afterwards. The result is kept in the object and returned by reference, so the next call
// replaces it.
constexpr int kMsPerDay = 86400000;
constexpr double kTwoPi = 6.2831853071796;

// The velocity and line-of-sight arithmetic works on plain triples, so the coordinates are copied
// out of the position.
gpstk::Triple ecef(const gpstk::Position& position)
{
    return gpstk::Triple(position.X(), position.Y(), position.Z());
}

// Range rate (m/s) of the satellite towards the static device, positive while it approaches.
double rangeRate(const gpstk::XvtStore<gpstk::SatID>& store, const gpstk::SatID& satellite,
                 const gpstk::CommonTime& time, const gpstk::Triple& device)
{
    // Position and velocity are both Earth-fixed, so a static device needs no velocity of its own
    // here.
    const gpstk::Xvt state = store.getXvt(satellite, time);
    const gpstk::Triple lineOfSight = device - state.getPos();
    return state.getVel().dot(lineOfSight) / lineOfSight.mag();
}

}  // namespace

// The returned reference is to m_dynamicAssistance; copy the data if it must outlive the next
// call. A failure in the prediction leaves the previous result in place, since the member is reset
// only after all values are computed.
const AssistanceDataSet& QVZURODirizozImpl::getAssistanceDataReference_dynamic(
    GNSS gnss, unsigned int satNumber, int mjd, int msOfDay, TIMESYS timeSystem, const Position& position,
    unsigned int uncertaintyRadiusM, unsigned int maxReceiverVelocityMps) const
{
    std::ostream& debug = CLogger::getInstance()->getDebug();
    debug << "In getAssistanceDataReference_dynamic: p_gnss: " << static_cast<int>(gnss) << "; p_satID: " << satNumber
          << "; p_ref_mjday: " << mjd << "; p_ref_msod:" << msOfDay << ";p_timesys: " << static_cast<int>(timeSystem)
          << "; p_referencePosition: " << position << "; uncertradius: " << uncertaintyRadiusM
          << "; max_receiver_velocity: " << maxReceiverVelocityMps << '\n';

    try {
        if (msOfDay > kMsPerDay) {
            CLogger::getInstance()->getDebug()
                << "Warning: p_ref_msod is larger than 24h. Using modulo operation to derive time of day." << '\n';
            msOfDay %= kMsPerDay;
        }
        static const gpstk::GPSEllipsoid ellipsoid;
        const gpstk::Position device(position.getLatitude(), position.getLongitude(), position.getAltitude(),
                                     gpstk::Position::Geodetic, &ellipsoid);
        const gpstk::Position deviceEcef = device.asECEF();
        const gpstk::Triple devicePos = ecef(deviceEcef);
        const gpstk::SatID satellite(static_cast<int>(satNumber), toolkitSystem(gnss));
        const gpstk::CommonTime time = convertAGNSSTime2GPSTKTime(mjd, msOfDay, timeSystem);
        // Within a fix, its states: the predicted ranges found them at the same times.
        const gpstk::XvtStore<gpstk::SatID>& store = m_fixStates != nullptr ? *m_fixStates : *m_rinEphemeris;

        // In metres per second, matching the unit set on the values below.
        const double doppler0 = rangeRate(store, satellite, time, devicePos);
        double doppler1 = 0.0;
        try {
            // The difference over one second is the rate in m/s²: 500.0 now and 499.4 a second
            // later give -0.6.
            doppler1 = rangeRate(store, satellite, time + 1.0, devicePos) - doppler0;
        } catch (const gpstk::Exception& e) {
            CLogger::getInstance()->getDebug()
                << e.what() << " Exception due to doppler1 calculation near end of Ephemeris validity" << std::endl;
            // Near the end of validity the later state can't be had, so the difference is taken
            // backwards over the preceding second, which keeps the same sign. If that state is
            // missing too, the exception goes to the outer handler.
            doppler1 = doppler0 - rangeRate(store, satellite, time - 1.0, devicePos);
        }

        const gpstk::Xvt state = store.getXvt(satellite, time);
        {
            std::ostream& line = CLogger::getInstance()->getDebug();
            // The precision is remembered because the stream is shared with other log output; it
            // is put back after the dump.
            const auto precision = line.precision(2);
            line << "Satellite position:" << '\n';
            CLogger::getInstance()->getDebug() << state.getPos() << '\n';
            CLogger::getInstance()->getDebug() << state.getVel() << " m/s" << '\n';
            CLogger::getInstance()->getDebug() << state.getClockBias() + state.getRelativityCorr() << " s" << '\n';
            CLogger::getInstance()->getDebug() << state.getClockDrift() << " s/s" << '\n';
            line.precision(precision);
        }

        // No pseudorange was measured, so the straight distance at the given time serves as the
        // starting value for the transmit time calculation.
        const double geometric = gpstk::range(deviceEcef, gpstk::Position(state.getPos()));
        gpstk::CorrectedEphemerisRange corrected;
        // This call also fills in the elevation and azimuth of corrected, so it must run before
        // they are read below.
        const double range =
            corrected.ComputeAtTransmitTime(time, geometric, deviceEcef, satellite, store, m_normalLog, nullptr);
        {
            std::ostream& line = CLogger::getInstance()->getDebug();
            line << "Final time Reference Position -> Satellite(" << satellite << "): " << std::fixed
                 << std::setprecision(9) << range / gpstk::C_MPS * 1000.0 << " ms" << '\n';
        }

        // Travel time is split at the whole millisecond. For 70.3 ms, wholeMs is 70, the code
        // phase becomes 71 and the fractional part 1 - 0.3 = 0.7, so that 71 - 0.7 gives back
        // 70.3.
        const double travelMs = range * 1000.0 / gpstk::C_MPS;
        const double wholeMs = std::trunc(travelMs);
        AssistanceDataValues values;
        values.setDoppler0(doppler0);
        values.setDopplerUnit(AssistanceDataValues::DOPPLER_MPS);
        values.setDoppler1(doppler1);
        // A static receiver would give an uncertainty of zero, so 1 m/s is used in that case.
        values.setDopplerUncertainty(maxReceiverVelocityMps == 0 ? 1.0 : maxReceiverVelocityMps);
        // The result lies above 0 and at most 1; a travel time of exactly whole milliseconds gives
        // 1.
        values.setCodePhaseChips(1.0 - (travelMs - wholeMs));
        values.setCodePhase(wholeMs + 1.0);
        values.setCodePhaseUnit(AssistanceDataValues::CODEPHASE_MS);
        // Half a millisecond is added before the cut to whole milliseconds, so the value is
        // rounded: 1.2349999 s gives 1235 and not 1234.
        values.setTow(static_cast<double>(static_cast<long>((time.getSecondOfDay() + 0.0005) * 1000.0)));
        values.setGPSBit(0.0);
        values.setElevation(corrected.elevation);
        values.setAzimuth(corrected.azimuth);
        // A horizontal position error changes the range by at most its projection on the line of
        // sight, hence the cosine. A radius of 3000 m at 60 degrees elevation leaves 1500 m, or
        // about 0.005 ms.
        values.setSearchWindow(uncertaintyRadiusM * std::cos(corrected.elevation * kTwoPi / 360.0) / gpstk::C_MPS *
                               1000.0);

        // Starting from an empty set keeps satellites of earlier calls out of the result.
        m_dynamicAssistance = AssistanceDataSet();
        m_dynamicAssistance.addData(SatID(satNumber), values);
        return m_dynamicAssistance;
    } catch (const gpstk::Exception& e) {
        CLogger::getInstance()->getDebug() << e.what() << '\n';
        // Callers get a plain gpstk::Exception carrying only the text, so they can't tell failures
        // apart by a derived type.
        throw gpstk::Exception(e.getText());
    }
}

}  // namespace QVZURODirizoz
