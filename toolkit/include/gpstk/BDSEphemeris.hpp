#pragma once
// BeiDou D1/D2 broadcast ephemeris, with the tilted-frame orbit of the GEO satellites.

#include <gpstk/OrbitEph.hpp>

namespace gpstk
{
   /// BeiDou D1/D2 broadcast ephemeris. Times are in BeiDou time; the
   /// GEO satellites (C01 to C05, C59 to C63) use the tilted-frame orbit.
   class BDSEphemeris : public OrbitEph
   {
   public:
      BDSEphemeris() = default;
      BDSEphemeris* clone() const override { return new BDSEphemeris(*this); }

      /// Valid from toe - 2 h to toe + 2 h.
      void adjustValidity() override;

      std::string getName() const override { return "BDSEphemeris"; }
      std::string getNameLong() const override { return "BeiDou Ephemeris"; }
      double gm() const override;
      double earthRotation() const override;
      bool isGeoOrbit() const override;
      /// True for the GEO satellites: PRN 1 to 5 and 59 to 63.
      static bool isGeoSatellite(int prn);
      bool isHealthy() const override { return health == 0; }
      void dumpBody(std::ostream& s) const override;
      void dumpTerse(std::ostream& s) const override;

      short IODE = 0;         ///< AODE
      short IODC = 0;         ///< AODC
      short health = 0;       ///< SatH1
      double accuracy = 0;    ///< URA, m
      double Tgd13 = 0;       ///< TGD1 (B1/B3)
      double Tgd23 = 0;       ///< TGD2 (B2/B3)
      long HOWtime = 0;       ///< seconds of BeiDou week of the transmission
      short fitDuration = 4;  ///< hours
      CommonTime transmitTime;

   protected:
      double toeSecondOfWeek() const override;
   };
}
