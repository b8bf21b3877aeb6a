#pragma once

// Reading text lines of outside files with a bound on their length: a line
// that reaches the bound is not read further, so memory follows the bound,
// never the file. Every reader of the toolkit and of the libraries above it
// refuses a file holding such a line.
// Threading: stateless; the stream is the caller's.

#include <cstddef>
#include <istream>
#include <string>

namespace gpstk
{
   /// The shortest line the readers refuse, in characters: a carriage return
   /// before the line end counts, the line feed does not.
   inline constexpr std::size_t OVERLONG_LINE_LENGTH = 16384;

   enum class LineRead
   {
      line,      ///< a line was read (the last one may lack its line end)
      end,       ///< nothing more to read
      overlong,  ///< the line reached the bound; the stream stands inside it
   };

   /// Reads the next line into `line`, without its line feed (a carriage
   /// return before it is kept). Reads at most OVERLONG_LINE_LENGTH
   /// characters of a line.
   LineRead readBoundedLine(std::istream& in, std::string& line);
}
