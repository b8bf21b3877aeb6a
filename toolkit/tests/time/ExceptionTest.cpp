// Toolkit exceptions: texts, locations and their separation from std::exception.

#include <gpstk/Exception.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <type_traits>

using namespace gpstk;

// Pins the behaviour of the toolkit's exceptions, which stand outside std::exception, so a handler
// for that type does not catch them. An exception gathers texts and throw locations as it travels
// up, and keeps its own type when a handler for the base class extends and rethrows it.
static_assert(!std::is_base_of_v<std::exception, Exception>);
static_assert(std::is_base_of_v<Exception, InvalidRequest>);

TEST(Exception, TextsAndWhat)
{
   InvalidRequest e("first");
   e.addText("second");
   EXPECT_EQ(e.getTextCount(), 2u);
   EXPECT_EQ(e.getText(0), "first");
   EXPECT_EQ(e.getText(), "first");
   EXPECT_EQ(e.getText(1), "second");
   // An index past the last text gives an empty string instead of failing.
   EXPECT_EQ(e.getText(7), "");
   EXPECT_EQ(e.what(), "first\nsecond");
   EXPECT_EQ(e.getName(), "InvalidRequest");
   EXPECT_EQ(Exception().what(), "");
}

TEST(Exception, ThrowMacrosRecordLocationsAndKeepType)
{
   try
   {
      try
      {
         FileMissingException e("Duplicate file name x.rnx");
         GPSTK_THROW(e);
      }
      catch (Exception& e)
      {
         e.addText("while loading");
         // Here e is a plain Exception reference, so "throw e" would copy just the base part and
         // miss the outer handler. The macro has to pass on the original type and add the second
         // location.
         GPSTK_RETHROW(e);
      }
   }
   catch (const FileMissingException& e)
   {
      EXPECT_EQ(e.getLocationCount(), 2u);
      EXPECT_NE(e.getLocation(0).getFileName().find("ExceptionTest.cpp"), std::string::npos);
      EXPECT_GT(e.getLocation(0).getLineNumber(), 0u);
      EXPECT_NE(e.what().find("Duplicate file name"), std::string::npos);
      EXPECT_EQ(e.getText(1), "while loading");
      std::ostringstream s;
      s << e;
      EXPECT_NE(s.str().find("FileMissingException"), std::string::npos);
      EXPECT_NE(s.str().find("ExceptionTest.cpp:"), std::string::npos);
      return;
   }
   FAIL() << "exception not caught as its own type";
}
