/*
 * Reads the system clock as UTC calendar fields and prints such fields as the text stamp of a
 * trace record.
 */
#include "QvUtcClock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace QvOrvane {

SUtcTimeFields ReadSystemUtcTime()
{
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Keeps the remainder in 0 to 999 before 1970 too: -1 ms gives 999 ms and second -1.
    const long long millis = ((ms % 1000) + 1000) % 1000;
    const std::time_t seconds = static_cast<std::time_t>((ms - millis) / 1000);
    std::tm fields{};
    // Fills a caller-owned tm, so threads do not share a result.
    gmtime_r(&seconds, &fields);
    SUtcTimeFields time;
    time.m_nYear = static_cast<uint16_t>(fields.tm_year + 1900);
    time.m_nMonth = static_cast<uint16_t>(fields.tm_mon + 1);
    time.m_nDayOfWeek = static_cast<uint16_t>(fields.tm_wday);
    time.m_nDay = static_cast<uint16_t>(fields.tm_mday);
    time.m_nHour = static_cast<uint16_t>(fields.tm_hour);
    time.m_nMinute = static_cast<uint16_t>(fields.tm_min);
    time.m_nSecond = static_cast<uint16_t>(fields.tm_sec);
    time.m_nMilliseconds = static_cast<uint16_t>(millis);
    return time;
}

void FormatTraceTimeStamp(const SUtcTimeFields& time, char (&buffer)[48])
{
    // Even with 65535 in every field the text is 41 characters, which fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d:%03d", time.m_nYear, time.m_nMonth, time.m_nDay,
                  time.m_nHour, time.m_nMinute, time.m_nSecond, time.m_nMilliseconds);
}

}  // namespace QvOrvane
