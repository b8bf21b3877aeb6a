#pragma once
// Status word and error text of one framed call; releases the text through the library.

#include <WrapperDll.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

struct CallResult {
    std::uint32_t status = 77;
    char* error = nullptr;

    CallResult() = default;
    CallResult(const CallResult&) = delete;
    CallResult& operator=(const CallResult&) = delete;
    ~CallResult() { WrapperDll::CallReleaseErrorText(error); }

    std::string text() const { return error ? std::string(error) : std::string(); }
    void reset()
    {
        WrapperDll::CallReleaseErrorText(error);
        error = nullptr;
        status = 77;
    }
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}
