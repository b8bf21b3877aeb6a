// Text of times through format codes.

#include <gpstk/CivilTime.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/MJD.hpp>
#include <gpstk/TimeString.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace gpstk;

// Pins the text that printTime() and the printf() members of the time classes make from a format.
// The cases run from ordinary dates to times before the GPS epoch, very wide fields and formats
// passed as views. Together they fix the rules that unknown or cut-off codes stay in the text as
// written, that widths pad as in printf, and that the length of the format, not a null character,
// ends it.
TEST(PrintTime, FormatsOfTheFixLog)
{
   CommonTime t = CivilTime(2000, 1, 1, 0, 0, 13.0, TimeSystem::GPS);
   EXPECT_EQ(printTime(t, "%02Y-%02m-%02d %02H:%02M:%02S GPS wk %F, TOW %g"),
             "2000-01-01 00:00:13 GPS wk 1042, TOW 518413.000000");
   EXPECT_EQ(printTime(t, "%02Y-%02m-%02d %02H:%02M:%02S"), "2000-01-01 00:00:13");
}

TEST(PrintTime, CodesWidthsAndLiterals)
{
   CommonTime t = CivilTime(2021, 7, 4, 9, 5, 3.75, TimeSystem::UTC);
   struct Case
   {
      const char* fmt;
      const char* expected;
   };
   // The date is a Sunday, so %w is 0 and %g counts from midnight: 9 * 3600 + 5 * 60 + 3.75 =
   // 32703.75. %Q adds 32703.75 / 86400 = 0.378516 to day 59399, and %G is the week modulo 1024:
   // 2165 - 2048 = 117.
   const Case cases[] = {
       {"%Y/%m/%d", "2021/7/4"},
       {"%4Y %3m %-3d|", "2021   7 4  |"},
       {"%S %f %06.3f", "3 3.750000 03.750"},
       {"%P", "UTC"},
       {"%Q", "59399.378516"},
       {"%G %w %.1g", "117 0 32703.8"},
       {"100%% %F", "100% 2165"},
       {"%X %5", "%X %5"},
       {"%99999Y", "%99999Y"},
       {"", ""},
   };
   for (const auto& c : cases)
      EXPECT_EQ(printTime(t, c.fmt), c.expected) << c.fmt;
}

TEST(PrintTime, NeverThrowsBeforeTheEpoch)
{
   // A default CommonTime is day 0, which lies 2444245 days before the GPS epoch. Rounding down to
   // whole weeks gives -349178 and leaves one day, the 1 that %w prints below.
   EXPECT_EQ(printTime(CommonTime(), "%Y %F"), "-4713 -349178");
   // Negative whole numbers keep printf's padding: zeros after the sign, spaces before it.
   EXPECT_EQ(printTime(CommonTime(), "%07Y|%7F|%08F|%2Y|%05w"),
             "-004713|-349178|-0349178|-4713|00001");
   EXPECT_EQ(printTime(CivilTime(1980, 1, 5).convertToCommonTime(), "%F %w %g"),
             "-1 6 518400.000000");
}

TEST(PrintTime, RepresentationsPrintTheirOwnCodes)
{
   GPSWeekSecond ws(2100, 12.5);
   // A representation leaves codes it does not own in place, here %Y. Without a given system this
   // class reports GPS, whereas CivilTime below reports UNK.
   EXPECT_EQ(ws.printf("%F/%g %P %Y"), "2100/12.500000 GPS %Y");
   CivilTime c(2012, 1, 1, 0, 31, 0.0);
   EXPECT_EQ(c.printf("%04Y-%02m-%02d %02H:%02M:%02S %P"), "2012-01-01 00:31:00 UNK");
   EXPECT_EQ(MJD(51544.25L).printf("%.2Q"), "51544.25");
}

TEST(PrintTime, LongTextsAndWideFields)
{
   const CommonTime t = CivilTime(2021, 7, 4, 9, 5, 3.75, TimeSystem::UTC);
   const std::string words(300, 'w');
   struct Case
   {
      const char* what;
      std::string fmt;
      std::string expected;
   };
   // The padding is the width less the text: 999 - 4 = 995 for a four-digit year or week, 199
   // zeros before the month 7, and 197 spaces after UTC.
   const Case cases[] = {
       {"long literal first", words + " %Y", words + " 2021"},
       {"long literal last", "%Y " + words, "2021 " + words},
       {"widest zero-padded field", "%0999Y", std::string(995, '0') + "2021"},
       {"widest space-padded field", "%999F|", std::string(995, ' ') + "2165|"},
       {"wide fields after a long literal", words + "%0200m%-200P|",
        words + std::string(199, '0') + "7UTC" + std::string(197, ' ') + "|"},
       {"many codes",
        []
        {
           std::string f;
           for (int i = 0; i < 100; ++i)
              f += "%02H:%02M ";
           return f;
        }(),
        []
        {
           std::string e;
           for (int i = 0; i < 100; ++i)
              e += "09:05 ";
           return e;
        }()},
   };
   for (const Case& c : cases)
      EXPECT_EQ(printTime(t, c.fmt), c.expected) << c.what;
}

TEST(PrintTime, FormatIsReadToTheEndOfItsView)
{
   const CommonTime t = CivilTime(2021, 7, 4, 9, 5, 3.75, TimeSystem::UTC);
   const char text[] = "%Y-%m-%d";
   EXPECT_EQ(printTime(t, std::string_view(text, 5)), "2021-7");
   EXPECT_EQ(printTime(t, std::string_view(text, 4)), "2021-%");
   EXPECT_EQ(printTime(t, std::string_view(text + 2, 5)), "-7-%");
   // The explicit lengths keep the embedded null character in both strings. The expected literal
   // is split because "\07" would be read as a single octal escape.
   EXPECT_EQ(printTime(t, std::string("%Y\0%m", 5)), std::string("2021\0"
                                                                 "7",
                                                                 6));
}
