// Range from a receiver to a satellite at the satellite's transmit time,
// corrected for the satellite clock and relativity.
#pragma once

#include "gpstk/CommonTime.hpp"
#include "gpstk/Position.hpp"
#include "gpstk/SatID.hpp"
#include "gpstk/Triple.hpp"
#include "gpstk/Xvt.hpp"
#include "gpstk/XvtStore.hpp"

#include <iosfwd>

namespace gpstk
{

   /// Computes, for a receiver at `Rx` and a nominal receive time, where the
   /// satellite was when it sent the signal, and keeps what was found:
   ///  - rawrange: geometric range (m) from the receiver to the satellite's
   ///    transmit-time position turned with the Earth during the flight;
   ///  - svclkbias, svclkdrift: satellite clock bias (m) and drift (m/s);
   ///  - relativity: relativistic clock correction (m);
   ///  - elevation, azimuth: seen from the receiver against its geocentric
   ///    vertical (deg); elevationGeodetic, azimuthGeodetic against the
   ///    ellipsoid normal (deg);
   ///  - cosines: unit vector from the receiver to the satellite (ECEF);
   ///  - transmit: the transmit time; svPosVel: the satellite state there
   ///    (position turned with the Earth as for rawrange).
   /// The value returned is rawrange - svclkbias - relativity.
   class CorrectedEphemerisRange
   {
   public:
      /// The angles a computation finds: all four, the geodetic pair alone, or
      /// none (for a caller that wants the range only); those left out are 0.
      enum class Angles
      {
         All,
         Geodetic,
         None
      };

      CorrectedEphemerisRange() = default;
      explicit CorrectedEphemerisRange(Angles wanted) : angles(wanted) {}

      /// Transmit time found by iteration from tr_nom - pr / c: the satellite
      /// position at the trial time gives a range, the range a better time,
      /// until the time changes by less than 1 ps (at most 10 rounds). Throws
      /// gpstk::Exception when the store has no state for the satellite or the
      /// iteration does not settle.
      double ComputeAtTransmitTime(const CommonTime& tr_nom, const double& pr, const Position& Rx,
                                   const SatID sat, const XvtStore<SatID>& Eph);

      /// The same, with two diagnostic streams (either may be null): `diag`
      /// receives a line when the iteration fails, `trace` one line per round.
      double ComputeAtTransmitTime(const CommonTime& tr_nom, const double& pr, const Position& Rx,
                                   const SatID sat, const XvtStore<SatID>& Eph, std::ostream* diag,
                                   std::ostream* trace);
      double ComputeAtTransmitTime(const CommonTime& tr_nom, const double& pr, const Position& Rx,
                                   const SatID sat, const XvtStore<SatID>& Eph, std::ostream& diag,
                                   std::ostream* trace);

      /// Without a pseudo-range: the iteration starts at the receive time.
      double ComputeAtTransmitTime(const CommonTime& tr_nom, const Position& Rx, const SatID sat,
                                   const XvtStore<SatID>& Eph);

      /// Satellite state taken at the receive time itself (no light time).
      double ComputeAtReceiveTime(const CommonTime& tr_nom, const Position& Rx, const SatID sat,
                                  const XvtStore<SatID>& Eph);

      double rawrange = 0.0;
      double svclkbias = 0.0;
      double svclkdrift = 0.0;
      double relativity = 0.0;
      double elevation = 0.0;
      double azimuth = 0.0;
      double elevationGeodetic = 0.0;
      double azimuthGeodetic = 0.0;
      CommonTime transmit;
      Triple cosines;
      Xvt svPosVel;
      Angles angles = Angles::All;

   private:
      /// The results for the state sent and the Earth's turn during the signal's flight,
      /// given as the cosine and sine of its angle.
      double finish(const Position& Rx, const Xvt& state, double turnCos, double turnSin);
   };

}  // namespace gpstk
