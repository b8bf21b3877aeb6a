/*
 * Names time systems and computes the seconds between them. Correction takes GPS time as the
 * common middle: toGps gives the offset of each side, and their difference is the answer. For UTC
 * and GLONASS that offset depends on the date through the leap second table; for the others it is
 * constant.
 */
#include <gpstk/TimeSystem.hpp>

#include <gpstk/Exception.hpp>

#include <cctype>
#include <ostream>

namespace gpstk
{
   namespace
   {
      // Indexed by the enumerator value in asString and searched by fromString, so the order must
      // follow TimeSystem::Systems.
      const char* const names[TimeSystem::count] = {"UNK", "Any", "GPS", "GLO",
                                                    "GAL", "QZS", "BDT", "UTC"};

      // Rows of this type must stay in ascending date order, as getLeapSeconds stops at the first
      // later one.
      struct LeapEntry
      {
         int year;
         int month;  // the new count holds from the 1st of this month
         int taiUtc;
      };

      // TAI - UTC since integer leap seconds began (IERS Bulletin C).
      constexpr LeapEntry leapTable[] = {
          {1972, 1, 10}, {1972, 7, 11}, {1973, 1, 12}, {1974, 1, 13}, {1975, 1, 14}, {1976, 1, 15},
          {1977, 1, 16}, {1978, 1, 17}, {1979, 1, 18}, {1980, 1, 19}, {1981, 7, 20}, {1982, 7, 21},
          {1983, 7, 22}, {1985, 7, 23}, {1988, 1, 24}, {1990, 1, 25}, {1991, 1, 26}, {1992, 7, 27},
          {1993, 7, 28}, {1994, 7, 29}, {1996, 1, 30}, {1997, 7, 31}, {1999, 1, 32}, {2006, 1, 33},
          {2009, 1, 34}, {2012, 7, 35}, {2015, 7, 36}, {2017, 1, 37},
      };

      // TAI - GPS, fixed at the GPS epoch.
      constexpr double taiMinusGps = 19.0;
      // TAI - UTC was 33 when BDT began in 2006; less 19 this leaves 14.
      constexpr double gpsMinusBdt = 14.0;

      // Seconds to add to a time of `ts` to get GPS time.
      double toGps(TimeSystem ts, int year, int month, double day)
      {
         switch (ts.getTimeSystem())
         {
         case TimeSystem::GPS:
         case TimeSystem::GAL:
         case TimeSystem::QZS: return 0.0;
         case TimeSystem::BDT: return gpsMinusBdt;
         case TimeSystem::GLO:
         case TimeSystem::UTC: return TimeSystem::getLeapSeconds(year, month, day) - taiMinusGps;
         default: return 0.0;
         }
      }
   }  // namespace

   std::string TimeSystem::asString() const { return names[system]; }

   void TimeSystem::fromString(const std::string& name)
   {
      std::string up;
      for (char c : name)
         up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Set first so that a name without a match leaves Unknown; nothing is thrown. Table names
      // are folded as well, since "Any" has small letters.
      system = Unknown;
      for (int i = 0; i < count; ++i)
      {
         std::string n = names[i];
         for (auto& c : n)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         if (n == up)
         {
            system = static_cast<Systems>(i);
            return;
         }
      }
   }

   double TimeSystem::getLeapSeconds(const int& year, const int& month, const double&)
   {
      // Dates before 1972 get the first entry's 10. The day is not used because each count starts
      // on the 1st of a month.
      int result = leapTable[0].taiUtc;
      for (const auto& e : leapTable)
      {
         if (year > e.year || (year == e.year && month >= e.month))
            result = e.taiUtc;
         else
            break;
      }
      return result;
   }

   double TimeSystem::Correction(const TimeSystem& inTS, const TimeSystem& outTS, const int& year,
                                 const int& month, const double& day)
   {
      if (inTS == Unknown || outTS == Unknown)
      {
         InvalidRequest e("Cannot compute correction for TimeSystem::Unknown");
         GPSTK_THROW(e);
      }
      if (inTS == outTS || inTS == Any || outTS == Any)
         return 0.0;
      // UTC to BDT in January 2017 gives (37 - 19) - 14 = 4 seconds, the amount to add to the UTC
      // time.
      return toGps(inTS, year, month, day) - toGps(outTS, year, month, day);
   }

   std::ostream& operator<<(std::ostream& s, const TimeSystem& ts) { return s << ts.asString(); }

}  // namespace gpstk
