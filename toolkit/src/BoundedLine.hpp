#pragma once

// Reading text lines of outside files with a bound on their length: a line
// longer than the bound is not read further, so memory follows the bound,
// never the file.
// Threading: stateless; the stream is the caller's.

#include <cstddef>
#include <istream>
#include <string>

namespace gpstk::detail
{
   /// The longest line the toolkit's readers take, line end not counted.
   constexpr std::size_t kMaxLineLength = 16383;

   enum class LineRead
   {
      line,      ///< a line was read (the last one may lack its line end)
      end,       ///< nothing more to read
      overlong,  ///< the line holds more than the bound; the stream stands inside it
   };

   /// Reads the next line into `line`, without its line feed (a carriage
   /// return before it is kept). Reads at most `maxLength` + 1 characters of
   /// a line.
   LineRead readBoundedLine(std::istream& in, std::string& line,
                            std::size_t maxLength = kMaxLineLength);
}
