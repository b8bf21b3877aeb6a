#pragma once
// Broadcast orbit and clock in the quasi-Keplerian form of GPS, Galileo and BeiDou.

#include <gpstk/CommonTime.hpp>
#include <gpstk/SatID.hpp>
#include <gpstk/Xvt.hpp>

#include <iosfwd>
#include <string>

namespace gpstk
{
   /// Broadcast orbit and clock of one satellite in the quasi-Keplerian
   /// form shared by GPS, Galileo and BeiDou. Angles in radians, lengths in
   /// metres, times in seconds.
   class OrbitEph
   {
   public:
      OrbitEph() = default;
      virtual ~OrbitEph() = default;

      virtual OrbitEph* clone() const { return new OrbitEph(*this); }

      /// True when the data are loaded and `ct` lies within [beginValid,
      /// endValid]. A time in another system than the ephemeris (other than
      /// Any) throws InvalidRequest.
      virtual bool isValid(const CommonTime& ct) const;

      /// Sets beginValid and endValid from the loaded values.
      virtual void adjustValidity();

      /// Position and velocity (Earth-fixed), clock bias and drift and the
      /// relativity correction at `t`. Throws InvalidRequest when no data
      /// are loaded or `t` is in another time system. The validity interval
      /// is not checked here.
      virtual Xvt svXvt(const CommonTime& t) const;

      /// Clock polynomial af0 + af1 dt + af2 dt^2 and its rate, dt = t - toc.
      double svClockBias(const CommonTime& t) const;
      double svClockDrift(const CommonTime& t) const;
      /// Relativistic clock correction F e sqrt(A) sin E, seconds.
      double svRelativity(const CommonTime& t) const;

      virtual std::string getName() const { return "OrbitEph"; }
      virtual std::string getNameLong() const { return "Orbit Ephemeris"; }

      bool isDataLoaded() const { return dataLoadedFlag; }

      /// Whole description, several lines.
      virtual void dump(std::ostream& s) const;
      virtual void dumpHeader(std::ostream& s) const;
      virtual void dumpBody(std::ostream& s) const;
      /// One line.
      virtual void dumpTerse(std::ostream& s) const;

      /// Gravitational constant (m^3/s^2) and Earth rotation rate (rad/s)
      /// of the satellite's system.
      virtual double gm() const;
      virtual double earthRotation() const;
      /// True for BeiDou GEO satellites, whose orbit is given in a tilted frame.
      virtual bool isGeoOrbit() const { return false; }
      /// Health as broadcast says the satellite may be used.
      virtual bool isHealthy() const { return true; }

      SatID satID;
      CommonTime ctToe;                  ///< time of ephemeris
      CommonTime ctToc;                  ///< time of clock
      double af0 = 0, af1 = 0, af2 = 0;  ///< s, s/s, s/s^2
      double M0 = 0, dn = 0, dndot = 0;  ///< rad, rad/s, rad/s^2
      double ecc = 0;
      double A = 0, Ahalf = 0, Adot = 0;          ///< m, sqrt(m), m/s
      double OMEGA0 = 0, i0 = 0, w = 0;           ///< rad
      double OMEGAdot = 0, idot = 0;              ///< rad/s
      double Cuc = 0, Cus = 0, Cic = 0, Cis = 0;  ///< rad
      double Crc = 0, Crs = 0;                    ///< m
      bool dataLoadedFlag = false;
      CommonTime beginValid;
      CommonTime endValid;

   protected:
      /// Seconds of week of the time of ephemeris in the system's own week.
      virtual double toeSecondOfWeek() const;
      /// `t` relabelled to the ephemeris's time system; throws for a mismatch.
      CommonTime alignTime(const CommonTime& t) const;
   };

   std::ostream& operator<<(std::ostream& s, const OrbitEph& eph);
}
