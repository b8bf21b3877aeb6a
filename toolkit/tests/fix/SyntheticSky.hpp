// Test sky: satellites on circular orbits 20,200 km up, placed at chosen
// azimuths and elevations above a receiver at an epoch, and the
// pseudo-ranges that receiver would measure.
#pragma once

#include "gpstk/CommonTime.hpp"
#include "gpstk/Position.hpp"
#include "gpstk/SatID.hpp"
#include "gpstk/Xvt.hpp"
#include "gpstk/XvtStore.hpp"

#include <array>
#include <map>
#include <vector>

namespace fixtest
{

   using Vec3 = std::array<double, 3>;

   inline constexpr double kC = 299792458.0;
   inline constexpr double kOmegaE = 7.2921151467e-5;

   Vec3 geodeticToEcef(double latDeg, double lonDeg, double height);
   double distance(const Vec3& a, const Vec3& b);
   /// Point `east`, `north`, `up` metres away from a geodetic position.
   Vec3 offsetEnu(double latDeg, double lonDeg, double height, double east, double north,
                  double up);

   struct Measurement
   {
      gpstk::CommonTime receiverTime;  // read on the receiver clock
      double pseudorange;              // m
   };
   /// What a receiver at `at` with clock bias `biasMetres` measures at true time
   /// T from a satellite of any store (light time and the Earth's turn during
   /// the flight included, satellite clock and relativity applied).
   Measurement measure(const gpstk::XvtStore<gpstk::SatID>& store, const gpstk::SatID& sat,
                       const Vec3& at, const gpstk::CommonTime& T, double biasMetres);
   /// Transmit time of the signal that reaches `at` at true time `T`.
   gpstk::CommonTime transmitTime(const gpstk::XvtStore<gpstk::SatID>& store,
                                  const gpstk::SatID& sat, const Vec3& at,
                                  const gpstk::CommonTime& T);

   /// The GPS epoch the synthetic tests use.
   gpstk::CommonTime epoch();

   class SyntheticStore : public gpstk::XvtStore<gpstk::SatID>
   {
   public:
      SyntheticStore(const Vec3& rx, const gpstk::CommonTime& t0) : rx(rx), t0(t0) {}

      /// A satellite seen at azimuth/elevation (deg) from the receiver at t0,
      /// with clock bias (s) at t0, clock drift (s/s) and a relativity term (s).
      void add(const gpstk::SatID& sat, double azDeg, double elDeg, double clockBias = 0.0,
               double clockDrift = 0.0, double relativity = 0.0);

      Vec3 positionAt(const gpstk::SatID& sat, const gpstk::CommonTime& t) const;

      gpstk::Xvt getXvt(const gpstk::SatID& sat, const gpstk::CommonTime& t) const override;
      void dump(std::ostream&, short) const override {}
      void edit(const gpstk::CommonTime&, const gpstk::CommonTime&) override {}
      void clear() override { orbits.clear(); }
      gpstk::TimeSystem getTimeSystem() const override { return gpstk::TimeSystem::GPS; }
      gpstk::CommonTime getInitialTime() const override
      {
         return gpstk::CommonTime::BEGINNING_OF_TIME;
      }
      gpstk::CommonTime getFinalTime() const override { return gpstk::CommonTime::END_OF_TIME; }
      bool hasVelocity() const override { return true; }
      bool isPresent(const gpstk::SatID& sat) const override { return orbits.count(sat) > 0; }

      gpstk::CommonTime transmitTime(const gpstk::SatID& sat, const Vec3& at,
                                     const gpstk::CommonTime& T) const
      {
         return fixtest::transmitTime(*this, sat, at, T);
      }
      Measurement measure(const gpstk::SatID& sat, const Vec3& at, const gpstk::CommonTime& T,
                          double biasMetres) const
      {
         return fixtest::measure(*this, sat, at, T, biasMetres);
      }

   private:
      struct Orbit
      {
         Vec3 p0, q0;  // position at t0 and the position a quarter turn later (inertial)
         double rate;
         double bias, drift, rel;
      };
      Vec3 rx;
      gpstk::CommonTime t0;
      std::map<gpstk::SatID, Orbit> orbits;
   };

}  // namespace fixtest
