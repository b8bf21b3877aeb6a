#pragma once
// Checks that depend on what a process does only once (fatal reports are
// counted per process, and from the eleventh on the framework makes none any
// more, QvSystemError.h; settings read once per process) run in a process of
// their own, so that they pass however many tests ran before them
// (--gtest_repeat included).
//
//   TEST_F(Fixture, ReportIsFatal) { QvTest::InOwnProcess([&] { ...checks... }); }
//
// The process is a fresh start of the test program that runs only this test
// up to the call (death-test style "threadsafe"); its failures are printed
// there and make the call fail here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace QvTest {

template <class F>
void InOwnProcess(F checks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            checks();
            std::fflush(nullptr);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace QvTest
