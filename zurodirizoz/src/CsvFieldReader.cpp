#include "CsvFieldReader.hpp"

#include <QVZURODirizoz/CLogger.hpp>

#include <gpstk/BoundedLine.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <istream>
#include <limits>
#include <locale>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace QVZURODirizoz {

bool readTextLine(std::istream& in, std::string& line)
{
    const gpstk::LineRead read = gpstk::readBoundedLine(in, line);
    if (read == gpstk::LineRead::overlong)
        in.setstate(std::ios::failbit);
    if (read != gpstk::LineRead::line)
        return false;
    line.resize(std::min(line.size(), line.find('\0')));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

void refuseOverlongLines(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    for (unsigned long number = 1;; ++number) {
        // A carriage return before the line end counts, as readTextLine sees it.
        const gpstk::LineRead read = gpstk::readBoundedLine(in, line);
        if (read == gpstk::LineRead::end)
            return;
        if (read == gpstk::LineRead::line)
            continue;
        const std::string text = "QVZURODirizoz::initialize(): Refusing file '" + fileName + "': line " +
                                 std::to_string(number) + " has " + std::to_string(gpstk::OVERLONG_LINE_LENGTH) +
                                 " or more characters";
        CLogger::getInstance()->getNormal() << "ERROR: " << text << std::endl;
        throw std::runtime_error(text);
    }
}

std::string toLowerCopy(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string readFailureText(const std::string& column)
{
    return "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read " + column;
}

CsvFieldReader::CsvFieldReader(const std::string& line) : m_stream(line)
{
    m_stream.imbue(std::locale::classic());
}

CsvFieldReader::CsvFieldReader(const std::string& line, std::string failureOwner)
    : m_failureOwner(std::move(failureOwner)), m_stream(line)
{
    m_stream.imbue(std::locale::classic());
}

template <typename T>
T CsvFieldReader::read(const char* column)
{
    if (m_stream.fail())
        throw std::runtime_error(m_failureOwner.empty() ? readFailureText(column)
                                                        : m_failureOwner +
                                                              ": Failed to read data file: Input stream not good when "
                                                              "trying to read " +
                                                              column);
    T value{};
    m_stream >> value;
    m_lastValueFailed = m_stream.fail();
    m_stream.ignore(static_cast<std::streamsize>(gpstk::OVERLONG_LINE_LENGTH), ',');
    return value;
}

std::uint32_t CsvFieldReader::readU32(const char* column)
{
    // unsigned int is 32 bits here; the extraction fails for values beyond its range.
    static_assert(std::numeric_limits<unsigned int>::digits == 32);
    return read<unsigned int>(column);
}

std::int16_t CsvFieldReader::readI16(const char* column)
{
    return read<short>(column);
}

std::int32_t CsvFieldReader::readI32(const char* column)
{
    static_assert(std::numeric_limits<int>::digits == 31);
    return read<int>(column);
}

double CsvFieldReader::readF64(const char* column)
{
    return read<double>(column);
}

void yieldEvery100(unsigned long count)
{
    if (count % 100 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(0));
}

void forEachDataLine(std::istream& in, const std::function<bool(const std::string& line)>& handle)
{
    unsigned long lines = 0;
    std::string line;
    while (readTextLine(in, line)) {
        if (!hasComma(line))
            continue;
        CLogger::getInstance()->getDebug() << "QVZURODirizoz::initialize(): Splitting line:" << std::endl
                                           << line << std::endl;
        if (!handle(line))
            return;
        yieldEvery100(++lines);
    }
}

}  // namespace QVZURODirizoz
