#include "YumaReader.hpp"

#include <gpstk/BoundedLine.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/OrbitValues.hpp>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace gpstk
{
   namespace
   {
      // Field order of a record; each line is identified by its label's start.
      enum Field
      {
         ID,
         HEALTH,
         ECC,
         TOA,
         INC,
         OMEGADOT,
         SQRTA,
         OMEGA0,
         ARGP,
         M0,
         AF0,
         AF1,
         WEEK,
         FIELDS
      };

      const std::array<const char*, FIELDS> kLabels = {"id",
                                                       "health",
                                                       "eccentricity",
                                                       "time of applicability",
                                                       "orbital inclination",
                                                       "rate of right ascen",
                                                       "sqrt(a)",
                                                       "right ascen at week",
                                                       "argument of perigee",
                                                       "mean anom",
                                                       "af0",
                                                       "af1",
                                                       "week"};

      std::string lower(std::string s)
      {
         for (char& c : s)
            if (c >= 'A' && c <= 'Z')
               c = static_cast<char>(c - 'A' + 'a');
         return s;
      }

      std::string trim(const std::string& s)
      {
         const auto b = s.find_first_not_of(" \t\r");
         if (b == std::string::npos)
            return "";
         const auto e = s.find_last_not_of(" \t\r");
         return s.substr(b, e - b + 1);
      }

      [[noreturn]] void bad(const std::string& source, int line, const std::string& what)
      {
         Exception e("Yuma almanac '" + source + "', line " + std::to_string(line) + ": " + what);
         GPSTK_THROW(e);
      }

      double number(const std::string& text, const std::string& source, int line)
      {
         errno = 0;
         char* end = nullptr;
         const double v = std::strtod(text.c_str(), &end);
         if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE)
            bad(source, line, "'" + text + "' is not a number");
         return v;
      }
   }

   int resolveYumaWeek(int week10, const CommonTime& reference)
   {
      if (week10 >= 1024)
         return week10;
      const int ref = GPSWeekSecond(reference).getWeek();
      int full = ref - ref % 1024 + week10;
      if (full - ref > 512)
         full -= 1024;
      else if (ref - full > 512)
         full += 1024;
      return full < week10 ? week10 : full;
   }

   std::vector<AlmOrbit> readYumaRecords(std::istream& in, const std::string& source,
                                         const CommonTime& reference)
   {
      std::vector<AlmOrbit> out;
      std::array<double, FIELDS> v{};
      int next = ID;
      int lineNo = 0;
      std::string line;
      for (;;)
      {
         const LineRead read = readBoundedLine(in, line);
         if (read == LineRead::end)
            break;
         ++lineNo;
         if (read == LineRead::overlong)
            bad(source, lineNo, std::to_string(OVERLONG_LINE_LENGTH) + " or more characters");
         const std::string text = trim(line);
         if (text.empty() || text[0] == '*')
         {
            if (next != ID)
               bad(source, lineNo, "record ends before its week line");
            continue;
         }
         const auto colon = text.find(':');
         if (colon == std::string::npos)
            bad(source, lineNo, "expected 'label: value'");
         const std::string label = lower(trim(text.substr(0, colon)));
         if (label.rfind(kLabels[next], 0) != 0)
            bad(source, lineNo, std::string("expected the '") + kLabels[next] + "' line");
         v[next] = number(trim(text.substr(colon + 1)), source, lineNo);
         const std::string field = std::string("'") + kLabels[next] + "'";
         const std::string refusal = next == SQRTA ? sqrtSemiMajorAxisText(field, v[next])
                                                   : nonFiniteValueText(field, v[next]);
         if (!refusal.empty())
            bad(source, lineNo, refusal);
         if (++next < FIELDS)
            continue;

         next = ID;
         const double prn = v[ID];
         if (prn < 1 || prn > 63 || prn != static_cast<int>(prn))
            bad(source, lineNo,
                "PRN " + std::to_string(static_cast<long>(prn)) + " outside 1 to 63");
         if (v[WEEK] < 0 || v[WEEK] > 9999 || v[TOA] < 0 || v[TOA] >= 604800 || v[HEALTH] < 0 ||
             v[HEALTH] > 511)
            bad(source, lineNo, "week, time of applicability or health out of range");
         const int week = resolveYumaWeek(static_cast<int>(v[WEEK]), reference);
         // The inclination offset is taken from 0.3 semicircles for every system, as the GPS
         // almanac has it; the records of other references (Galileo 56 deg, BDS GEO 0) move it.
         const double iOffset = v[INC] - 0.3 * 3.1415926535898;
         out.emplace_back(SatID(static_cast<int>(prn), SatID::systemGPS), v[ECC], iOffset,
                          v[OMEGADOT], v[SQRTA], v[OMEGA0], v[ARGP], v[M0], v[AF0], v[AF1],
                          static_cast<long>(v[TOA]), week, static_cast<short>(v[HEALTH]));
      }
      if (next != ID)
         bad(source, lineNo, "file ends inside a record");
      return out;
   }
}
