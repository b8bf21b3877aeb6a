#pragma once
// The frame shared by the handler's comma-separated readers: lines shorter than
// gpstk::OVERLONG_LINE_LENGTH, columns read in order by formatted extraction in the classic locale, each
// column tested before it is read and named in the failure text, and everything up to and
// including the next comma skipped after each value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <sstream>
#include <string>

namespace QVZURODirizoz {

// Reads the next line into `line`. False at the end of the stream and for a line of
// gpstk::OVERLONG_LINE_LENGTH or more characters, which also fails the stream; the reader
// stops there in both cases. A carriage return ending the line is dropped, so files
// written with CR LF read like the others, and the text ends at a NUL character.
bool readTextLine(std::istream& in, std::string& line);

// Refuses a file holding a line of gpstk::OVERLONG_LINE_LENGTH or more characters, before
// anything is read from it: writes "ERROR: " and the text to the normal log and throws
// std::runtime_error("QVZURODirizoz::initialize(): Refusing file '<name>': line <n> has
// 16384 or more characters"). Reads no line further than that. A file that
// cannot be opened passes; its reader reports it.
void refuseOverlongLines(const std::string& fileName);

inline bool hasComma(const std::string& line)
{
    return line.find(',') != std::string::npos;
}

// Lower-cased copy, character by character.
std::string toLowerCopy(const std::string& text);

// "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying
// to read " + column.
std::string readFailureText(const std::string& column);

// Cuts a line into columns. Once an extraction or a skip fails, the next column read
// throws std::runtime_error(readFailureText(its name)): an error names the column after
// the one that went wrong, and the last column of a layout is never tested.
class CsvFieldReader {
public:
    explicit CsvFieldReader(const std::string& line);
    // Failure texts begin with `failureOwner` instead of "QVZURODirizoz::initialize".
    CsvFieldReader(const std::string& line, std::string failureOwner);

    // 16-bit signed; a value beyond 16 bits fails the column.
    std::int16_t readI16(const char* column);

    // 32-bit unsigned; a value beyond 32 bits fails the column.
    std::uint32_t readU32(const char* column);
    std::int32_t readI32(const char* column);
    double readF64(const char* column);

    // The line holds more to read: no extraction failed and its end was not reached.
    bool hasMore() const { return m_stream.good(); }
    // The last value could not be extracted (its skip is not looked at).
    bool lastValueFailed() const { return m_lastValueFailed; }

private:
    template <typename T>
    T read(const char* column);

    std::string m_failureOwner;

    std::istringstream m_stream;
    bool m_lastValueFailed = false;
};

// Yields the processor after every 100th entry of a reader.
void yieldEvery100(unsigned long count);

// Hands each further line holding a comma to `handle`, after writing it to the debug log,
// and yields the processor after every 100th. Stops at the end of the lines or when
// `handle` returns false.
void forEachDataLine(std::istream& in, const std::function<bool(const std::string& line)>& handle);

}  // namespace QVZURODirizoz
