#include "gpstk/CorrectedEphemerisRange.hpp"

#include "fix/PositionLeastSquares.hpp"
#include "fix/ToolkitGeometry.hpp"
#include "gpstk/Exception.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <ios>
#include <ostream>
#include <sstream>

namespace gpstk
{

   using namespace fix_detail;

   namespace
   {
      constexpr int kMaxRounds = 10;
      constexpr double kTimeTolerance = 1e-12;  // s
   }

   double CorrectedEphemerisRange::finish(const Position& Rx, const Xvt& state, double turnCos,
                                          double turnSin)
   {
      const FlightTurn turn{turnCos, turnSin};
      const Eigen::Vector3d rx = ecefOf(Rx);
      const Eigen::Vector3d sat = turned(vec(state.x), turn);
      const Eigen::Vector3d los = sat - rx;
      rawrange = los.norm();
      svPosVel = state;
      svPosVel.x = triple(sat);
      svPosVel.v = triple(turned(vec(state.v), turn));
      cosines = triple(rawrange > 0.0 ? Eigen::Vector3d(los / rawrange) : Eigen::Vector3d::Zero());
      svclkbias = state.clkbias * C_MPS;
      svclkdrift = state.clkdrift * C_MPS;
      relativity = state.relcorr * C_MPS;
      elevation = azimuth = elevationGeodetic = azimuthGeodetic = 0.0;
      // A receiver at the Earth's centre or on the satellite has no angles: those take
      // every angle's path, so that they fail as the angles do whatever was asked for.
      const bool degenerate = (rx.array() == 0.0).all() || (los.array() == 0.0).all();
      if (angles == Angles::None && !degenerate)
         return rawrange - svclkbias - relativity;
      const Position svPos = positionOf(sat);
      if (angles == Angles::All || degenerate)
      {
         elevation = Rx.elevation(svPos);
         azimuth = Rx.azimuth(svPos);
      }
      Rx.elevationAzimuthGeodetic(svPos, elevationGeodetic, azimuthGeodetic);
      if (angles != Angles::All)
         elevation = azimuth = 0.0;
      if (angles == Angles::None)
         elevationGeodetic = azimuthGeodetic = 0.0;
      return rawrange - svclkbias - relativity;
   }

   double CorrectedEphemerisRange::ComputeAtTransmitTime(const CommonTime& tr_nom, const double& pr,
                                                         const Position& Rx, const SatID sat,
                                                         const XvtStore<SatID>& Eph,
                                                         std::ostream* diag, std::ostream* trace)
   {
      const Eigen::Vector3d rx = ecefOf(Rx);
      double flight = pr / C_MPS;
      CommonTime tt = tr_nom - flight;
      Xvt state;
      for (int round = 1; round <= kMaxRounds; ++round)
      {
         state = Eph.getXvt(sat, tt);
         const FlightTurn turn = flightTurn(flight);
         const double next = (turned(vec(state.x), turn) - rx).norm() / C_MPS;
         if (trace != nullptr)
         {
            const auto oldFlags = trace->flags();
            const auto oldPrecision = trace->precision(15);
            *trace << "CorrectedEphemerisRange::ComputeAtTransmitTime: " << sat << " round "
                   << round << " flight time " << std::fixed << next << " s" << std::endl;
            trace->flags(oldFlags);
            trace->precision(oldPrecision);
         }
         const bool settled = std::abs(next - flight) < kTimeTolerance;
         // A flight time that settled on its own bits keeps its turn.
         const bool same =
             std::bit_cast<std::uint64_t>(next) == std::bit_cast<std::uint64_t>(flight);
         flight = next;
         if (settled)
         {
            transmit = tt;
            const FlightTurn last = same ? turn : flightTurn(flight);
            return finish(Rx, state, last.c, last.s);
         }
         tt = tr_nom - flight;
      }
      std::ostringstream text;
      text << "CorrectedEphemerisRange::ComputeAtTransmitTime: transmit time of " << sat
           << " did not settle after " << kMaxRounds << " rounds";
      if (diag != nullptr)
         *diag << text.str() << std::endl;
      throw InvalidRequest(text.str());
   }

   double CorrectedEphemerisRange::ComputeAtTransmitTime(const CommonTime& tr_nom, const double& pr,
                                                         const Position& Rx, const SatID sat,
                                                         const XvtStore<SatID>& Eph,
                                                         std::ostream& diag, std::ostream* trace)
   {
      return ComputeAtTransmitTime(tr_nom, pr, Rx, sat, Eph, &diag, trace);
   }

   double CorrectedEphemerisRange::ComputeAtTransmitTime(const CommonTime& tr_nom, const double& pr,
                                                         const Position& Rx, const SatID sat,
                                                         const XvtStore<SatID>& Eph)
   {
      return ComputeAtTransmitTime(tr_nom, pr, Rx, sat, Eph, static_cast<std::ostream*>(nullptr),
                                   nullptr);
   }

   double CorrectedEphemerisRange::ComputeAtTransmitTime(const CommonTime& tr_nom,
                                                         const Position& Rx, const SatID sat,
                                                         const XvtStore<SatID>& Eph)
   {
      return ComputeAtTransmitTime(tr_nom, 0.0, Rx, sat, Eph);
   }

   double CorrectedEphemerisRange::ComputeAtReceiveTime(const CommonTime& tr_nom,
                                                        const Position& Rx, const SatID sat,
                                                        const XvtStore<SatID>& Eph)
   {
      transmit = tr_nom;
      const FlightTurn none = flightTurn(0.0);
      return finish(Rx, Eph.getXvt(sat, tr_nom), none.c, none.s);
   }

}  // namespace gpstk
