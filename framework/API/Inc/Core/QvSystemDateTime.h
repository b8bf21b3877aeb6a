#pragma once
// The instrument's date, time and time zone.
//
// The instrument keeps its own clock, the host clock plus an offset, and its
// own time zone: an IANA zone from the tzdata files or a fixed offset, with a
// daylight-saving switch. Reading and setting them never touches the host's
// clock or zone. The setters answer 0 on success, kDateTimeAccessDenied when
// the clock backend refuses the change and kDateTimeFailed otherwise.
//
// Threading: every function is safe from any thread; the state is one
// process-wide instance under its own lock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace QvOrvane {

struct SQvTime {
    uint16_t m_nHour = 0;
    uint16_t m_nMinute = 0;
    uint16_t m_nSecond = 0;
    uint16_t m_nMillisecond = 0;
};

struct SQvDate {
    uint16_t m_nYear = 0;
    uint16_t m_nMonth = 0;
    uint16_t m_nDay = 0;
};

// Hours and minutes east of UTC, both with the same sign; the third field is always 0.
struct SQvZoneOffset {
    int16_t m_nHours = 0;
    int16_t m_nMinutes = 0;
    int16_t m_nReserved = 0;
};

inline constexpr int32_t kDateTimeOk = 0;
inline constexpr int32_t kDateTimeAccessDenied = -20;
inline constexpr int32_t kDateTimeFailed = -1;

// Dates the instrument clock accepts: 1970-01-01 to 2099-12-31.
inline constexpr uint16_t kFirstClockYear = 1970;
inline constexpr uint16_t kLastClockYear = 2099;

// True for a calendar date in the accepted years (day checked against its month).
bool IsValidClockDate(const SQvDate& date);
// True for 0..23, 0..59, 0..59, 0..999.
bool IsValidClockTime(const SQvTime& time);

// Where the instrument clock gets the host time and whether it may change.
class IQvClockBackend {
public:
    virtual ~IQvClockBackend() = default;
    virtual std::chrono::system_clock::time_point HostNow() = 0;
    // Asked before the clock or the zone changes: false refuses (kDateTimeAccessDenied).
    virtual bool MayChange() = 0;
};

// Replaces the backend (nullptr restores the host clock) and resets the
// instrument clock and zone to the host's.
void SetClockBackend(std::shared_ptr<IQvClockBackend> backend);

// Either pointer may be null.
void GetUtcDateTime(SQvTime* pTime, SQvDate* pDate);
void GetLocalDateTime(SQvTime* pTime, SQvDate* pDate);
// A missing record keeps the current one (in UTC, or in the instrument's local time).
int32_t SetUtcDateTime(const SQvTime* pTime, const SQvDate* pDate);
int32_t SetLocalDateTime(const SQvTime* pTime, const SQvDate* pDate);

// The zone's standard offset (daylight saving not added).
bool GetTimeZoneOffset(SQvZoneOffset& offset);
// Makes the zone a fixed offset; hours -12..15, minutes -59..59 with the hours' sign.
int32_t SetTimeZoneOffset(const SQvZoneOffset& offset);
// Out is true when the zone has daylight-saving rules and the switch is on.
bool IsDaylightSavingUsed(bool& bUsed);
int32_t SetDaylightSaving(bool bOn);
// The IANA name of the zone ("Europe/Berlin"); a fixed offset reads as "UTC+05:30".
bool GetTimeZoneName(std::string& name);
// Only names of the catalogue are taken.
int32_t SetTimeZoneByName(const std::string& name);
// Appends every zone name, quoted and comma-separated, in alphabetical order.
bool GetTimeZoneCatalog(std::string& text);

// The instrument zone's offset east of UTC in seconds at a UTC time (daylight
// saving included while the zone follows its rules).
int64_t InstrumentZoneOffsetAt(int64_t utcSeconds);

}  // namespace QvOrvane
