// Yuma almanac reading: real files, week resolution, malformed input, over-long lines.

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/YumaAlmanacStore.hpp>

#include <gtest/gtest.h>
#include <BytesRead.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
   std::string dataFile(const std::string& name)
   {
      return std::string(QV_TEST_DATA_DIR) + "/" + name;
   }

   gpstk::CommonTime civil(int y, int m, int d)
   {
      return gpstk::CivilTime(y, m, d, 0, 0, 0.0, gpstk::TimeSystem::GPS).convertToCommonTime();
   }

   const char* const kRecord =
       "******** Week  377 almanac for PRN-%02d ********\n"
       "ID:                         %02d\n"
       "Health:                     000\n"
       "Eccentricity:               0.6597995758E-002\n"
       "Time of Applicability(s):  319488.0000\n"
       "Orbital Inclination(rad):   0.9893061549\n"
       "Rate of Right Ascen(r/s):  -0.7508884204E-008\n"
       "SQRT(A)  (m 1/2):           5153.683594\n"
       "Right Ascen at Week(rad):  -0.5644326501E+000\n"
       "Argument of Perigee(rad):  -1.781409342\n"
       "Mean Anom(rad):             0.4668447322E+000\n"
       "Af0(s):                     0.8964538574E-004\n"
       "Af1(s/s):                   0.3637978807E-011\n"
       "week:                        377\n\n";

   std::string record(int prn)
   {
      char buf[1024];
      std::snprintf(buf, sizeof buf, kRecord, prn, prn);
      return buf;
   }

   class TempFile
   {
   public:
      explicit TempFile(const std::string& text)
         : path(std::string(::testing::TempDir()) + "yuma_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt")
      {
         std::ofstream(path) << text;
      }
      ~TempFile() { std::remove(path.c_str()); }
      const std::string path;
   };
}

struct RealFileCase
{
   const char* file;
   unsigned satellites;
   gpstk::CommonTime reference;
   int fullWeek;
};

TEST(YumaAlmanacStoreTest, RealFilesLoadWithCountsAndFullWeeks)
{
   const RealFileCase cases[] = {
       {"week819.txt", 31, civil(2015, 6, 1), 1843},
       {"week819.txt", 31, civil(1996, 1, 1), 819},
       {"yuma377.txt", 30, civil(2006, 12, 1), 1401},
       {"yuma377.txt", 30, civil(2026, 7, 1), 2425},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.file);
      gpstk::YumaAlmanacStore store(c.reference);
      store.loadFile(dataFile(c.file));
      EXPECT_EQ(store.size(), c.satellites);
      const gpstk::AlmOrbit prn1 = store.findAlmanac(gpstk::SatID(1, gpstk::SatID::systemGPS));
      EXPECT_EQ(prn1.getToaWeek(), c.fullWeek);
      EXPECT_EQ(prn1.getToaSOW(), 319488);
      const gpstk::GPSWeekSecond epoch(store.getInitialTime());
      EXPECT_EQ(epoch.getWeek(), c.fullWeek);
      EXPECT_DOUBLE_EQ(epoch.getSOW(), 319488.0);
   }
}

TEST(YumaAlmanacStoreTest, RecordValuesReachTheGetters)
{
   gpstk::YumaAlmanacStore store(civil(2015, 6, 1));
   store.loadFile(dataFile("week819.txt"));
   const gpstk::AlmOrbit o = store.findAlmanac(gpstk::SatID(2, gpstk::SatID::systemGPS));
   EXPECT_EQ(o.getPRNID(), 2);
   EXPECT_EQ(o.getSVHealth(), 0);
   EXPECT_DOUBLE_EQ(o.getecc(), 0.1465082169E-001);
   EXPECT_DOUBLE_EQ(o.geti_offset(), 0.9403505962 - 0.3 * 3.1415926535898);
   EXPECT_DOUBLE_EQ(o.getOMEGAdot(), -0.8137481816E-008);
   EXPECT_DOUBLE_EQ(o.getAhalf(), 5153.748047);
   EXPECT_DOUBLE_EQ(o.getOMEGA0(), -0.1589058039E+001);
   EXPECT_DOUBLE_EQ(o.getw(), -2.273130329);
   EXPECT_DOUBLE_EQ(o.getM0(), -0.2569705816E+001);
   EXPECT_DOUBLE_EQ(o.getAF0(), 0.5645751953E-003);
   EXPECT_DOUBLE_EQ(o.getAF1(), 0.3637978807E-011);
}

TEST(YumaAlmanacStoreTest, TenBitWeekResolvesToNearestFullWeek)
{
   // The store's reference week (GPS week of the time of interest) against the file's week.
   struct Case
   {
      int refWeek;
      int week10;
      int full;
   } const cases[] = {
       {2448, 400, 2448},  {2448, 377, 2425}, {2448, 1000, 2024},
       {2448, 819, 2867},  {1843, 819, 1843}, {2047, 1, 2049},
       {2049, 1023, 2047}, {100, 900, 900},   {2448, 2090, 2090},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.week10);
      std::string text = record(5);
      text.replace(text.find("week:                        377"), 32,
                   "week:                        " + std::to_string(c.week10));
      TempFile file(text);
      gpstk::YumaAlmanacStore store(gpstk::GPSWeekSecond(c.refWeek, 0.0).convertToCommonTime());
      store.loadFile(file.path);
      EXPECT_EQ(store.findAlmanac(gpstk::SatID(5, gpstk::SatID::systemGPS)).getToaWeek(), c.full);
   }
}

TEST(YumaAlmanacStoreTest, BadInputThrowsAndAddsNothing)
{
   std::string truncated = record(3);
   truncated.resize(truncated.find("Af1"));
   std::string notNumber = record(3);
   notNumber.replace(notNumber.find("0.6597995758E-002"), 17, "abc");
   const std::string cases[] = {record(1) + record(64), record(1) + record(0),
                                record(1) + truncated, notNumber, record(1) + "garbage line\n"};
   for (const auto& text : cases)
   {
      TempFile file(text);
      gpstk::YumaAlmanacStore store(civil(2006, 12, 1));
      EXPECT_THROW(store.loadFile(file.path), gpstk::Exception);
      EXPECT_EQ(store.size(), 0u);
   }
}

TEST(YumaAlmanacStoreTest, ValuesThatNoOrbitHasRefuseTheFile)
{
   // Record 2 follows record 1: its banner is line 16 of the file, its ID line 17.
   const auto with = [](const std::string& label, const std::string& value)
   {
      std::string r = record(2);
      const std::size_t at = r.find(':', r.find(label)) + 1;
      r.replace(at, r.find('\n', at) - at, "  " + value);
      return record(1) + r;
   };
   const std::string outside = " puts the semi-major axis outside 6378137 to 1000000000 m";
   const struct
   {
      const char* what;
      std::string text;
      std::string expected;  // empty: the record loads
   } cases[] = {
       {"sqrt(a) NaN", with("SQRT(A)", "nan"), "line 23: 'sqrt(a)' nan is not finite"},
       {"sqrt(a) inf", with("SQRT(A)", "inf"), "line 23: 'sqrt(a)' inf is not finite"},
       {"sqrt(a) 1e200", with("SQRT(A)", "1e200"), "line 23: 'sqrt(a)' 1e+200" + outside},
       {"semi-major axis inside the Earth", with("SQRT(A)", "2000"),
        "line 23: 'sqrt(a)' 2000" + outside},
       {"semi-major axis beyond 1e9 m", with("SQRT(A)", "40000"),
        "line 23: 'sqrt(a)' 40000" + outside},
       {"GEO semi-major axis", with("SQRT(A)", "6493.4"), ""},
       {"Af0 inf", with("Af0", "inf"), "line 27: 'af0' inf is not finite"},
       {"Af1 -inf", with("Af1", "-inf"), "line 28: 'af1' -inf is not finite"},
       {"eccentricity NaN", with("Eccentricity", "nan"),
        "line 19: 'eccentricity' nan is not finite"},
       {"mean anomaly NaN", with("Mean Anom", "NAN"), "line 26: 'mean anom' nan is not finite"},
       {"ID NaN", with("ID", "nan"), "line 17: 'id' nan is not finite"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      TempFile file(c.text);
      gpstk::YumaAlmanacStore store(civil(2006, 12, 1));
      if (c.expected.empty())
      {
         store.loadFile(file.path);
         EXPECT_EQ(store.size(), 2u);
         continue;
      }
      try
      {
         store.loadFile(file.path);
         ADD_FAILURE() << "no exception";
      }
      catch (const gpstk::Exception& e)
      {
         EXPECT_EQ(e.getText(0), "Yuma almanac '" + file.path + "', " + c.expected);
      }
      EXPECT_EQ(store.size(), 0u);
   }
}

TEST(YumaAlmanacStoreTest, PrnRangeAndLookups)
{
   TempFile file(record(1) + record(63) + record(1));
   gpstk::YumaAlmanacStore store(civil(2006, 12, 1));
   store.loadFile(file.path);
   EXPECT_EQ(store.size(), 2u);
   EXPECT_TRUE(store.isPresent(gpstk::SatID(63, gpstk::SatID::systemGPS)));
   EXPECT_THROW(store.findAlmanac(gpstk::SatID(7, gpstk::SatID::systemGPS)), gpstk::InvalidRequest);

   const gpstk::YumaAlmanacStore copy = store;
   store.clear();
   EXPECT_EQ(copy.size(), 2u);
   EXPECT_EQ(store.size(), 0u);
   EXPECT_EQ(store.getInitialTime(), gpstk::CommonTime::END_OF_TIME);
}

TEST(YumaAlmanacStoreTest, MissingOrEmptyFile)
{
   gpstk::YumaAlmanacStore store;
   EXPECT_THROW(store.loadFile(dataFile("no-such-file.txt")), gpstk::FileMissingException);
   TempFile empty("\n\n");
   store.loadFile(empty.path);
   EXPECT_EQ(store.size(), 0u);
}

TEST(YumaAlmanacStoreTest, AnOverlongLineRefusesTheFileAndIsReadNoFurther)
{
   // Record 2 with its eccentricity line padded with blanks to `length` characters; the
   // line is line 19 of the file.
   const auto padded = [](std::size_t length)
   {
      std::string r = record(2);
      const std::size_t at = r.find("Eccentricity");
      const std::size_t end = r.find('\n', at);
      r.insert(end, std::string(length - (end - at), ' '));
      return record(1) + r;
   };
   const struct
   {
      const char* what;
      std::string text;
      int line;  ///< 0: the file loads
   } cases[] = {
       {"a line of 16384", padded(16384), 19},
       {"a line of megabytes",
        record(1) + std::string(readcount::kHugeLine, '*') + "\n" + record(2), 16},
       {"a last line of megabytes", record(1) + std::string(readcount::kHugeLine, ' '), 16},
       {"a line of 16383", padded(16383), 0},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      TempFile file(c.text);
      gpstk::YumaAlmanacStore store(civil(2006, 12, 1));
      if (c.line == 0)
      {
         store.loadFile(file.path);
         EXPECT_EQ(store.size(), 2u);
         continue;
      }
      const long long before = readcount::bytesReadSoFar();
      try
      {
         store.loadFile(file.path);
         ADD_FAILURE() << "no exception";
      }
      catch (gpstk::Exception& e)
      {
         EXPECT_EQ(e.getText(), "Yuma almanac '" + file.path + "', line " + std::to_string(c.line) +
                                    ": 16384 or more characters");
      }
      EXPECT_LT(readcount::bytesReadSoFar() - before, readcount::kBoundedShare);
      EXPECT_EQ(store.size(), 0u);
   }
}
