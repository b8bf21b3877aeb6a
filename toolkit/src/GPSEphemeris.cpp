#include <gpstk/GPSEphemeris.hpp>

#include <gpstk/Exception.hpp>

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace gpstk
{
   namespace
   {
      // Nominal URA per index (IS-GPS-200 20.3.3.3.1.3), metres.
      constexpr double uraTable[15] = {2.4,  3.4,   4.85,  6.85,  9.65,   13.65,  24.0,  48.0,
                                       96.0, 192.0, 384.0, 768.0, 1536.0, 3072.0, 6144.0};

      constexpr double uploadPeriod = 7200.0;  // nominal cut-overs on even two-hour boundaries
      constexpr double framePeriod = 30.0;     // one navigation frame

      bool onBoundary(const CommonTime& t, double period)
      {
         const double rest = std::fmod(t.getSecondOfDay(), period);
         return rest < 1e-6 || period - rest < 1e-6;
      }

      /// `t` moved back to the last multiple of `period` (seconds of day) at or before it.
      CommonTime roundedBack(const CommonTime& t, double period)
      {
         double back = std::fmod(t.getSecondOfDay(), period);
         if (period - back < 1e-6)
            back = 0.0;
         CommonTime out(t);
         out.addSeconds(-back);
         return out;
      }
   }

   double GPSEphemeris::accuracyFromUraIndex(int index)
   {
      if (index < 0)
         return uraTable[0];
      if (index >= 15)
         return 9.999e99;
      return uraTable[index];
   }

   int GPSEphemeris::uraIndexFromAccuracy(double metres)
   {
      for (int i = 0; i < 15; ++i)
         if (metres <= uraTable[i])
            return i;
      return 15;
   }

   void GPSEphemeris::adjustValidity()
   {
      if (!dataLoadedFlag)
      {
         InvalidRequest e("Required data not stored.");
         GPSTK_THROW(e);
      }
      const double half = (fitDuration > 0 ? fitDuration : 4) * 1800.0;
      endValid = ctToe + half;
      CommonTime xmit(transmitTime);
      const bool known = xmit.getTimeSystem() != TimeSystem::Unknown || xmit.getDays() != 0.0;
      if (known)
      {
         // A collected transmit time often lies seconds to minutes after the data's real
         // cut-over: that is the even two-hour boundary before it for data whose toc lies
         // on one, else the start of the frame it was collected in.
         xmit.setTimeSystem(ctToe.getTimeSystem());
         beginValid =
             roundedBack(xmit, onBoundary(ctToc, uploadPeriod) ? uploadPeriod : framePeriod);
      }
      else
      {
         beginValid = ctToe - half;
      }
   }

   void GPSEphemeris::set3GPP(std::uint32_t r1, std::uint32_t r2, std::uint32_t r3,
                              std::uint32_t r4)
   {
      sf1Reserved[0] = r1;
      sf1Reserved[1] = r2;
      sf1Reserved[2] = r3;
      sf1Reserved[3] = r4;
   }

   std::uint32_t GPSEphemeris::get3GPP(int index) const
   {
      if (index < 0 || index > 3)
      {
         InvalidRequest e("Reserved word index " + std::to_string(index) + " outside 0 to 3");
         GPSTK_THROW(e);
      }
      return sf1Reserved[index];
   }

   void GPSEphemeris::dumpBody(std::ostream& s) const
   {
      OrbitEph::dumpBody(s);
      std::ostringstream o;
      o << "IODE " << IODE << " IODC " << IODC << " health " << health << " URA index "
        << accuracyFlag << " (" << accuracy << " m) Tgd " << std::scientific << std::setprecision(6)
        << Tgd << std::defaultfloat << " HOW " << HOWtime << " L2 codes " << codeflags << " L2P "
        << L2Pdata << " fit " << fitDuration << " h (flag " << fitint << ")\n";
      s << o.str();
   }

   void GPSEphemeris::dumpTerse(std::ostream& s) const
   {
      std::ostringstream o;
      OrbitEph::dumpTerse(o);
      std::string line = o.str();
      if (!line.empty() && line.back() == '\n')
         line.pop_back();
      s << line << "  IODC " << IODC << " health " << health << '\n';
   }
}
