#pragma once
// A log line, or the lines of one record, built in place and written to its stream in few
// writes: texts, whole numbers and doubles in general or fixed notation at a precision, each
// optionally padded on the left to a width with the stream's fill character. The text equals the stream's own
// formatting of the same items when writesPlainNumbers(stream) holds; callers check it and
// otherwise write through the stream.

#include "LogNumberFormat.hpp"

#include <gpstk/SatID.hpp>

#include <charconv>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace QVZURODirizoz {

// Whether doubles and whole numbers written to the stream come out as logNumberText's
// general notation and std::to_chars: no notation, base, sign, point or case flags, right
// adjustment, no pending width, the log number locale. A stream that throws on errors is
// left to its own path, so that a line's write in ~LogLine() cannot throw.
inline bool writesPlainNumbers(const std::ostream& stream)
{
    constexpr std::ios_base::fmtflags kChanging =
        std::ios_base::floatfield | std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase |
        std::ios_base::showbase | std::ios_base::left | std::ios_base::internal;
    const std::ios_base::fmtflags base = stream.flags() & std::ios_base::basefield;
    return (stream.flags() & kChanging) == 0 && (base == std::ios_base::dec || base == std::ios_base::fmtflags(0)) &&
           stream.width() == 0 && stream.exceptions() == std::ios_base::goodbit && usesLogNumberLocale(stream);
}

// The characters written as ostream::write writes them; straight into the stream's buffer
// when nothing but the buffer can take part: a good stream that flushes no tied stream, no
// unit buffering and no exceptions to raise.
inline void writeUnformatted(std::ostream& stream, const char* text, std::size_t n)
{
    const auto size = static_cast<std::streamsize>(n);
    if (stream.good() && stream.tie() == nullptr && (stream.flags() & std::ios_base::unitbuf) == 0 &&
        stream.exceptions() == std::ios_base::goodbit) {
        if (stream.rdbuf()->sputn(text, size) != size)
            stream.setstate(std::ios_base::badbit);
        return;
    }
    stream.write(text, size);
}

// A stamp a logger handed out, written as ostream::write writes it.
inline void writeStamp(std::ostream& stream, std::string_view stamp)
{
    writeUnformatted(stream, stamp.data(), stamp.size());
}

class LogLine {
public:
    // A precision as the stream takes it: below 0 is 6, and 0 in general notation is 1.
    LogLine(std::ostream& stream, std::streamsize precision, std::chars_format notation = std::chars_format::general)
        : m_stream(stream),
          m_notation(notation),
          m_precision(effectivePrecision(precision, notation)),
          m_fill(stream.fill())
    {
    }
    // A line that begins with the stamp a logger handed out (its text is copied at once).
    LogLine(std::ostream& stream, std::string_view stamp, std::streamsize precision,
            std::chars_format notation = std::chars_format::general)
        : LogLine(stream, precision, notation)
    {
        add(stamp.data(), stamp.size());
    }
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;
    ~LogLine() { flush(); }

    // The next item is padded on the left to this many characters.
    LogLine& width(int characters)
    {
        m_width = characters;
        return *this;
    }

    LogLine& operator<<(const char* text) { return add(text, std::strlen(text)); }
    LogLine& operator<<(const std::string& text) { return add(text.data(), text.size()); }
    LogLine& operator<<(std::string_view text) { return add(text.data(), text.size()); }
    LogLine& operator<<(char c) { return add(&c, 1); }
    // A satellite as it writes itself into the stream: its system's name (padded to a
    // pending width), a space and its number padded to 2, both with SatID's fill character.
    LogLine& operator<<(const gpstk::SatID& satellite)
    {
        const char fill = gpstk::SatID::getFill();
        const std::string name = gpstk::SatID::convertSatelliteSystemToString(satellite.system);
        add(name.data(), name.size(), fill);
        add(" ", 1);
        char text[24];
        m_width = 2;
        return add(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, satellite.id).ptr - text),
                   fill);
    }
    LogLine& operator<<(long value)
    {
        char text[24];
        return add(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text));
    }
    LogLine& operator<<(double value)
    {
        // Unpadded, into the line itself while it has the room logNumberText asks for.
        if (m_width <= 0 && sizeof m_text - m_size >= kNumberRoom) {
            const std::size_t n = logNumberText(value, m_notation, m_precision, m_text + m_size, kNumberRoom);
            if (n > 0) {
                m_width = 0;
                m_size += n;
                return *this;
            }
        }
        return addNumber(value);
    }

    // Writes what was collected.
    void flush()
    {
        if (m_size > 0)
            writeUnformatted(m_stream, m_text, m_size);
        m_size = 0;
    }

private:
    static int effectivePrecision(std::streamsize precision, std::chars_format notation)
    {
        if (precision < 0)
            return 6;
        if (precision == 0 && notation == std::chars_format::general)
            return 1;
        return precision > 1000 ? 1000 : static_cast<int>(precision);
    }

    // A padded number, one without the room in the line, or one at a precision beyond what
    // logNumberText takes; apart so that the unpadded numbers' path stays short.
    [[gnu::noinline]] LogLine& addNumber(double value)
    {
        char text[kNumberRoom];
        const std::size_t n = logNumberText(value, m_notation, m_precision, text, sizeof text);
        if (n == 0) {  // a precision beyond what logNumberText takes
            std::ostringstream os;
            os.imbue(logNumberLocale());
            os.precision(m_precision);
            if (m_notation == std::chars_format::fixed)
                os << std::fixed;
            os << value;
            return *this << os.str();
        }
        // A short padded number: fill and text as copies of a fixed size, past the line's end.
        constexpr std::size_t kShort = 32;
        const std::size_t pad =
            m_width > 0 && static_cast<std::size_t>(m_width) > n ? static_cast<std::size_t>(m_width) - n : 0;
        if (pad <= kShort && n <= kShort && sizeof m_text - m_size >= 2 * kShort) {
            char* at = m_text + m_size;
            std::memset(at, m_fill, kShort);
            std::memcpy(at + pad, text, kShort);
            m_width = 0;
            m_size += pad + n;
            return *this;
        }
        return add(text, n);
    }

    // Unpadded texts that fit take the short path, inline: a text of a known length is then
    // copied without a call.
    [[gnu::always_inline]] LogLine& add(const char* text, std::size_t n)
    {
        if (m_width <= 0 && n <= sizeof m_text - m_size) {
            m_width = 0;
            std::memcpy(m_text + m_size, text, n);
            m_size += n;
            return *this;
        }
        return add(text, n, m_fill);
    }
    [[gnu::noinline]] LogLine& add(const char* text, std::size_t n, char fill)
    {
        const std::size_t pad =
            m_width > 0 && static_cast<std::size_t>(m_width) > n ? static_cast<std::size_t>(m_width) - n : 0;
        m_width = 0;
        if (m_size + pad + n > sizeof m_text)
            flush();
        if (pad + n > sizeof m_text) {
            for (std::size_t i = 0; i < pad; ++i)
                m_stream.put(fill);
            m_stream.write(text, static_cast<std::streamsize>(n));
            return *this;
        }
        if (pad > 0)
            std::memset(m_text + m_size, fill, pad);
        std::memcpy(m_text + m_size + pad, text, n);
        m_size += pad + n;
        return *this;
    }

    static constexpr std::size_t kNumberRoom = 512;  // the room logNumberText takes

    std::ostream& m_stream;
    const std::chars_format m_notation;
    const int m_precision;
    const char m_fill;
    int m_width = 0;
    char m_text[4096];  // a record of several lines
    std::size_t m_size = 0;
};

}  // namespace QVZURODirizoz
