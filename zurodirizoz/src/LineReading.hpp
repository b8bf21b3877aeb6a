#pragma once
// Reading a line of an outside file up to a bound: a line longer than the bound is read
// no further, so what a reader holds follows the bound, never the file.
// Threading: stateless; the stream is the caller's.

#include <cstddef>
#include <istream>
#include <string>

namespace QVZURODirizoz {

enum class LineRead {
    line,      // a line was read (the last one may lack its line end)
    end,       // nothing more to read
    overlong,  // the line does not fit; the stream stands inside it
};

// Reads the next line into `line` without its line feed (a carriage return before it is
// kept and counted) when it holds fewer than `bufferSize` characters, as a line buffer of
// that size would. Reads at most `bufferSize` characters of a line.
LineRead readBoundedLine(std::istream& in, std::string& line, std::size_t bufferSize);

}  // namespace QVZURODirizoz
