// Reading RINEX navigation files: real public files of versions 2, 3.02 to
// 3.05, their headers, malformed files, over-long lines, and loading a file again.

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <gtest/gtest.h>
#include <BytesRead.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace gpstk;

namespace
{
   // The directory macro is a string literal, and wrapping it in std::string is what lets + join
   // the parts.
   std::string dataFile(const std::string& name)
   {
      return std::string(QV_TEST_DATA_DIR) + "/" + name;
   }

   // The order of the counts matters, since the table below fills them by position.
   struct FileCounts
   {
      const char* file;
      unsigned gps, glonass, galileo, beidou;
   };

   // Records per system, each (satellite, time of ephemeris) once: several
   // files repeat a record (Galileo I/NAV and F/NAV of one toe, for one).
   const FileCounts files[] = {
       {"brdc0070.16n", 41, 0, 0, 0},
       {"brdc3050.12n", 423, 0, 0, 0},
       {"brdc3050.12g", 0, 1143, 0, 0},
       {"gps_76193040.14n", 13, 0, 0, 0},
       {"galileo.20n", 1, 0, 36, 0},
       {"mixed.06n", 2, 2, 0, 0},
       {"BRDC00WRD_S_20230730000_01D_MN.rnx", 4, 6, 22, 4},
       {"BRDM00DLR_S_20230730000_01D_MN.rnx", 6, 7, 6, 6},
   };

   /// A file of the test's own, removed at the end.
   class TempFile
   {
   public:
      // The name is used as given, so a bare name lands in the working directory and reappears
      // unchanged in the reader's error texts.
      TempFile(const std::string& name, const std::string& text) : path(name)
      {
         // The stream is a temporary and closes at the end of the statement, so the text is on
         // disk before a test loads the file.
         std::ofstream(path) << text;
      }
      ~TempFile() { std::remove(path.c_str()); }
      const std::string path;
   };

   // Two lines long, so line n of a record appended to it is line n + 2 of the file. The line
   // numbers in the expected error texts build on this.
   std::string headerV3()
   {
      return "     3.04           N: GNSS NAV DATA    M                   RINEX VERSION / TYPE\n"
             "                                                            END OF HEADER\n";
   }

   // One epoch line and seven orbit lines. Values are 19 characters wide, starting at offset 23 on
   // the first line and at offset 4 on the others. A minus sign fills the blank between
   // neighbours, so fields are found by position and an edit has to keep the widths.
   const char* gpsRecordV3 =
       "G02 2023 03 14 02 00 00-6.145141087472e-04 2.842170943040e-12 0.000000000000e+00\n"
       "     1.000000000000e+01-5.971875000000e+01 4.300893435189e-09 2.452188655409e+00\n"
       "    -3.078952431679e-06 1.988122204784e-02 5.207955837250e-06 5.153688257217e+03\n"
       "     1.800000000000e+05 2.887099981308e-07-2.734466303052e+00-9.685754776001e-08\n"
       "     9.674377863070e-01 2.790312500000e+02-1.318178428885e+00-7.786395763209e-09\n"
       "    -2.071514858337e-10 0.000000000000e+00 2.253000000000e+03 0.000000000000e+00\n"
       "     2.000000000000e+00 0.000000000000e+00-1.769512891769e-08 1.000000000000e+01\n"
       "     9.999000000000e+08 6.000000000000e+00\n";
}

class RinexFileCounts : public ::testing::TestWithParam<FileCounts>
{
};

TEST_P(RinexFileCounts, EveryRecordOfTheKeptSystemsIsLoaded)
{
   const FileCounts& f = GetParam();
   Rinex3EphemerisStore store;
   const int added = store.loadFile(dataFile(f.file));
   EXPECT_EQ(store.size(SatID::systemGPS), f.gps);
   EXPECT_EQ(store.size(SatID::systemGlonass), f.glonass);
   EXPECT_EQ(store.size(SatID::systemGalileo), f.galileo);
   EXPECT_EQ(store.size(SatID::systemBeiDou), f.beidou);
   // The return value of loadFile() is the number of records added, which for an empty store
   // equals the sum over the four systems.
   EXPECT_EQ(added, static_cast<int>(f.gps + f.glonass + f.galileo + f.beidou));
   ASSERT_EQ(store.getFileNames().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(PublicFiles, RinexFileCounts, ::testing::ValuesIn(files),
                         [](const auto& info)
                         {
                            std::string n = info.param.file;
                            // Test names may hold only letters, digits and underscores, so
                            // brdc0070.16n becomes brdc0070_16n. The cast is needed because
                            // isalnum() is undefined for negative char values.
                            for (char& c : n)
                               if (!isalnum(static_cast<unsigned char>(c)))
                                  c = '_';
                            return n;
                         });

TEST(RinexHeader, Version3CorrectionsAndLeapSeconds)
{
   Rinex3EphemerisStore store;
   store.loadFile(dataFile("BRDM00DLR_S_20230730000_01D_MN.rnx"));
   const auto& iono = store.getIonoCorrMap();
   // Checked with ASSERT because at() would throw for a missing key and hide the reason.
   ASSERT_EQ(iono.count("GPSA"), 1u);
   EXPECT_EQ(iono.at("GPSA").type, IonoCorr::GPSA);
   EXPECT_DOUBLE_EQ(iono.at("GPSA").param[0], 2.6077e-08);
   EXPECT_DOUBLE_EQ(iono.at("GPSB").param[2], -2.6214e+05);
   EXPECT_EQ(iono.at("GAL").type, IonoCorr::GAL);
   EXPECT_DOUBLE_EQ(iono.at("GAL").param[1], 1.2891e-01);

   const auto& tc = store.getTimeCorrMap();
   ASSERT_EQ(tc.count("GPUT"), 1u);
   EXPECT_DOUBLE_EQ(tc.at("GPUT").A0, 2.7939677238e-09);
   EXPECT_DOUBLE_EQ(tc.at("GPUT").A1, 1.687538997e-14);
   EXPECT_EQ(tc.at("GPUT").refSOW, 503808);
   EXPECT_EQ(tc.at("GPUT").refWeek, 2253);
   // GAL - GPS as written (GAGP) is held as its reverse GPS - GAL.
   ASSERT_EQ(tc.count("GPGA"), 1u);
   // Reversing a difference changes the sign of both coefficients, so the negative A0 here stands
   // for a positive one in the file.
   EXPECT_DOUBLE_EQ(tc.at("GPGA").A0, -8.3527993411e-09);
   EXPECT_DOUBLE_EQ(tc.at("GPGA").A1, 6.217248938e-15);
   EXPECT_EQ(tc.count("IRUT"), 0u);  // systems not kept are left out

   // Day 7 of week 1929, counted from Sunday as 1, is 31 December 2016, at whose end the offset
   // became 18 s.
   const auto& leap = store.getLeapSecondRecord();
   EXPECT_EQ(leap.leapSeconds, 18);
   EXPECT_EQ(leap.leapDelta, 18);
   EXPECT_EQ(leap.weekNumber, 1929);
   EXPECT_EQ(leap.dayNumber, 7);
   EXPECT_EQ(store.getHeaderSystemText(), "M");
}

TEST(RinexHeader, Version2GpsAndGlonassHeaders)
{
   Rinex3EphemerisStore store;
   store.loadFile(dataFile("brdc0070.16n"));
   // The version 2 header lines end up under the same keys as those of version 3, so callers need
   // not know which version was read.
   EXPECT_DOUBLE_EQ(store.getIonoCorrMap().at("GPSA").param[3], 0.1192e-06);
   EXPECT_DOUBLE_EQ(store.getIonoCorrMap().at("GPSB").param[0], 0.1167e+06);
   const TimeSystemCorrection& gput = store.getTimeCorrMap().at("GPUT");
   EXPECT_DOUBLE_EQ(gput.A0, -0.279396772385e-08);
   EXPECT_DOUBLE_EQ(gput.A1, -0.106581410364e-13);
   EXPECT_EQ(gput.refSOW, 589824);
   EXPECT_EQ(gput.refWeek, 1878);
   EXPECT_EQ(store.getLeapSecondRecord().leapSeconds, 17);
   EXPECT_EQ(store.getHeaderSystemText(), "");

   store.loadFile(dataFile("brdc3050.12g"));
   // The GLONASS correction carries a calendar date as its reference, where the GPS one above has
   // a week and a second of the week.
   const TimeSystemCorrection& glut = store.getTimeCorrMap().at("GLUT");
   EXPECT_DOUBLE_EQ(glut.A0, 1.597218215466e-07);
   EXPECT_EQ(glut.refYr, 2012);
   EXPECT_EQ(glut.refMon, 10);
   EXPECT_EQ(glut.refDay, 30);
   // The header loaded last wins: the value falls from 17 to 16 although the second file is the
   // older one.
   EXPECT_EQ(store.getLeapSecondRecord().leapSeconds, 16);
   // Both files stay in the store.
   EXPECT_EQ(store.size(SatID::systemGPS), 41u);
   EXPECT_EQ(store.size(SatID::systemGlonass), 1143u);
}

TEST(RinexRecords, FieldsOfVersion2AndVersion3Records)
{
   Rinex3EphemerisStore store;
   store.loadFile(dataFile("brdc0070.16n"));
   store.loadFile(dataFile("mixed.06n"));
   // brdc0070.16n, PRN 3 at 2016-01-07 00:00: transmit 338418 s, toe 345600 s.
   const CommonTime t = CivilTime(2016, 1, 7, 0, 30, 0.0, TimeSystem::GPS).convertToCommonTime();
   // Half an hour past toe. Toe is second 345600, four whole days into the week, hence Thursday
   // 00:00.
   const GPSEphemeris& g3 =
       store.getGPSEphemerisStore().findEphemeris(SatID(3, SatID::systemGPS), t);
   EXPECT_DOUBLE_EQ(g3.af0, -0.811228528619e-05);
   EXPECT_DOUBLE_EQ(g3.Ahalf, 0.515378328133e+04);
   EXPECT_EQ(g3.IODC, 177);
   // Toe minus 7182 s, which is 22:00:18 on the day before.
   EXPECT_EQ(g3.HOWtime, 338418);
   EXPECT_DOUBLE_EQ(g3.Tgd, 0.186264514923e-08);
   EXPECT_DOUBLE_EQ(g3.accuracy, 2.8);
   // The file gives the accuracy in metres; the index is derived from it, and 2.8 m falls into
   // class 1, from 2.4 to 3.4 m.
   EXPECT_EQ(g3.accuracyFlag, 1);
   // First sent at 22:00:18; toc 00:00 lies on a two-hour boundary, so the data serve from 22:00.
   EXPECT_EQ(g3.beginValid,
             CivilTime(2016, 1, 6, 22, 0, 0.0, TimeSystem::GPS).convertToCommonTime());

   // A three-digit exponent written without its letter (brdc3050.12n, PRN 9 spare fields).
   Rinex3EphemerisStore other;
   // The full count shows that the unusual number was read: a value that cannot be parsed refuses
   // the whole file, as the error tests below show.
   EXPECT_EQ(other.loadFile(dataFile("brdc3050.12n")), 423);

   // mixed.06n: R02's epoch line is one character short; it is read all the same.
   const SatID r02(2, SatID::systemGlonass);
   const CommonTime e = CivilTime(2006, 10, 1, 0, 15, 0.0, TimeSystem::GLO).convertToCommonTime();
   const GloEphemeris& r = store.getGLOEphemerisStore().findEphemeris(r02, e);
   EXPECT_EQ(r.getEpochTime(), e);
   EXPECT_DOUBLE_EQ(r.getTauN(), -0.506537035108e-04);
   EXPECT_EQ(r.getfreqNum(), 1);
   // Still in km, as the record holds it.
   EXPECT_DOUBLE_EQ(r.getPos()[2], 0.355333544922e+04);
   // G01 in mixed.06n was first sent 60 s before the start of its week: its validity
   // starts at the cut-over before that, in the previous week.
   const GPSEphemeris& g1 = store.getGPSEphemerisStore().findEphemeris(
       SatID(1, SatID::systemGPS),
       CivilTime(2006, 10, 1, 0, 0, 0.0, TimeSystem::GPS).convertToCommonTime());
   // 1 October 2006 is a Sunday, so the week starts at its 00:00. Sixty seconds earlier is 23:59
   // on Saturday, and the two-hour boundary before that is 22:00. Rounding has to carry across the
   // week change.
   EXPECT_EQ(g1.beginValid,
             CivilTime(2006, 9, 30, 22, 0, 0.0, TimeSystem::GPS).convertToCommonTime());
}

TEST(RinexReload, SameFileAgainIsRefusedAndCanBeReloadedAlone)
{
   Rinex3EphemerisStore store;
   const std::string mixed = dataFile("BRDM00DLR_S_20230730000_01D_MN.rnx");
   const std::string gps = dataFile("gps_76193040.14n");
   store.loadFile(mixed);
   store.loadFile(gps);
   // 6 records from the mixed file and 13 from the GPS file, which share none.
   ASSERT_EQ(store.size(SatID::systemGPS), 19u);
   // Caught by hand rather than with EXPECT_THROW, because the text has to be checked as well.
   try
   {
      store.loadFile(mixed);
      FAIL() << "no exception";
   }
   catch (Exception& e)
   {
      EXPECT_NE(e.what().find("Duplicate file name"), std::string::npos) << e.what();
   }
   // The refused second load must not have added or dropped a record in any system.
   EXPECT_EQ(store.size(), 19u + 7u + 6u + 6u);

   // Reloading one file replaces only what that file brought.
   EXPECT_TRUE(store.removeFile(mixed));
   EXPECT_EQ(store.size(SatID::systemGPS), 13u);
   EXPECT_EQ(store.size(SatID::systemGalileo), 0u);
   // The name was freed by removeFile(), so the load is accepted and counts 6 + 7 + 6 + 6 = 25
   // records again.
   EXPECT_EQ(store.loadFile(mixed), 25);
   EXPECT_EQ(store.size(SatID::systemGPS), 19u);
   EXPECT_EQ(store.size(SatID::systemGlonass), 7u);
   EXPECT_EQ(store.size(SatID::systemGalileo), 6u);
   EXPECT_EQ(store.size(SatID::systemBeiDou), 6u);
   // An unknown name is reported by the return value and not by an exception.
   EXPECT_FALSE(store.removeFile("never-loaded.rnx"));

   // clear() empties everything, names included.
   store.clear();
   EXPECT_EQ(store.size(), 0u);
   EXPECT_TRUE(store.getFileNames().empty());
   EXPECT_TRUE(store.getTimeCorrMap().empty());
   // Would be refused as a duplicate if clear() had kept the name.
   EXPECT_NO_THROW(store.loadFile(mixed));
}

TEST(RinexErrors, BadFilesAreRefusedAndLeaveTheStoreAsItWas)
{
   struct BadFile
   {
      // Names the case in failure messages; the reader never sees it.
      const char* what;
      std::string text;
      // A part of the error text that has to occur somewhere in it, not the whole text.
      const char* expected;
   };
   const std::string rec = gpsRecordV3;
   const BadFile cases[] = {
       {"truncated record", headerV3() + rec.substr(0, rec.find("     9.674")), "incomplete"},
       {"bad number",
        headerV3() +
            [&]
            {
               std::string r = rec;
               r.replace(r.find("5.153688257217e+03"), 18, "5.15368825x217e+03");
               return r;
            }(),
        "line 5"},
       {"version 4",
        "     4.00           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n"
        "                                                            END OF HEADER\n",
        "not read"},
       {"no end of header",
        "     3.04           N: GNSS NAV DATA    M                   RINEX VERSION / TYPE\n",
        "END OF HEADER"},
       {"observation file",
        "     3.04           O                   M                   RINEX VERSION / TYPE\n"
        "                                                            END OF HEADER\n",
        "not a navigation file"},
       {"not RINEX", "hello\n", "not a RINEX file"},
       {"letters in a number",
        headerV3() +
            [&]
            {
               std::string r = rec;
               // Here the stray letter is the last character. A parser that stops at the first bad
               // character would accept 2.887099981308e-0, so the whole field has to be checked.
               r.replace(r.find("2.887099981308e-07"), 18, "2.887099981308e-0x");
               return r;
            }(),
        "line 6"},
       {"bad epoch", headerV3() + "G02 2023 13 14 02 00 00-6.145141087472e-04\n", "epoch"},
   };
   Rinex3EphemerisStore store;
   // A known starting state of 13 records and one name, against which each refusal is measured.
   store.loadFile(dataFile("gps_76193040.14n"));
   // The file is refused with the expected text; the store keeps its one file.
   const auto expectRefused = [&store](const BadFile& c, const char* fileName)
   {
      // Lives for one call, so each case writes its own text under the name and leaves no file
      // behind.
      TempFile f(fileName, c.text);
      try
      {
         store.loadFile(f.path);
         // ADD_FAILURE records the error and goes on, so the state of the store is still checked
         // below.
         ADD_FAILURE() << c.what << ": no exception";
      }
      catch (Exception& e)
      {
         EXPECT_NE(e.what().find(c.expected), std::string::npos) << c.what << ": " << e.what();
      }
      // A file may fail after some of its lines were read; a count above 13 would mean that part
      // of it was kept.
      EXPECT_EQ(store.size(), 13u) << c.what;
      EXPECT_EQ(store.getFileNames().size(), 1u) << c.what;
   };
   // All cases share one name. A refused file must therefore not be remembered, or the second case
   // would meet the duplicate-name error instead of its own.
   for (const BadFile& c : cases)
      expectRefused(c, "bad.rnx");
   // Values beyond the 16-bit fields they go into, and header dates no time can hold.
   // `line` counts the record's lines from 1; the file's header takes two more.
   const auto withValue = [&rec](const char* value, int line, int column)
   {
      std::istringstream in(rec);
      std::string out, l;
      for (int n = 1; std::getline(in, l); ++n)
      {
         if (n == line)
            l.replace(4 + 19 * column, 19, value);
         // getline() removes the line end, so it is put back.
         out += l + "\n";
      }
      return headerV3() + out;
   };
   const auto glonassV2 = [](const std::string& corrLine)
   {
      return "     2.10           G: GLONASS NAV DATA                     RINEX VERSION / TYPE\n" +
             corrLine +
             "                                                            END OF HEADER\n"
             " 3 12 10 31  0 15  0.0-1.236097887158D-04 0.000000000000D+00 1.077000000000D+04\n"
             "   -2.380982128906D+04 2.289457321167D-01-3.725290298462D-09 0.000000000000D+00\n"
             "   -8.908935546875D+03 2.536134719849D-01 9.313225746155D-10 5.000000000000D+00\n"
             "    2.209434082031D+03 3.556049346924D+00-1.862645149231D-09 0.000000000000D+00\n";
   };
   // A version 2 GPS record (brdc0070.16n, PRN 3) under its own first line; the record
   // begins on line 3.
   const auto gpsV2 = [](const std::string& epochLine)
   {
      // epochLine has to end with a line break, as the orbit lines follow directly.
      return "     2              NAVIGATION DATA                         RINEX VERSION / TYPE\n"
             "                                                            END OF HEADER\n" +
             epochLine +
             "    0.177000000000D+03-0.132187500000D+02 0.487591738725D-08-0.224677018403D+00\n"
             "   -0.689178705215D-06 0.326581299305D-03 0.568479299545D-05 0.515378328133D+04\n"
             "    0.345600000000D+06 0.745058059692D-08 0.138699446106D+01 0.242143869400D-07\n"
             "    0.958754492682D+00 0.265812500000D+03 0.287616437412D+01-0.814926802115D-08\n"
             "   -0.117147736816D-09 0.100000000000D+01 0.187800000000D+04 0.000000000000D+00\n"
             "    0.280000000000D+01 0.000000000000D+00 0.186264514923D-08 0.177000000000D+03\n"
             "    0.338418000000D+06 0.400000000000D+01 0.000000000000D+00 0.000000000000D+00\n";
   };
   // The three clock values and the line break that complete an epoch line; the cases put a date
   // in front of it.
   const std::string clock = "-0.811228528619D-05-0.511590769747D-11 0.000000000000D+00\n";
   // The version 3 record with another epoch line.
   const auto gpsV3 = [&rec](const std::string& epoch)
   { return headerV3() + "G02 " + epoch + rec.substr(rec.find("-6.145141087472e-04")); };
   // Numbers are checked before they are narrowed: 4294967297 is 2^32 + 1 and would become month 1
   // in a 32-bit int, 4294967296 would become minute 0 and 4294967299 satellite 3. A year too long
   // for 64 bits is reported as the largest 64-bit value. February 30 and year 4999 pass the
   // checks of the single numbers and are refused when the time is built, hence the different
   // text. Health 164300 and IODE -40000 lie outside -32768 to 32767.
   const BadFile outOfRange[] = {
       {"version 2 year of 64 bits", gpsV2(" 3 9223372036854775807  1  7  0  0  0.0" + clock),
        "line 3: epoch out of range (year 9223372036854775807)"},
       {"version 2 year beyond a long", gpsV2(" 3 99999999999999999999  1  7  0  0  0.0" + clock),
        "line 3: epoch out of range (year 9223372036854775807)"},
       {"version 2 year of three digits", gpsV2(" 3 100  1  7  0  0  0.0" + clock),
        "line 3: epoch out of range (year 100)"},
       {"version 2 negative year", gpsV2(" 3 -1  1  7  0  0  0.0" + clock),
        "line 3: epoch out of range (year -1)"},
       {"month that wraps to 1 as int", gpsV2(" 3 16 4294967297  7  0  0  0.0" + clock),
        "line 3: epoch out of range (month 4294967297)"},
       {"day of 64 bits", gpsV2(" 3 16  1 -9223372036854775807  0  0  0.0" + clock),
        "line 3: epoch out of range (day -9223372036854775807)"},
       {"hour 24", gpsV2(" 3 16  1  7 24  0  0.0" + clock), "line 3: epoch out of range (hour 24)"},
       {"minute that wraps to 0 as int", gpsV2(" 3 16  1  7  0 4294967296  0.0" + clock),
        "line 3: epoch out of range (minute 4294967296)"},
       {"second not a number", gpsV2(" 3 16  1  7  0  0 nan " + clock),
        "line 3: epoch out of range (second nan)"},
       {"negative second", gpsV2(" 3 16  1  7  0  0 -1.0" + clock),
        "line 3: epoch out of range (second -1.000000)"},
       {"satellite number that wraps to 3 as int", gpsV2(" 4294967299 16  1  7  0  0  0.0" + clock),
        "line 3: satellite number 4294967299 does not fit its field"},
       {"version 3 year of five digits", gpsV3("10000 03 14 02 00 00"),
        "line 3: epoch out of range (year 10000)"},
       {"version 3 day 0", gpsV3("2023 03 00 02 00 00"), "line 3: epoch out of range (day 0)"},
       {"version 3 minute 60", gpsV3("2023 03 14 02 60 00"),
        "line 3: epoch out of range (minute 60)"},
       {"version 3 February 30", gpsV3("2023 02 30 02 00 00"),
        "line 3: record of G02: Invalid civil time"},
       {"version 3 year no time holds", gpsV3("4999 03 14 02 00 00"),
        "line 3: record of G02: Invalid civil time"},
       {"health", withValue(" 1.643000000000e+05", 7, 1), "line 9: record of G02: health 164300"},
       {"IODE", withValue("-4.000000000000e+04", 2, 0), "line 4: record of G02: IODE -40000"},
       {"IODC", withValue("                nan", 7, 3), "line 9: record of G02: IODC nan"},
       {"fit interval", withValue(" 1.000000000000e+10", 8, 1),
        "line 10: record of G02: fit interval"},
       {"week", withValue(" 1.000000000000e+19", 6, 2), "line 8: record of G02: week"},
       {"GLONASS frequency",
        [&]
        {
           std::string t = glonassV2("");
           t.replace(t.find("5.000000000000D+00"), 18, "9.000000000000D+99");
           return t;
        }(),
        "line 5: record of R03: frequency number"},
       {"CORR TO SYSTEM TIME year",
        glonassV2(
            "  7047    10    30    1.597218215466D-07                    CORR TO SYSTEM TIME\n"),
        "line 2: CORR TO SYSTEM TIME date 7047-10-30"},
       {"CORR TO SYSTEM TIME month",
        glonassV2(
            "  2012    13    30    1.597218215466D-07                    CORR TO SYSTEM TIME\n"),
        "line 2: CORR TO SYSTEM TIME date 2012-13-30"},
   };
   // A header line labelled as RINEX writes it, before the version 3 record.
   const auto headerLine = [&rec](const std::string& values, const std::string& label)
   {
      // Header labels begin after 60 characters, so the values are padded to that width. They must
      // not be longer, since the subtraction is unsigned and would wrap.
      return "     3.04           N: GNSS NAV DATA    M                   RINEX VERSION / TYPE\n" +
             values + std::string(60 - values.size(), ' ') + label +
             "\n                                                            END OF HEADER\n" + rec;
   };
   // Number parsing in C and C++ accepts nan and inf as valid input, so these lines parse well and
   // need a test for finite values of their own.
   const BadFile notFinite[] = {
       {"CORR TO SYSTEM TIME correction NaN",
        glonassV2(
            "  2012    10    30                   nan                    CORR TO SYSTEM TIME\n"),
        "line 2: correction nan is not finite"},
       {"TIME SYSTEM CORR A0 inf",
        headerLine("GPUT               inf 0.000000000D+00 319488 2253", "TIME SYSTEM CORR"),
        "line 2: A0 inf is not finite"},
       {"TIME SYSTEM CORR A1 NaN",
        headerLine("GPUT  0.9313225746D-09             nan 319488 2253", "TIME SYSTEM CORR"),
        "line 2: A1 nan is not finite"},
       {"IONOSPHERIC CORR -inf", headerLine("GPSA   0.1397D-07        -inf", "IONOSPHERIC CORR"),
        "line 2: ionospheric value -inf is not finite"},
   };
   // Taken before the bad headers are tried, because a header is read ahead of the records and
   // could leave a correction behind when its file is refused later.
   const auto corrections = store.getTimeCorrMap().size();
   for (const BadFile& c : notFinite)
      expectRefused(c, "header.rnx");
   for (const BadFile& c : outOfRange)
   {
      expectRefused(c, "range.rnx");
      EXPECT_EQ(store.getTimeCorrMap().size(), corrections) << c.what;
   }
   // The store still derives and converts after a refused date.
   store.expandTimeCorrMap();
   EXPECT_NO_THROW(store.convertTimeSystem(
       CivilTime(2014, 10, 31, 12, 0, 0.0, TimeSystem::GPS).convertToCommonTime(),
       TimeSystem::GAL));

   // Once mended, the same name loads.
   TempFile good("bad.rnx", headerV3() + rec);
   EXPECT_EQ(store.loadFile(good.path), 1);
   // A file that cannot be found has an exception type of its own, apart from the errors about
   // content.
   EXPECT_THROW(store.loadFile("does-not-exist.rnx"), FileMissingException);
}

// A record whose orbit or clock holds a value that is not finite, or a square root of the
// semi-major axis that no orbit about the Earth has, refuses its file with a text naming
// the field and the line of the value.
TEST(RinexErrors, OrbitAndClockValuesThatNoOrbitHasAreRefused)
{
   // The version 3 GPS record as satellite `sat`, with the value in `column` of its line
   // `line` (from 1; the clock values of line 1 are columns 1 to 3) replaced. The record
   // begins on line 3 of the file.
   const auto v3 =
       [](const std::string& value, int line, int column, const std::string& sat = "G02")
   {
      std::istringstream in(std::string(gpsRecordV3).replace(0, 3, sat));
      std::string out, l;
      for (int n = 1; std::getline(in, l); ++n)
      {
         // The first line holds the epoch in front, so clock column 1 starts at offset 23 and
         // column 2 at 42; on other lines column 3 starts at 4 + 57 = 61. The value is set to the
         // right of its 19 characters and must not be longer than that.
         if (n == line)
            l.replace(n == 1 ? 23 + 19 * (column - 1) : 4 + 19 * column, 19,
                      std::string(19 - value.size(), ' ') + value);
         out += l + "\n";
      }
      return headerV3() + out;
   };
   // A version 2 GLONASS record (brdc3050.12g, slot 3), with `from` replaced by `to`.
   const auto glonassV2 = [](const std::string& from, const std::string& to)
   {
      std::string t =
          "     2.10           G: GLONASS NAV DATA                     RINEX VERSION / TYPE\n"
          "                                                            END OF HEADER\n"
          " 3 12 10 31  0 15  0.0-1.236097887158D-04 0.000000000000D+00 1.077000000000D+04\n"
          "   -2.380982128906D+04 2.289457321167D-01-3.725290298462D-09 0.000000000000D+00\n"
          "   -8.908935546875D+03 2.536134719849D-01 9.313225746155D-10 5.000000000000D+00\n"
          "    2.209434082031D+03 3.556049346924D+00-1.862645149231D-09 0.000000000000D+00\n";
      // Both strings have to be equally long, or the fields behind them would shift; the callers
      // pad nan and inf with blanks for this. The first occurrence is the one replaced.
      return t.replace(t.find(from), from.size(), to);
   };
   // The limits in terms of the root: 2525 squared is 6375625 m and too small, 2526 squared is
   // 6380676 m and passes, and 31700 squared is 1004890000 m and too large. 1e200 is finite
   // itself, but its square overflows to infinity, so the square has to be tested too. 6493 gives
   // about 42159 km, a geostationary orbit.
   const std::string outside = " puts the semi-major axis outside 6378137 to 1000000000 m";
   const struct
   {
      const char* what;
      std::string text;
      std::string expected;  // empty: the record loads
   } cases[] = {
       {"sqrtA NaN", v3("nan", 3, 3), "line 5: record of G02: sqrtA nan is not finite"},
       {"sqrtA inf", v3("inf", 3, 3), "line 5: record of G02: sqrtA inf is not finite"},
       {"sqrtA whose square is inf", v3("1.0e+200", 3, 3),
        "line 5: record of G02: sqrtA 1e+200" + outside},
       {"semi-major axis inside the Earth", v3("2.525e+03", 3, 3),
        "line 5: record of G02: sqrtA 2525" + outside},
       {"semi-major axis beyond 1e9 m", v3("3.17e+04", 3, 3),
        "line 5: record of G02: sqrtA 31700" + outside},
       {"semi-major axis just above the Earth's radius", v3("2.526e+03", 3, 3), ""},
       {"GEO semi-major axis", v3("6.493e+03", 3, 3), ""},
       {"af0 inf", v3("inf", 1, 1), "line 3: record of G02: af0 inf is not finite"},
       {"af1 NaN", v3("nan", 1, 2), "line 3: record of G02: af1 nan is not finite"},
       {"af2 -inf", v3("-inf", 1, 3), "line 3: record of G02: af2 -inf is not finite"},
       {"Crs NaN", v3("nan", 2, 1), "line 4: record of G02: Crs nan is not finite"},
       {"M0 NaN", v3("nan", 2, 3), "line 4: record of G02: M0 nan is not finite"},
       {"eccentricity inf", v3("inf", 3, 1), "line 5: record of G02: ecc inf is not finite"},
       {"Toe NaN", v3("nan", 4, 0), "line 6: record of G02: Toe nan is not finite"},
       {"OMEGA0 inf", v3("inf", 4, 2), "line 6: record of G02: OMEGA0 inf is not finite"},
       {"OMEGAdot NaN", v3("nan", 5, 3), "line 7: record of G02: OMEGAdot nan is not finite"},
       {"idot inf", v3("inf", 6, 0), "line 8: record of G02: idot inf is not finite"},
       {"Tgd NaN", v3("nan", 7, 2), "line 9: record of G02: Tgd nan is not finite"},
       {"Galileo Tgd2 inf", v3("inf", 7, 3, "E11"),
        "line 9: record of E11: Tgd2 inf is not finite"},
       {"BeiDou Tgd -inf", v3("-inf", 7, 2, "C02"),
        "line 9: record of C02: Tgd -inf is not finite"},
       {"Galileo sqrtA NaN", v3("nan", 3, 3, "E11"),
        "line 5: record of E11: sqrtA nan is not finite"},
       {"BeiDou af0 inf", v3("inf", 1, 1, "C02"), "line 3: record of C02: af0 inf is not finite"},
       {"BeiDou sqrtA 1e200", v3("1.0e+200", 3, 3, "C02"),
        "line 5: record of C02: sqrtA 1e+200" + outside},
       {"GLONASS TauN NaN", glonassV2("-1.236097887158D-04", "                nan"),
        "line 3: record of R03: TauN nan is not finite"},
       {"GLONASS x inf", glonassV2("-2.380982128906D+04", "                inf"),
        "line 4: record of R03: x inf is not finite"},
       {"GLONASS vz NaN", glonassV2("3.556049346924D+00", "               nan"),
        "line 6: record of R03: vz nan is not finite"},
   };
   Rinex3EphemerisStore store;
   store.loadFile(dataFile("gps_76193040.14n"));
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      TempFile f("orbit.rnx", c.text);
      // The cases without an error text guard the limits from the other side: values just inside
      // have to load.
      if (c.expected.empty())
      {
         EXPECT_EQ(store.loadFile(f.path), 1);
         // Takes the record out again, so that the store is back to 13 records and the name is
         // free for the next case.
         EXPECT_TRUE(store.removeFile(f.path));
         continue;
      }
      try
      {
         store.loadFile(f.path);
         ADD_FAILURE() << "no exception";
      }
      catch (Exception& e)
      {
         EXPECT_EQ(e.getText(0), "RINEX navigation " + c.expected + " in " + f.path);
      }
      // Neither a refused file nor one loaded and removed may leave a trace.
      EXPECT_EQ(store.size(), 13u);
      EXPECT_EQ(store.getFileNames().size(), 1u);
   }
}

TEST(RinexErrors, AnOverlongLineRefusesTheFileAndIsReadNoFurther)
{
   struct LongLine
   {
      const char* what;
      std::string text;
      const char* expected;  ///< empty: the file loads
   };
   const std::string rec = gpsRecordV3;
   // The record's fourth line padded with blanks to `length` characters, then `ending`.
   const auto padded = [&rec](std::size_t length, const char* ending = "")
   {
      std::string r = rec;
      std::size_t at = 0;
      for (int n = 0; n < 3; ++n)
         at = r.find('\n', at) + 1;
      const std::size_t end = r.find('\n', at);
      // The ending follows the blanks, so a carriage return comes on top of length.
      r.insert(end, std::string(length - (end - at), ' ') + ending);
      return headerV3() + r;
   };
   // Contains no line break, so a reader that collects a whole line first would take in all of it.
   const std::string huge(readcount::kHugeLine, '7');
   const LongLine cases[] = {
       {"a record line of 16384", padded(16384), "line 6: 16384 or more characters in bad.rnx"},
       {"16383 and a carriage return", padded(16383, "\r"),
        "line 6: 16384 or more characters in bad.rnx"},
       {"a header line of megabytes", huge + "\n" + headerV3(),
        "line 1: 16384 or more characters in bad.rnx"},
       {"a last line of megabytes without a line end", headerV3() + rec + huge,
        "line 11: 16384 or more characters in bad.rnx"},
       {"a record line of 16383", padded(16383), ""},
       {"16382 and a carriage return", padded(16382, "\r"), ""},
   };
   for (const LongLine& c : cases)
   {
      SCOPED_TRACE(c.what);
      // A new store for each case, so the name can be used again after a case that loads, and a
      // refusal has to leave it empty.
      Rinex3EphemerisStore store;
      TempFile f("bad.rnx", c.text);
      // Read after the file is written and just before the load, so the difference further down
      // covers the load alone.
      const long long before = readcount::bytesReadSoFar();
      if (*c.expected == '\0')
      {
         EXPECT_EQ(store.loadFile(f.path), 1);
         continue;
      }
      try
      {
         store.loadFile(f.path);
         ADD_FAILURE() << "no exception";
      }
      catch (Exception& e)
      {
         EXPECT_NE(e.what().find(c.expected), std::string::npos) << e.what();
      }
      // The error text alone would not show where reading stopped. This bound fails if the rest of
      // a line of megabytes is still read after the limit was reached.
      EXPECT_LT(readcount::bytesReadSoFar() - before, readcount::kBoundedShare);
      // In the last-line case a complete record came before the long line; it must not stay in the
      // store either.
      EXPECT_EQ(store.size(), 0u);
      EXPECT_TRUE(store.getFileNames().empty());
   }
}
