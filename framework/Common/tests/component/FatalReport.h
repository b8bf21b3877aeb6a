#pragma once
// Fatal reports throw the error object, and a process takes only ten of them
// before it stops reporting. Each expected fatal report therefore runs in a
// child process, which prints "<<message>>[condition]" and what the probe
// adds, then exits 0.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "QvErrorObject.h"

namespace QvComponentTest {

[[noreturn]] inline void RunExpectingFatal(const std::function<void()>& statement,
                                           const std::function<std::string()>& probe = {})
{
    try {
        statement();
    } catch (QvOrvane::CErrorObject* pError) {
        std::string text = "<<" + std::string(pError->GetAdditionalInfo().c_str()) + ">>[" +
                           pError->GetCondition().c_str() + "]{" + std::to_string(pError->GetCode()) + "}";
        delete pError;
        if (probe) {
            text += probe();
        }
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        _exit(0);
    } catch (...) {
        std::fprintf(stderr, "another exception\n");
        _exit(3);
    }
    std::fprintf(stderr, "no fatal report\n");
    _exit(4);
}

inline std::string EscapeRegex(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The text the child prints for a fatal report.
inline std::string FatalText(const std::string& message, const std::string& condition, int code)
{
    return EscapeRegex("<<" + message + ">>[" + condition + "]{" + std::to_string(code) + "}");
}

}  // namespace QvComponentTest

// The child is a fresh process (the threadsafe style runs the test again),
// so that the reports of the parent's earlier tests and repeats do not count.
#define EXPECT_FATAL_REPORT(statement, message, condition, code)                                        \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                     \
    EXPECT_EXIT(::QvComponentTest::RunExpectingFatal([&] { statement; }), ::testing::ExitedWithCode(0), \
                ::QvComponentTest::FatalText(message, condition, code))
