/*
 * Checks that a debug line reaches the sink only while output is switched on, and that a missing
 * line feed is added but an existing one isn't doubled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/QvDebugOutput.h"

TEST(DebugOutput, WritesWholeLinesOnlyWhileSwitchedOn)
{
    std::vector<std::string> lines;
    auto previous = QvPlatform::SetDebugOutputSink([&lines](std::string_view line) { lines.emplace_back(line); });

    QvPlatform::SetDebugOutputEnabled(false);
    QvPlatform::OutputDebugLine("[LOCKING] hidden");
    EXPECT_TRUE(lines.empty());

    QvPlatform::SetDebugOutputEnabled(true);
    QvPlatform::OutputDebugLine("[LOCKING] shown");
    QvPlatform::OutputDebugLine("ends with a feed\n");
    QvPlatform::OutputDebugLine("");
    QvPlatform::SetDebugOutputEnabled(false);
    // The sink refers to the local vector, so it must be replaced before the vector goes away.
    QvPlatform::SetDebugOutputSink(std::move(previous));

    EXPECT_EQ(lines, (std::vector<std::string>{"[LOCKING] shown\n", "ends with a feed\n", "\n"}));
}
