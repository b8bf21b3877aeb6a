/*
 * Runs an adjustable clock on top of a host clock that it never sets: a change of time is stored
 * as an offset added to each host reading. One shared state holds the backend, that offset and the
 * zone, which is either a named zone or a fixed offset from UTC. The public functions take the
 * state's lock and then call its helpers, which expect the lock to be held. Reading converts the
 * adjusted time to calendar fields; writing converts fields back to an instant and stores its
 * distance from the host time.
 */
#include "QvSystemDateTime.h"
#include "QvMutex.h"

#include <cctz/civil_time.h>
#include <cctz/time_zone.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace QvOrvane {

namespace {

using Clock = std::chrono::system_clock;
using Seconds = std::chrono::seconds;

class CHostClockBackend final : public IQvClockBackend {
public:
    Clock::time_point HostNow() override { return Clock::now(); }
    bool MayChange() override { return true; }
};

std::string ZoneInfoDir()
{
    const char* dir = std::getenv("TZDIR");
    // An empty TZDIR counts as not set.
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/usr/share/zoneinfo");
}

// Zone and link names of the tzdata source file, sorted.
std::vector<std::string> ReadCatalog()
{
    std::vector<std::string> names;
    std::ifstream in(ZoneInfoDir() + "/tzdata.zi");
    std::string line;
    // If the file cannot be opened, the loop never runs and the catalog stays empty, so no zone
    // name is accepted.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, first, second;
        fields >> kind >> first;
        if (kind == "Z") {
            names.push_back(first);
        } else if (kind == "L" && (fields >> second)) {
            // A link line names the existing zone first and the alias second: "L Europe/Berlin
            // Arctic/Longyearbyen" adds Arctic/Longyearbyen.
            names.push_back(second);
        }
    }
    // The order serves both the removal of duplicates, which only finds neighbours, and the binary
    // search in InCatalog.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

const std::vector<std::string>& Catalog()
{
    // The file is read once, on first use; later changes to it are not seen until the process
    // restarts.
    static const std::vector<std::string> catalog = ReadCatalog();
    return catalog;
}

bool InCatalog(const std::string& name)
{
    const std::vector<std::string>& catalog = Catalog();
    return std::binary_search(catalog.begin(), catalog.end(), name);
}

// The host's zone name: /etc/localtime's link target below the zone folder, else "UTC".
std::string HostZoneName()
{
    char target[512];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    // It fails when the path is a regular file rather than a link, which leads to "UTC".
    const ssize_t n = readlink("/etc/localtime", target, sizeof(target) - 1);
    if (n > 0) {
        std::string path(target, static_cast<size_t>(n));
        const std::string marker = "zoneinfo/";
        const size_t at = path.rfind(marker);
        if (at != std::string::npos) {
            // For example, /usr/share/zoneinfo/Europe/Berlin yields Europe/Berlin.
            std::string name = path.substr(at + marker.size());
            if (InCatalog(name)) {
                return name;
            }
        }
    }
    return "UTC";
}

struct SClockState {
    CMutex m_Lock;
    std::shared_ptr<IQvClockBackend> m_pBackend QV_GUARDED_BY(m_Lock) = std::make_shared<CHostClockBackend>();
    Clock::duration m_Offset QV_GUARDED_BY(m_Lock){0};
    bool m_bFixed QV_GUARDED_BY(m_Lock) = false;
    int32_t m_nFixedSeconds QV_GUARDED_BY(m_Lock) = 0;
    std::string m_sZoneName QV_GUARDED_BY(m_Lock);
    cctz::time_zone m_Zone QV_GUARDED_BY(m_Lock);
    bool m_bDaylightSaving QV_GUARDED_BY(m_Lock) = true;

    // No lock is taken here because no other thread can reach the object while it is being
    // constructed.
    SClockState() { ResetZone(); }

    // Drops the time offset as well as the zone settings, so the clock shows plain host time in
    // the host's zone again.
    void ResetZone() QV_REQUIRES(m_Lock)
    {
        m_Offset = Clock::duration{0};
        m_bFixed = false;
        m_nFixedSeconds = 0;
        m_bDaylightSaving = true;
        m_sZoneName = HostZoneName();
        if (!cctz::load_time_zone(m_sZoneName, &m_Zone)) {
            // Name and zone change together, so that GetTimeZoneName reports the zone that is
            // really in use.
            m_sZoneName = "UTC";
            m_Zone = cctz::utc_time_zone();
        }
    }

    Clock::time_point Now() const QV_REQUIRES(m_Lock) { return m_pBackend->HostNow() + m_Offset; }

    // Offset east of UTC without daylight saving: the nearest earlier standard-time offset.
    int32_t StandardOffset(Clock::time_point at) const QV_REQUIRES(m_Lock)
    {
        if (m_bFixed) {
            return m_nFixedSeconds;
        }
        const auto t = std::chrono::time_point_cast<Seconds>(at);
        // Goes back in steps of 30 days, up to 360 days, until standard time is found. For New
        // York on 15 July the steps down to 17 March are still in daylight time; the fifth lands
        // on 15 February and gives -18000 seconds.
        for (int month = 0; month <= 12; ++month) {
            const cctz::time_zone::absolute_lookup l = m_Zone.lookup(t - Seconds(month * 30LL * 86400));
            if (!l.is_dst) {
                return l.offset;
            }
        }
        // Without standard time in that span, the offset valid at the given time has to do.
        return m_Zone.lookup(t).offset;
    }

    bool HasDaylightRules(Clock::time_point at) const QV_REQUIRES(m_Lock)
    {
        if (m_bFixed) {
            return false;
        }
        const auto t = std::chrono::time_point_cast<Seconds>(at);
        // Looks about 180 days to either side, so a zone with a summer period is recognised in
        // winter too.
        for (int month = -6; month <= 6; ++month) {
            if (m_Zone.lookup(t + Seconds(month * 30LL * 86400)).is_dst) {
                return true;
            }
        }
        return false;
    }

    // False for a fixed offset and also for a named zone with daylight saving switched off; both
    // cases then use StandardOffset.
    bool FollowsRules() const QV_REQUIRES(m_Lock) { return !m_bFixed && m_bDaylightSaving; }

    cctz::civil_second ToLocal(Clock::time_point at) const QV_REQUIRES(m_Lock)
    {
        const auto t = std::chrono::time_point_cast<Seconds>(at);
        if (FollowsRules()) {
            return cctz::convert(t, m_Zone);
        }
        // The instant is shifted by the offset and then read as UTC, which yields local fields:
        // 12:00 UTC with 3600 seconds becomes 13:00.
        return cctz::convert(t + Seconds(StandardOffset(at)), cctz::utc_time_zone());
    }

    Clock::time_point FromLocal(const cctz::civil_second& cs, Clock::time_point near) const QV_REQUIRES(m_Lock)
    {
        if (FollowsRules()) {
            const cctz::time_zone::civil_lookup l = m_Zone.lookup(cs);
            // A local time skipped when clocks go forward becomes the moment of the change: 02:30
            // in Berlin on that day reads back as 03:00. A time that occurs twice in autumn is
            // taken as the first one, still in daylight time.
            return l.kind == cctz::time_zone::civil_lookup::SKIPPED ? l.trans : l.pre;
        }
        // The standard offset is looked up at near, because the instant belonging to cs is what is
        // being computed.
        return cctz::convert(cs, cctz::utc_time_zone()) - Seconds(StandardOffset(near));
    }
};

SClockState& State()
{
    static SClockState state;
    return state;
}

// Either pointer may be null, and that half is then left out.
void Fill(const cctz::civil_second& cs, Clock::duration subSecond, SQvTime* pTime, SQvDate* pDate)
{
    if (pTime != nullptr) {
        pTime->m_nHour = static_cast<uint16_t>(cs.hour());
        pTime->m_nMinute = static_cast<uint16_t>(cs.minute());
        pTime->m_nSecond = static_cast<uint16_t>(cs.second());
        pTime->m_nMillisecond =
            static_cast<uint16_t>(std::chrono::duration_cast<std::chrono::milliseconds>(subSecond).count());
    }
    if (pDate != nullptr) {
        pDate->m_nYear = static_cast<uint16_t>(cs.year());
        pDate->m_nMonth = static_cast<uint16_t>(cs.month());
        pDate->m_nDay = static_cast<uint16_t>(cs.day());
    }
}

Clock::duration SubSecond(Clock::time_point at)
{
    return at - std::chrono::floor<Seconds>(at);
}

void Read(bool local, SQvTime* pTime, SQvDate* pDate)
{
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    // Date and time come from a single clock reading, so they cannot fall on different sides of
    // midnight.
    const Clock::time_point now = s.Now();
    const cctz::civil_second cs =
        local ? s.ToLocal(now) : cctz::convert(std::chrono::time_point_cast<Seconds>(now), cctz::utc_time_zone());
    Fill(cs, SubSecond(now), pTime, pDate);
}

int32_t Write(bool local, const SQvTime* pTime, const SQvDate* pDate)
{
    // With nothing to set, the call succeeds without asking the backend for permission.
    if (pTime == nullptr && pDate == nullptr) {
        return kDateTimeOk;
    }
    if ((pTime != nullptr && !IsValidClockTime(*pTime)) || (pDate != nullptr && !IsValidClockDate(*pDate))) {
        return kDateTimeFailed;
    }
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    if (!s.m_pBackend->MayChange()) {
        return kDateTimeAccessDenied;
    }
    // The host is read once and reused for the offset below; a second reading would add the time
    // spent in between.
    const Clock::time_point host = s.m_pBackend->HostNow();
    const Clock::time_point now = host + s.m_Offset;
    const cctz::civil_second cur =
        local ? s.ToLocal(now) : cctz::convert(std::chrono::time_point_cast<Seconds>(now), cctz::utc_time_zone());
    // A missing half is filled from the current time in the same zone as the input. At 2024-05-31
    // 10:00:00, setting only the time 08:15:00 gives 2024-05-31 08:15:00.
    const cctz::civil_second target(
        pDate != nullptr ? pDate->m_nYear : cur.year(), pDate != nullptr ? pDate->m_nMonth : cur.month(),
        pDate != nullptr ? pDate->m_nDay : cur.day(), pTime != nullptr ? pTime->m_nHour : cur.hour(),
        pTime != nullptr ? pTime->m_nMinute : cur.minute(), pTime != nullptr ? pTime->m_nSecond : cur.second());
    const Clock::duration subSecond =
        pTime != nullptr ? std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(pTime->m_nMillisecond))
                         : SubSecond(now);
    const Clock::time_point at =
        (local ? s.FromLocal(target, now) : cctz::convert(target, cctz::utc_time_zone())) + subSecond;
    // With the host at 12:00:00 and a target of 12:05:00 the offset is five minutes, and the clock
    // runs on with the host from there.
    s.m_Offset = at - host;
    return kDateTimeOk;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

bool IsValidClockDate(const SQvDate& date)
{
    static constexpr uint16_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.m_nYear < kFirstClockYear || date.m_nYear > kLastClockYear || date.m_nMonth < 1 || date.m_nMonth > 12) {
        return false;
    }
    // The month was checked above, so the index stays within the table. February has 29 days in
    // 2000 and 2024, but 28 in 2100.
    const uint16_t last = kDays[date.m_nMonth - 1] + (date.m_nMonth == 2 && IsLeapYear(date.m_nYear) ? 1 : 0);
    return date.m_nDay >= 1 && date.m_nDay <= last;
}

bool IsValidClockTime(const SQvTime& time)
{
    // Second 60, as in a leap second, is refused.
    return time.m_nHour <= 23 && time.m_nMinute <= 59 && time.m_nSecond <= 59 && time.m_nMillisecond <= 999;
}

void SetClockBackend(std::shared_ptr<IQvClockBackend> backend)
{
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    // A null backend brings back the host clock.
    s.m_pBackend = backend != nullptr ? std::move(backend) : std::make_shared<CHostClockBackend>();
    // The old offset was measured against the previous backend's time and means nothing for the
    // new one.
    s.ResetZone();
}

void GetUtcDateTime(SQvTime* pTime, SQvDate* pDate)
{
    Read(false, pTime, pDate);
}

void GetLocalDateTime(SQvTime* pTime, SQvDate* pDate)
{
    Read(true, pTime, pDate);
}

int32_t SetUtcDateTime(const SQvTime* pTime, const SQvDate* pDate)
{
    return Write(false, pTime, pDate);
}

int32_t SetLocalDateTime(const SQvTime* pTime, const SQvDate* pDate)
{
    return Write(true, pTime, pDate);
}

bool GetTimeZoneOffset(SQvZoneOffset& offset)
{
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    // Reports standard time even while daylight saving is in force. Division rounds towards zero,
    // so -12600 seconds become -210 minutes, then -3 hours and -30 minutes, the form
    // SetTimeZoneOffset accepts.
    const int32_t minutes = s.StandardOffset(s.Now()) / 60;
    offset.m_nHours = static_cast<int16_t>(minutes / 60);
    offset.m_nMinutes = static_cast<int16_t>(minutes % 60);
    offset.m_nReserved = 0;
    return true;
}

int32_t SetTimeZoneOffset(const SQvZoneOffset& offset)
{
    // Hours and minutes must not point in opposite directions: -3 with -30 is accepted, -3 with 30
    // is not, and zero goes with either sign.
    const bool sameSign =
        (offset.m_nHours >= 0 && offset.m_nMinutes >= 0) || (offset.m_nHours <= 0 && offset.m_nMinutes <= 0);
    if (offset.m_nHours < -12 || offset.m_nHours > 15 || offset.m_nMinutes < -59 || offset.m_nMinutes > 59 ||
        !sameSign) {
        return kDateTimeFailed;
    }
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    if (!s.m_pBackend->MayChange()) {
        return kDateTimeAccessDenied;
    }
    // The named zone and the daylight saving switch are kept but have no effect while the offset
    // is fixed. The instant shown by the clock does not change, only its local reading.
    s.m_bFixed = true;
    s.m_nFixedSeconds = (offset.m_nHours * 60 + offset.m_nMinutes) * 60;
    return kDateTimeOk;
}

bool IsDaylightSavingUsed(bool& bUsed)
{
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    bUsed = s.FollowsRules() && s.HasDaylightRules(s.Now());
    return true;
}

int32_t SetDaylightSaving(bool bOn)
{
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    if (!s.m_pBackend->MayChange()) {
        return kDateTimeAccessDenied;
    }
    // The switch survives later zone changes by name or offset; only a new backend sets it back to
    // on.
    s.m_bDaylightSaving = bOn;
    return kDateTimeOk;
}

bool GetTimeZoneName(std::string& name)
{
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    if (!s.m_bFixed) {
        name = s.m_sZoneName;
    } else {
        const int32_t minutes = s.m_nFixedSeconds / 60;
        char text[16];
        // The sign comes from the total minutes, because zero hours would lose it: -1800 seconds
        // give "UTC-00:30".
        std::snprintf(text, sizeof(text), "UTC%c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                      std::abs(minutes) % 60);
        name = text;
    }
    return !name.empty();
}

int32_t SetTimeZoneByName(const std::string& name)
{
    cctz::time_zone zone;
    // The catalog is asked first, so names that cctz would load but the catalog does not list are
    // refused. Loading happens before the lock is taken, so other clock calls do not wait for file
    // access.
    if (!InCatalog(name) || !cctz::load_time_zone(name, &zone)) {
        return kDateTimeFailed;
    }
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    if (!s.m_pBackend->MayChange()) {
        return kDateTimeAccessDenied;
    }
    // Choosing a named zone ends a fixed offset.
    s.m_bFixed = false;
    s.m_sZoneName = name;
    s.m_Zone = zone;
    return kDateTimeOk;
}

int64_t InstrumentZoneOffsetAt(int64_t utcSeconds)
{
    SClockState& s = State();
    CMutexLock lock(s.m_Lock);
    const Clock::time_point at{Seconds(utcSeconds)};
    if (s.FollowsRules()) {
        // The result is in seconds east of UTC and holds for the given instant, not for the
        // current clock time, with daylight saving included.
        return s.m_Zone.lookup(std::chrono::time_point_cast<Seconds>(at)).offset;
    }
    return s.StandardOffset(at);
}

bool GetTimeZoneCatalog(std::string& text)
{
    bool first = true;
    for (const std::string& name : Catalog()) {
        // Names are quoted and separated by commas, as in "Africa/Abidjan","Africa/Accra", and are
        // added after whatever text already holds.
        if (!first) {
            text += ',';
        }
        first = false;
        text += '"';
        text += name;
        text += '"';
    }
    return true;
}

}  // namespace QvOrvane
