// Remote trace lines, elapsed texts, the switch record and the counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/QvDebugOutput.h"
#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"

using namespace QvOrvane;

namespace {

// Captures the debugger output with the master switch on; restores both.
class TraceCapture {
public:
    TraceCapture()
    {
        // The sink holds this, so the object must stay where it was built for as long as it
        // captures.
        m_previous = QvPlatform::SetDebugOutputSink([this](std::string_view line) { lines.emplace_back(line); });
        SetDebugTraceEnabled(true);
    }
    ~TraceCapture()
    {
        // The flags and the master switch are turned off and the former sink is put back. This
        // happens in the body because lines, into which the sink writes, is destroyed right after
        // it.
        GetDebugTraceSwitches().SetFlags(false, false, false, false);
        SetDebugTraceEnabled(false);
        QvPlatform::SetDebugOutputSink(std::move(m_previous));
    }
    std::vector<std::string> lines;

private:
    QvPlatform::DebugOutputSink m_previous;
};

}  // namespace

TEST(RemoteTrace, WritesThePrefixedTextWhileTraceIsOn)
{
    TraceCapture capture;
    // The capture turns on only the master switch, so this text must not appear. The comparison
    // with exactly one line proves that.
    RemoteTrace("hidden");
    GetDebugTraceSwitches().SetFlags(false, true, false, false);
    RemoteTrace("x");
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"[RemoteTrace] x\n"}));
}

TEST(RemoteTrace, TimedLinesCarryTimeAndDelta)
{
    TraceCapture capture;
    GetDebugTraceSwitches().SetFlags(false, true, false, true);
    RemoteTrace("first");
    RemoteTrace("second");
    ASSERT_EQ(capture.lines.size(), 2u);
    // Times differ from run to run, so only the frame of each line is checked. A result of 0 from
    // rfind with start 0 means that the line begins with the prefix.
    for (const std::string& line : capture.lines) {
        EXPECT_EQ(line.rfind("[RemoteTrace] t = ", 0), 0u) << line;
        EXPECT_NE(line.find(" : dt = "), std::string::npos) << line;
    }
    EXPECT_NE(capture.lines[1].find(" : second\n"), std::string::npos);
}

TEST(RemoteTrace, MasterSwitchOffAnswersEveryFlagFalse)
{
    CPerformanceDiagnose::CRunControl& control = GetDebugTraceSwitches();
    control.SetFlags(true, true, true, true);
    // The master switch only hides the flags. Once it is on again all four answer true without
    // another SetFlags.
    SetDebugTraceEnabled(false);
    EXPECT_FALSE(CPerformanceDiagnose::IsStatEnabled());
    EXPECT_FALSE(CPerformanceDiagnose::IsTraceEnabled());
    EXPECT_FALSE(CPerformanceDiagnose::IsRpcEnabled());
    EXPECT_FALSE(CPerformanceDiagnose::IsTimeEnabled());
    SetDebugTraceEnabled(true);
    EXPECT_TRUE(CPerformanceDiagnose::IsStatEnabled());
    EXPECT_TRUE(CPerformanceDiagnose::IsTraceEnabled());
    EXPECT_TRUE(CPerformanceDiagnose::IsRpcEnabled());
    EXPECT_TRUE(CPerformanceDiagnose::IsTimeEnabled());
    control.SetFlags(false, false, false, false);
    SetDebugTraceEnabled(false);
    EXPECT_EQ(control.GetRunControlWord(), 0u);
    EXPECT_EQ(control.GetFrequency(), 1000000000);
}

TEST(ElapsedText, ClockPartOnlyFromOneSecond)
{
    const int64_t f = 1000000000;
    // 1500000 ticks at 1000000000 per second are 1.5 ms, shown as 001.500. One tick below a second
    // gives 999.999, so digits are cut and not rounded. The hours start again after a day: 25
    // hours show as 01. The last row has another frequency, where 15 ticks at 10 per second are
    // 1.5 s.
    const struct {
        int64_t ticks;
        int64_t frequency;
        const char* text;
    } rows[] = {
        {1500000, f, "001.500"},
        {(3600 + 2 * 60 + 5) * f + 250000000, f, "01:02:05,250.000"},
        {0, f, "000.000"},
        {999999999, f, "999.999"},
        {f, f, "00:00:01,000.000"},
        {25 * 3600 * f, f, "01:00:00,000.000"},
        {15, 10, "00:00:01,500.000"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ElapsedText(row.ticks, row.frequency), row.text) << row.ticks;
    }
}

TEST(CommandCounter, TakeHandsOutTheCountAndResetsIt)
{
    // The counters are shared by the whole process, so what other tests have counted is thrown
    // away first.
    TakeCommandCount();
    for (int i = 0; i < 5; ++i) {
        CountCommand();
    }
    EXPECT_EQ(GetCommandCount(), 5u);
    EXPECT_EQ(TakeCommandCount(), 5u);
    EXPECT_EQ(GetCommandCount(), 0u);
    CountEvent();
    EXPECT_EQ(TakeEventCount(), 1u);
    EXPECT_EQ(GetEventCount(), 0u);
}

TEST(Statistik, AddsSamplesInSeconds)
{
    CPerformanceDiagnose::CStatistik statistic;
    // The first sample is neither the smallest nor the largest, so both limits have to move. The
    // sum of squares is 4 + 1 + 9 = 14.
    statistic.Add(2000000000);
    statistic.Add(1000000000);
    statistic.Add(3000000000);
    EXPECT_EQ(statistic.GetCount(), 3u);
    EXPECT_DOUBLE_EQ(statistic.GetMean(), 2.0);
    EXPECT_DOUBLE_EQ(statistic.GetMinimum(), 1.0);
    EXPECT_DOUBLE_EQ(statistic.GetMaximum(), 3.0);
    EXPECT_DOUBLE_EQ(statistic.GetSumOfSquares(), 14.0);
    {
        // The sample is added when the object goes out of scope, which is why it has a block of
        // its own.
        CPerformanceDiagnose scoped;
        scoped.Start(&statistic);
    }
    EXPECT_EQ(statistic.GetCount(), 4u);
}

TEST(TimeFields, UtcAndInstrumentZone)
{
    // 3723 seconds are one hour, two minutes and three seconds.
    const int64_t t = 951782400 + 3723;  // 2000-02-29 01:02:03 UTC, a Tuesday
    SSystemTimeFields fields{};
    ASSERT_TRUE(TimeToUtcFields(&t, &fields));
    EXPECT_EQ(fields.m_iYear, 2000);
    EXPECT_EQ(fields.m_iMonth, 2);
    EXPECT_EQ(fields.m_iDay, 29);
    EXPECT_EQ(fields.m_iDayOfWeek, 2);
    EXPECT_EQ(fields.m_iHour, 1);
    EXPECT_EQ(fields.m_iMinute, 2);
    EXPECT_EQ(fields.m_iSecond, 3);
    EXPECT_EQ(fields.m_iMilliseconds, 0);
    EXPECT_FALSE(TimeToUtcFields(nullptr, &fields));
    EXPECT_FALSE(TimeToLocalFields(&t, nullptr));

    // Two hours back from 01:02 is 23:02 of the day before, so the date must change along with the
    // hour.
    SetInstrumentZoneOffsetFunction([](int64_t) -> int64_t { return -2 * 3600; });
    ASSERT_TRUE(TimeToLocalFields(&t, &fields));
    // The function set here applies to the whole process and would shift the local times of later
    // tests.
    SetInstrumentZoneOffsetFunction(nullptr);
    EXPECT_EQ(fields.m_iDay, 28);
    EXPECT_EQ(fields.m_iHour, 23);
    const int32_t t32 = 0;
    ASSERT_TRUE(TimeToUtcFields32(&t32, &fields));
    EXPECT_EQ(fields.m_iYear, 1970);
    ASSERT_TRUE(GetSystemTimeFields(&fields));
    // The clock moves on, so only a lower limit can be checked.
    EXPECT_GE(fields.m_iYear, 2024);
}
