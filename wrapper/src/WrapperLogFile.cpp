/*
 * Puts an output stream on top of a C file through one fixed memory buffer. Characters gather in
 * the put area and reach the file when it fills up, on a flush or on close. While no file is open
 * the put area is empty, so written text lands in overflow() or xsputn() and is refused there.
 * Failures travel as return values from the buffer and become stream state in LogFile.
 */
#include <WrapperLogFile.hpp>

#include <cstring>

namespace WrapperDll {

namespace {

constexpr std::size_t kBufferSize = 65536;  // more than the log text of one fix

}  // namespace

LogFile::Buffer::Buffer() : m_text(kBufferSize)
{
    // Nothing is taken before a file is open: overflow() refuses then.
    setp(nullptr, nullptr);
}

LogFile::Buffer::~Buffer()
{
    close();
}

// A second open is refused and leaves the current file as it is; a successful one empties an
// existing file because of mode "w".
bool LogFile::Buffer::open(const char* path)
{
    if (m_file != nullptr)
        return false;
    m_file = std::fopen(path, "w");
    if (m_file == nullptr)
        return false;
    // The buffer here is the only one: each write out is one write to the file.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    setp(m_text.data(), m_text.data() + m_text.size());
    return true;
}

bool LogFile::Buffer::close()
{
    if (m_file == nullptr)
        return false;
    // The result is kept instead of returned at once, so the file is closed even when the last
    // write fails.
    const bool written = writeOut();
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    setp(nullptr, nullptr);
    return written && closed;
}

bool LogFile::Buffer::writeOut()
{
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    const bool written = n == 0 || std::fwrite(pbase(), 1, n, m_file) == n;
    // The put area is emptied after a failed write too: the text it held is dropped, not tried
    // again.
    setp(m_text.data(), m_text.data() + m_text.size());
    return written;
}

LogFile::Buffer::int_type LogFile::Buffer::overflow(int_type c)
{
    if (m_file == nullptr || !writeOut())
        return traits_type::eof();
    // An eof argument asks only for room, so nothing is stored and a value other than eof reports
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize LogFile::Buffer::xsputn(const char* s, std::streamsize n)
{
    // Text that fits is copied without file access. With 40 bytes free, a text of 100 first writes
    // out the buffer and then starts the empty one; a text of 65536 or more goes straight to the
    // file after that write, which keeps the order.
    if (n <= epptr() - pptr()) {
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    if (m_file == nullptr || !writeOut())
        return 0;
    if (static_cast<std::size_t>(n) >= m_text.size())
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), m_file));
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
}

int LogFile::Buffer::sync()
{
    if (m_file == nullptr)
        return 0;
    return writeOut() ? 0 : -1;
}

LogFile::LogFile() : std::ostream(nullptr)
{
    // The base class is constructed before m_buffer, so the buffer can only be attached here.
    rdbuf(&m_buffer);  // clears the state rdbuf(nullptr) set
}

LogFile::~LogFile()
{
    m_buffer.close();
}

void LogFile::open(const char* path)
{
    // Clearing on success lets a stream that failed earlier, for instance by writing before open,
    // be used again.
    if (m_buffer.open(path))
        clear();
    else
        setstate(std::ios_base::failbit);
}

void LogFile::close()
{
    if (!m_buffer.close())
        setstate(std::ios_base::failbit);
}

}  // namespace WrapperDll
