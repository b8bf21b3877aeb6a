/*
 * Reads a RINEX navigation stream of version 2 or 3 into header values and a list of records, each
 * with its satellite, epoch and plain numbers in file order. parseRinexNav takes header lines up
 * to END OF HEADER, checks version and file type, and then lets each record start open a new
 * record to which the following lines append their values. Small column readers serve both halves
 * and treat a missing or blank field as zero. Malformed input ends the parse with a runtime_error
 * that names the line.
 */
#include "RinexNavParser.hpp"

#include <gpstk/BoundedLine.hpp>
#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/OrbitValues.hpp>

#include <locale.h>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace gpstk::detail
{
   namespace
   {
      // Numbers in the file use a decimal point whatever locale the process runs in; with a
      // decimal comma, plain strtod would stop after the 1 of "1.5". The object is created on
      // first use and kept for the life of the process.
      locale_t cLocale()
      {
         static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", nullptr);
         return loc;
      }

      std::string trim(const std::string& s)
      {
         std::size_t b = s.find_first_not_of(" \t");
         if (b == std::string::npos)
            return {};
         std::size_t e = s.find_last_not_of(" \t");
         // Both ends are inclusive, hence the + 1: "  ab " has b = 2 and e = 3, which gives length
         // 2.
         return s.substr(b, e - b + 1);
      }

      std::string field(const std::string& line, std::size_t pos, std::size_t width)
      {
         // Lines often lack their trailing blanks. A start beyond the end counts as an empty
         // field, where substr alone could throw; a field cut short by the line end is returned as
         // far as it goes.
         if (pos >= line.size())
            return {};
         return line.substr(pos, width);
      }

      // Never returns, so callers can go on after a check as if it had held.
      [[noreturn]] void fail(long lineNo, const std::string& what)
      {
         throw std::runtime_error("RINEX navigation line " + std::to_string(lineNo) + ": " + what);
      }

      /// Reads the next line without its line end (CR LF included); false at the end.
      /// A line longer than the bound refuses the file.
      bool nextLine(std::istream& in, std::string& line, long& lineNo)
      {
         const LineRead read = readBoundedLine(in, line);
         if (read == LineRead::end)
            return false;
         // Counted before the length check, so that the message names the overlong line itself.
         ++lineNo;
         if (read == LineRead::overlong)
            fail(lineNo, std::to_string(OVERLONG_LINE_LENGTH) + " or more characters");
         if (!line.empty() && line.back() == '\r')
            line.pop_back();
         return true;
      }

      /// `value` of an epoch field when it lies in [low, high]; refuses the record otherwise.
      int inRange(long value, long low, long high, const char* name, long lineNo)
      {
         // Compared while still a long, so a huge number cannot wrap into the range when it is
         // narrowed to int.
         if (value < low || value > high)
            fail(lineNo,
                 std::string("epoch out of range (") + name + " " + std::to_string(value) + ")");
         return static_cast<int>(value);
      }

      long intField(const std::string& line, std::size_t pos, std::size_t width, long lineNo,
                    const char* name)
      {
         std::string f = trim(field(line, pos, width));
         // A blank field is a legal zero; callers cannot tell it from a written 0.
         if (f.empty())
            return 0;
         char* end = nullptr;
         long v = std::strtol(f.c_str(), &end, 10);
         // The text is trimmed and not empty, so anything left after the digits, as in "12x",
         // refuses the file.
         if (*end != '\0')
            fail(lineNo, std::string("bad ") + name + " '" + f + "'");
         return v;
      }

      double numField(const std::string& line, std::size_t pos, std::size_t width, long lineNo,
                      const char* name)
      {
         bool ok = true;
         double v = rinexNumber(line, pos, width, &ok);
         if (!ok)
            fail(lineNo, std::string("bad ") + name + " '" + trim(field(line, pos, width)) + "'");
         // Every later time conversion or range takes the header's corrections as they are.
         if (!std::isfinite(v))
            fail(lineNo, nonFiniteValueText(name, v));
         return v;
      }

      /// A date that a time can hold; the reference date of a correction is used in every
      /// later conversion, so an impossible one refuses its file.
      void requireDate(int year, int month, int day, long lineNo, const std::string& label)
      {
         bool ok = year > 0;
         if (ok)
         {
            try
            {
               // Only a trial: the result is dropped, and an exception from the conversion marks
               // the date as impossible.
               CivilTime(year, month, day, 0, 0, 0.0).convertToCommonTime();
            }
            catch (Exception&)
            {
               ok = false;
            }
         }
         if (!ok)
            fail(lineNo, label + " date " + std::to_string(year) + "-" + std::to_string(month) +
                             "-" + std::to_string(day) + " is no valid date");
      }

      /// Reads the epoch and clock values of a record's first line. The
      /// fields are read one after the other rather than by column, which
      /// also accepts lines whose epoch is one character short.
      void parseEpochLine(const std::string& line, bool v3, RinexNavRecord& rec, long lineNo)
      {
         // Leading blanks are dropped in version 3 because isRecordStart accepts a shifted system
         // letter; the fixed offsets below then count from that letter.
         const std::size_t first = v3 ? line.find_first_not_of(' ') : 0;
         std::string s = line.substr(first == std::string::npos ? 0 : first);
         // strtod does not know the Fortran exponent letter D. The change is made on the copy, so
         // the satellite message below still quotes the original line.
         for (char& c : s)
            if (c == 'D' || c == 'd')
               c = 'E';
         const char* p;
         if (v3)
         {
            rec.system = s[0];
            // The number takes the two columns after the letter, and trimming lets "G 5" read like
            // "G05".
            std::string prn = trim(field(s, 1, 2));
            char* end = nullptr;
            rec.prn = static_cast<int>(std::strtol(prn.c_str(), &end, 10));
            if (prn.empty() || *end != '\0')
               fail(lineNo, "bad satellite '" + field(line, 0, 3) + "'");
            // Bounded by the length, so that a line with less than three characters leaves p on
            // the terminator instead of beyond it.
            p = s.c_str() + std::min<std::size_t>(3, s.size());
         }
         else
         {
            p = s.c_str();
         }
         // Each call moves p past the number it read, so the calls below must stay in the order of
         // the fields on the line.
         auto nextLong = [&](const char* name) -> long
         {
            char* end = nullptr;
            long v = std::strtol(p, &end, 10);
            if (end == p)
               fail(lineNo, std::string("missing ") + name);
            p = end;
            return v;
         };
         if (!v3)
         {
            const long prn = nextLong("satellite number");
            // Version 2 reads the number without a column limit, so it is tested against 32767
            // before it is narrowed; the two columns of version 3 cannot exceed 99.
            if (prn < 0 || prn > std::numeric_limits<short>::max())
               fail(lineNo, "satellite number " + std::to_string(prn) + " does not fit its field");
            rec.prn = static_cast<int>(prn);
         }
         // Version 2 writes the year with two digits, version 3 with four.
         const long year = nextLong("year");
         // Two-digit years turn at 80: 98 becomes 1998 and 5 becomes 2005.
         if (v3)
            rec.year = inRange(year, 0, 9999, "year", lineNo);
         else
            rec.year = inRange(year, 0, 99, "year", lineNo) + (year < 80 ? 2000 : 1900);
         rec.month = inRange(nextLong("month"), 1, 12, "month", lineNo);
         rec.day = inRange(nextLong("day"), 1, 31, "day", lineNo);
         rec.hour = inRange(nextLong("hour"), 0, 23, "hour", lineNo);
         rec.minute = inRange(nextLong("minute"), 0, 59, "minute", lineNo);
         {
            char* end = nullptr;
            // Stops at the sign of a clock value that follows without a blank: "00-1.5E-04" gives
            // 0 and leaves p at "-1.5E-04".
            double sec = strtod_l(p, &end, cLocale());
            if (end == p)
               fail(lineNo, "missing second");
            // A version 3 second is an integer; stop before a following exponent-free value.
            rec.second = sec;
            p = end;
         }
         // The upper bound admits a leap second, 60. Written as a negation so that NaN, which
         // fails every comparison, is refused too.
         if (!(rec.second >= 0 && rec.second < 61))
            fail(lineNo, "epoch out of range (second " + trim(std::to_string(rec.second)) + ")");
         // Three slots exist even when the line ends early. Absent clock values stay 0, and the
         // first value of the next line always lands at index 3.
         rec.values.assign(3, 0.0);
         for (int i = 0; i < 3; ++i)
         {
            // Blanks are skipped by hand so that trailing ones lead to the end test below rather
            // than to a "bad clock value".
            while (*p == ' ')
               ++p;
            if (*p == '\0')
               break;
            char* end = nullptr;
            double v = strtod_l(p, &end, cLocale());
            if (end == p)
               fail(lineNo, "bad clock value");
            rec.values[i] = v;
            p = end;
         }
      }

      bool isRecordStart(const std::string& line, bool v3)
      {
         if (line.empty())
            return false;
         if (v3)
         {
            // The system letter stands in the first column; a few files
            // written by hand shift it by a blank or two.
            const std::size_t first = line.find_first_not_of(' ');
            // An all-blank line gives npos, which fails the first test. Version 3 continuation
            // lines start with four blanks, so " G05" opens a record but a value line does not.
            return first <= 2 && first < line.size() &&
                   std::isalpha(static_cast<unsigned char>(line[first])) != 0;
         }
         // Version 2: the satellite number stands in the first two columns;
         // continuation lines begin with three blanks.
         return line.size() >= 2 && (line[0] != ' ' || line[1] != ' ');
      }

      // Labels not listed here are passed over without error. Ionospheric and time correction
      // lines are appended, so several may occur; the version and leap second lines overwrite
      // single fields.
      void parseHeaderLine(const std::string& line, const std::string& label, RinexNavHeaderInfo& h,
                           long lineNo)
      {
         if (label == "RINEX VERSION / TYPE")
         {
            h.version = numField(line, 0, 9, lineNo, "version");
            std::string t = field(line, 20, 1);
            // A missing letter becomes a blank, which the file type check in parseRinexNav then
            // refuses.
            h.fileType = t.empty() ? ' ' : t[0];
            h.systemText = trim(field(line, 40, 20));
            h.system = h.systemText.empty() ? ' ' : h.systemText[0];
         }
         else if (label == "ION ALPHA" || label == "ION BETA")
         {
            RinexIonoLine io;
            io.type = (label == "ION ALPHA") ? "GPSA" : "GPSB";
            // Fields start at columns 2, 14, 26 and 38. The count is always 4 here, with blanks
            // read as zero.
            for (int i = 0; i < 4; ++i)
               io.param[i] = numField(line, 2 + 12 * i, 12, lineNo, "ionospheric value");
            io.count = 4;
            h.iono.push_back(io);
         }
         else if (label == "IONOSPHERIC CORR")
         {
            RinexIonoLine io;
            io.type = trim(field(line, 0, 4));
            for (int i = 0; i < 4; ++i)
            {
               // Blank fields are skipped so that count ends at the last one filled: three values
               // give 3. A blank between filled fields is still counted, so first and third alone
               // also give 3.
               std::string f = trim(field(line, 5 + 12 * i, 12));
               if (f.empty())
                  continue;
               io.param[i] = numField(line, 5 + 12 * i, 12, lineNo, "ionospheric value");
               io.count = i + 1;
            }
            h.iono.push_back(io);
         }
         else if (label == "DELTA-UTC: A0,A1,T,W")
         {
            RinexTimeCorrLine tc;
            tc.type = "GPUT";
            tc.A0 = numField(line, 3, 19, lineNo, "A0");
            tc.A1 = numField(line, 22, 19, lineNo, "A1");
            tc.refSOW = intField(line, 41, 9, lineNo, "reference time");
            tc.refWeek = intField(line, 50, 9, lineNo, "reference week");
            h.timeCorr.push_back(tc);
         }
         else if (label == "TIME SYSTEM CORR")
         {
            RinexTimeCorrLine tc;
            tc.type = trim(field(line, 0, 4));
            // These columns differ from the version 2 line above: A0 is 17 wide and A1 16,
            // directly next to each other, so the widths must not be shared.
            tc.A0 = numField(line, 5, 17, lineNo, "A0");
            tc.A1 = numField(line, 22, 16, lineNo, "A1");
            tc.refSOW = intField(line, 38, 7, lineNo, "reference time");
            tc.refWeek = intField(line, 45, 5, lineNo, "reference week");
            tc.source = trim(field(line, 51, 5));
            h.timeCorr.push_back(tc);
         }
         else if (label == "CORR TO SYSTEM TIME")
         {
            // Version 2 GLONASS: -tau_c, the offset of GLONASS time to UTC(SU).
            RinexTimeCorrLine tc;
            tc.type = "GLUT";
            tc.refYear = static_cast<int>(intField(line, 0, 6, lineNo, "year"));
            tc.refMonth = static_cast<int>(intField(line, 6, 6, lineNo, "month"));
            tc.refDay = static_cast<int>(intField(line, 12, 6, lineNo, "day"));
            // Blank date fields read as three zeros, which means that no date was given. As soon
            // as one part is set, the whole must be a valid date.
            if (tc.refYear != 0 || tc.refMonth != 0 || tc.refDay != 0)
               requireDate(tc.refYear, tc.refMonth, tc.refDay, lineNo, label);
            // Stored with the sign it has in the file.
            tc.A0 = numField(line, 21, 19, lineNo, "correction");
            h.timeCorr.push_back(tc);
         }
         else if (label == "LEAP SECONDS")
         {
            // Tells a header that states 0 leap seconds from one without the line.
            h.hasLeap = true;
            h.leapSeconds = static_cast<int>(intField(line, 0, 6, lineNo, "leap seconds"));
            h.leapFuture = static_cast<int>(intField(line, 6, 6, lineNo, "future leap seconds"));
            h.leapWeek = static_cast<int>(intField(line, 12, 6, lineNo, "leap week"));
            h.leapDay = static_cast<int>(intField(line, 18, 6, lineNo, "leap day"));
         }
      }
   }

   // A blank field returns 0.0 with ok true, and unreadable text returns 0.0 with ok false, so
   // only the flag separates them. Passing null for ok is allowed. Whether the value is finite is
   // left to the caller.
   double rinexNumber(const std::string& line, std::size_t pos, std::size_t width, bool* ok)
   {
      if (ok)
         *ok = true;
      std::string f = trim(field(line, pos, width));
      if (f.empty())
         return 0.0;
      for (char& c : f)
         if (c == 'D' || c == 'd')
            c = 'E';
      char* end = nullptr;
      double v = strtod_l(f.c_str(), &end, cLocale());
      // Fortran writes three-digit exponents without their letter: "0.4990-269".
      if (end != f.c_str() && (*end == '-' || *end == '+') && end[1] != '\0' &&
          std::isdigit(static_cast<unsigned char>(end[-1])))
      {
         // For "0.4990-269" the first pass stops at index 6; the insertion makes "0.4990E-269".
         // The second pass must also renew `end`, because the insertion may have moved the buffer
         // it pointed into.
         f.insert(static_cast<std::size_t>(end - f.c_str()), 1, 'E');
         v = strtod_l(f.c_str(), &end, cLocale());
      }
      // The whole field must be consumed; a number followed by other text is not accepted in part.
      if (end == f.c_str() || *end != '\0')
      {
         if (ok)
            *ok = false;
         return 0.0;
      }
      return v;
   }

   RinexNavContent parseRinexNav(std::istream& in)
   {
      RinexNavContent out;
      std::string line;
      long lineNo = 0;
      bool endOfHeader = false;

      while (nextLine(in, line, lineNo))
      {
         std::string label = trim(field(line, 60, 20));
         // Tested on the first line, so that a file of another kind is refused before its lines
         // are taken for header entries. An empty stream never gets here and fails below for want
         // of END OF HEADER.
         if (lineNo == 1 && label != "RINEX VERSION / TYPE")
            fail(lineNo, "not a RINEX file (no RINEX VERSION / TYPE line)");
         if (label == "END OF HEADER")
         {
            endOfHeader = true;
            break;
         }
         parseHeaderLine(line, label, out.header, lineNo);
      }
      if (!endOfHeader)
         fail(lineNo, "no END OF HEADER");

      const RinexNavHeaderInfo& h = out.header;
      if (h.version >= 4.0 || h.version < 2.0)
         fail(1, "RINEX version " + std::to_string(h.version) + " is not read");
      if (h.fileType != 'N' && h.fileType != 'G')
         fail(1, std::string("not a navigation file (type '") + h.fileType + "')");
      const bool v3 = h.version >= 3.0;
      // Continuation lines put their first value after four blanks in version 3 and after three in
      // version 2.
      const std::size_t dataPos = v3 ? 4 : 3;
      // Version 2 lines carry no system letter, so it follows from the file type: type G means
      // GLONASS and gives 'R', while type N gives 'G' for GPS. Version 3 records bring their own
      // letter.
      const char v2System = (h.fileType == 'G') ? 'R' : 'G';

      // Points into out.records. Appending can move the elements, so it is set again after each
      // push_back and must not be kept across one.
      RinexNavRecord* cur = nullptr;
      while (nextLine(in, line, lineNo))
      {
         if (line.find_first_not_of(' ') == std::string::npos)
            continue;
         if (isRecordStart(line, v3))
         {
            RinexNavRecord rec;
            rec.lineNumber = lineNo;
            if (!v3)
               rec.system = v2System;
            parseEpochLine(line, v3, rec, lineNo);
            // Appended only after the epoch line has parsed, so the list holds no record without
            // an epoch.
            out.records.push_back(std::move(rec));
            cur = &out.records.back();
            continue;
         }
         if (!cur)
            fail(lineNo, "data line without a record");
         // Reads four fields of 19 characters, in version 3 from columns 4, 23, 42 and 61. Blank
         // or missing ones are appended as 0.0, so positions stay fixed: after the three clock
         // values, the second continuation line starts at index 7.
         for (int i = 0; i < 4; ++i)
         {
            bool ok = true;
            double v = rinexNumber(line, dataPos + 19 * i, 19, &ok);
            if (!ok)
               fail(lineNo, "bad value '" + trim(field(line, dataPos + 19 * i, 19)) + "'");
            cur->values.push_back(v);
         }
      }
      // A record ends where the next one starts or the stream ends. Its number of values is not
      // compared with what its system needs, so users of the result must check the size before
      // indexing.
      return out;
   }
}
