#pragma once

// Line level reading of RINEX navigation files (versions 2.x and 3.x):
// header fields and the data records as plain numbers. Building
// ephemerides out of them is left to the caller.

#include <istream>
#include <string>
#include <vector>

namespace gpstk::detail
{
   struct RinexIonoLine
   {
      std::string type;  ///< "GPSA", "GPSB", "GAL", "BDSA", ...
      double param[4] = {0, 0, 0, 0};
      int count = 0;  ///< number of parameters given
   };

   struct RinexTimeCorrLine
   {
      std::string type;  ///< "GPUT", "GLUT", "GAGP", ... ("GLUT" for CORR TO SYSTEM TIME)
      double A0 = 0, A1 = 0;
      long refSOW = 0;  ///< reference second of week
      long refWeek = 0;
      int refYear = 0, refMonth = 0, refDay = 0;  ///< for GLUT from a version 2 file
      std::string source;
   };

   struct RinexNavHeaderInfo
   {
      double version = 0;
      char fileType = ' ';     ///< 'N' or 'G' (version 2 GLONASS)
      char system = ' ';       ///< 'G', 'R', 'E', 'C', 'M', ...
      std::string systemText;  ///< the satellite-system field as written
      std::vector<RinexIonoLine> iono;
      std::vector<RinexTimeCorrLine> timeCorr;
      bool hasLeap = false;
      int leapSeconds = 0, leapFuture = 0, leapWeek = 0, leapDay = 0;
   };

   struct RinexNavRecord
   {
      char system = 'G';
      int prn = 0;
      int year = 0, month = 0, day = 0, hour = 0, minute = 0;
      double second = 0;
      /// The three clock values of the first line, then four per
      /// continuation line in file order; blank fields are 0.
      std::vector<double> values;
      long lineNumber = 0;  ///< line of the record's first line
   };

   struct RinexNavContent
   {
      RinexNavHeaderInfo header;
      std::vector<RinexNavRecord> records;
   };

   /// Reads a whole navigation file. Throws std::runtime_error with a text
   /// naming the line for a malformed header or record (an epoch field or a
   /// satellite number out of range and a header number that is not finite
   /// included), for a line of 16384 or more
   /// characters (read no further) and for versions this reader does not
   /// handle.
   RinexNavContent parseRinexNav(std::istream& in);

   /// A Fortran-style number ("0.1D+02", "-1.2e-05", blanks) from a fixed
   /// field; empty fields give 0. ok is false for text that is no number.
   double rinexNumber(const std::string& line, std::size_t pos, std::size_t width,
                      bool* ok = nullptr);
}
