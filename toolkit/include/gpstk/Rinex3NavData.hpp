#pragma once
// One RINEX navigation record with its conversions to and from the ephemeris classes.

#include <gpstk/BDSEphemeris.hpp>
#include <gpstk/CommonTime.hpp>
#include <gpstk/GPSEphemeris.hpp>
#include <gpstk/GalEphemeris.hpp>
#include <gpstk/GloEphemeris.hpp>
#include <gpstk/SatID.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace gpstk
{
   /// One navigation record as a RINEX navigation file holds it, for GPS,
   /// Galileo, BeiDou or GLONASS, with the conversions to and from the
   /// ephemeris classes.
   class Rinex3NavData
   {
   public:
      Rinex3NavData() = default;
      explicit Rinex3NavData(const GPSEphemeris& eph);
      explicit Rinex3NavData(const GalEphemeris& eph);
      explicit Rinex3NavData(const BDSEphemeris& eph);
      explicit Rinex3NavData(const GloEphemeris& eph);

      /// Each throws InvalidRequest when the record is of another system.
      operator GPSEphemeris() const;
      operator GalEphemeris() const;
      operator BDSEphemeris() const;
      operator GloEphemeris() const;

      /// One line: system, satellite, epoch.
      void dump(std::ostream& s) const;

      std::string satSys;  ///< "G", "E", "C" or "R"
      short PRNID = 0;
      SatID sat;
      CommonTime time;  ///< time of clock (GLONASS: epoch)

      // Clock. GLONASS: TauN holds the file's -tau_n, GammaN gamma_n.
      double af0 = 0, af1 = 0, af2 = 0;
      double TauN = 0, GammaN = 0, MFtime = 0;

      // Orbit of the Keplerian systems.
      double IODE = 0, IODC = 0, IODnav = 0;
      double Crs = 0, dn = 0, M0 = 0;
      double Cuc = 0, ecc = 0, Cus = 0, Ahalf = 0;
      double Toe = 0;  ///< seconds of week
      double Cic = 0, OMEGA0 = 0, Cis = 0;
      double i0 = 0, Crc = 0, w = 0, OMEGAdot = 0;
      double idot = 0;
      short codeflags = 0;    ///< GPS codes on L2
      short datasources = 0;  ///< Galileo data sources
      long weeknum = 0;       ///< week of toe in the system's numbering
      short L2Pdata = 0;
      double accuracy = 0;     ///< m (GPS URA, Galileo SISA, BeiDou URA)
      short accuracyFlag = 0;  ///< GPS URA index
      short health = 0;
      double Tgd = 0, Tgd2 = 0;  ///< GPS TGD; Galileo E5a and E5b; BeiDou TGD1 and TGD2
      long HOWtime = 0;          ///< transmission time, seconds of week
      double fitint = 0;         ///< GPS fit interval, hours
      short fitDuration = 4;
      CommonTime ctToe;     ///< time of ephemeris as a time
      CommonTime xmitTime;  ///< transmission time as a time
      std::uint32_t reserved[4] = {0, 0, 0, 0};

      // GLONASS state, km, km/s, km/s^2.
      double px = 0, py = 0, pz = 0;
      double vx = 0, vy = 0, vz = 0;
      double ax = 0, ay = 0, az = 0;
      short freqNum = 0;
      double ageOfInfo = 0;
      double step = 1.0;
   };
}
