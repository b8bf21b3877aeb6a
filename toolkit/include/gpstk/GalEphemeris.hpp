#pragma once
// Galileo I/NAV or F/NAV broadcast ephemeris and its validity interval.

#include <gpstk/OrbitEph.hpp>

namespace gpstk
{
   /// Galileo I/NAV or F/NAV broadcast ephemeris.
   class GalEphemeris : public OrbitEph
   {
   public:
      GalEphemeris() = default;
      GalEphemeris* clone() const override { return new GalEphemeris(*this); }

      /// Valid from toe - 2 h to toe + 2 h.
      void adjustValidity() override;

      std::string getName() const override { return "GalEphemeris"; }
      std::string getNameLong() const override { return "Galileo Ephemeris"; }
      double gm() const override;
      double earthRotation() const override;
      bool isHealthy() const override { return health == 0; }
      void dumpBody(std::ostream& s) const override;
      void dumpTerse(std::ostream& s) const override;

      short IODnav = 0;       ///< issue of data of the navigation batch
      short health = 0;       ///< signal health and data validity bits
      double accuracy = 0;    ///< signal-in-space accuracy (SISA), m
      double Tgda = 0;        ///< broadcast group delay E5a/E1, s
      double Tgdb = 0;        ///< broadcast group delay E5b/E1, s
      short datasources = 0;  ///< data source bits (I/NAV, F/NAV, ...)
      long HOWtime = 0;       ///< seconds of week of the transmission
      short fitDuration = 4;  ///< hours
      CommonTime transmitTime;
   };
}
