#pragma once
// Start time of a location scenario: GPS week and time of week, and the civil UTC date and
// time that the simulated device counts its responses from. A plain value class of eleven
// 32-bit numbers, all 0 by default; not thread-safe.

#include <cstdint>

class LbsScenarioTime {
public:
    LbsScenarioTime() = default;
    LbsScenarioTime(const LbsScenarioTime&) = default;
    LbsScenarioTime& operator=(const LbsScenarioTime&) = default;
    ~LbsScenarioTime() {}

    void setGpsWeekNumber(int value) { m_gpsWeekNumber = value; }
    int getGpsWeekNumber() const { return m_gpsWeekNumber; }
    void setGpsWeekNumberCycle(int value) { m_gpsWeekNumberCycle = value; }
    int getGpsWeekNumberCycle() const { return m_gpsWeekNumberCycle; }
    void setGpsTimeOfWeek(int value) { m_gpsTimeOfWeek = value; }
    int getGpsTimeOfWeek() const { return m_gpsTimeOfWeek; }
    void setDayElapsed(int value) { m_dayElapsed = value; }
    int getDayElapsed() const { return m_dayElapsed; }
    void setYear(int value) { m_year = value; }
    int getYear() const { return m_year; }
    void setMonth(int value) { m_month = value; }
    int getMonth() const { return m_month; }
    void setDay(int value) { m_day = value; }
    int getDay() const { return m_day; }
    void setHour(int value) { m_hour = value; }
    int getHour() const { return m_hour; }
    void setMinutes(int value) { m_minutes = value; }
    int getMinutes() const { return m_minutes; }
    void setSeconds(int value) { m_seconds = value; }
    int getSeconds() const { return m_seconds; }
    void setOffset(std::uint32_t value) { m_offset = value; }
    std::uint32_t getOffset() const { return m_offset; }

private:
    int m_gpsWeekNumber = 0;
    int m_gpsWeekNumberCycle = 0;
    int m_gpsTimeOfWeek = 0;
    int m_dayElapsed = 0;
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minutes = 0;
    int m_seconds = 0;
    std::uint32_t m_offset = 0;  // stored only
};
