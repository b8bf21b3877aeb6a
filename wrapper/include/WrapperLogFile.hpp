#pragma once
// A log file of the C interface: an output stream into a file that open() creates or
// truncates, through a 64 KiB buffer of its own. The text reaches the file when the buffer
// is full, on flush and on close; the destructor closes. A file that cannot be opened or
// written puts the stream into the failed state, as std::ofstream does. Not thread-safe:
// the wrapper serialises its callers.

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <vector>

namespace WrapperDll {

class LogFile : public std::ostream {
public:
    LogFile();
    ~LogFile() override;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens the file for writing, emptied; on success the stream state is cleared, else
    // (or when a file is open already) failbit is set.
    void open(const char* path);
    bool is_open() const { return m_buffer.isOpen(); }
    // Writes out the buffer and closes the file; failbit when none was open or the last
    // write failed.
    void close();

private:
    class Buffer : public std::streambuf {
    public:
        Buffer();
        ~Buffer() override;
        bool open(const char* path);
        bool close();
        bool isOpen() const { return m_file != nullptr; }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        bool writeOut();

        std::vector<char> m_text;
        std::FILE* m_file = nullptr;
    };

    Buffer m_buffer;
};

}  // namespace WrapperDll
