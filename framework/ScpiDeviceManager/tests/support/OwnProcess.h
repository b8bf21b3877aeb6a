#pragma once
// Fatal reports are counted per process, and from the eleventh on the
// framework makes none any more (QvSystemError.h). A test that makes one runs
// its checks in a process of its own, so that it passes however many such
// tests ran before it (--gtest_repeat included).
//
//   TEST_F(Fixture, ReportIsFatal) { QvDeviceManagerTest::InOwnProcess([&] { ...checks... }); }
//
// The process is a fresh start of the test program that runs only this test
// up to the call (death-test style "threadsafe"); its failures are printed
// there and make the call fail here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace QvDeviceManagerTest {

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

}  // namespace QvDeviceManagerTest
