#pragma once
// The UTC clock that stamps trace notifications, as the eight fields of the
// system time (year, month, day of week, day, hour, minute, second,
// milliseconds). Injectable, so that tests can fix the time.

#include <cstdint>
#include <functional>

namespace QvOrvane {

struct SUtcTimeFields {
    uint16_t m_nYear = 0;
    uint16_t m_nMonth = 0;      // 1 to 12
    uint16_t m_nDayOfWeek = 0;  // 0 Sunday
    uint16_t m_nDay = 0;
    uint16_t m_nHour = 0;
    uint16_t m_nMinute = 0;
    uint16_t m_nSecond = 0;
    uint16_t m_nMilliseconds = 0;
};

using UtcClock = std::function<SUtcTimeFields()>;

// The host's UTC clock. Thread-safe.
SUtcTimeFields ReadSystemUtcTime();

// "YYYY-MM-DDThh:mm:ss:mmm" (23 characters for four-digit years) into buffer.
void FormatTraceTimeStamp(const SUtcTimeFields& time, char (&buffer)[48]);

}  // namespace QvOrvane
