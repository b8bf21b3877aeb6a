#pragma once
// GPS LNAV broadcast ephemeris and its validity interval.

#include <gpstk/OrbitEph.hpp>

#include <cstdint>

namespace gpstk
{
   /// GPS LNAV broadcast ephemeris.
   class GPSEphemeris : public OrbitEph
   {
   public:
      GPSEphemeris() = default;
      GPSEphemeris* clone() const override { return new GPSEphemeris(*this); }

      /// Valid from the transmit time (or, when none is known, from toe
      /// minus half the fit interval) to toe plus half the fit interval.
      void adjustValidity() override;

      std::string getName() const override { return "GPSEphemeris"; }
      std::string getNameLong() const override { return "GPS LNAV Ephemeris"; }
      bool isHealthy() const override { return health == 0; }
      void dumpBody(std::ostream& s) const override;
      void dumpTerse(std::ostream& s) const override;

      /// Keeps the four reserved words of subframe 1 with the ephemeris.
      void set3GPP(std::uint32_t reserved1, std::uint32_t reserved2, std::uint32_t reserved3,
                   std::uint32_t reserved4);
      std::uint32_t get3GPP(int index) const;

      /// Nominal URA in metres of a URA index (IS-GPS-200), and back.
      static double accuracyFromUraIndex(int index);
      static int uraIndexFromAccuracy(double metres);

      short IODE = 0;
      short IODC = 0;
      short health = 0;
      short accuracyFlag = 0;   ///< URA index
      double accuracy = 0;      ///< URA, m
      double Tgd = 0;           ///< group delay, s
      long HOWtime = 0;         ///< seconds of week of the HOW
      short codeflags = 0;      ///< codes on L2
      short L2Pdata = 0;        ///< L2 P data flag
      short fitDuration = 4;    ///< fit interval, hours
      short fitint = 0;         ///< fit interval flag
      CommonTime transmitTime;  ///< first transmission of the data

   protected:
      std::uint32_t sf1Reserved[4] = {0, 0, 0, 0};
   };
}
