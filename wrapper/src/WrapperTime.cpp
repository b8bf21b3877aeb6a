// Civil-time, MJD and GNSS reference-time conversions, and the placement of UE
// measurement stamps against a reference time.

#include <Wrapper.hpp>

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/MJD.hpp>

#include <cstdint>
#include <iostream>

namespace WrapperDll {

namespace {

// Switches on the plain int so that a value outside the enumerators also ends at Unknown instead
// of being refused here.
gpstk::TimeSystem toToolkitSystem(TIMESYSTEM ts)
{
    switch (static_cast<int>(ts)) {
    case TS_GPS: return gpstk::TimeSystem::GPS;
    case TS_GLO: return gpstk::TimeSystem::GLO;
    case TS_GAL: return gpstk::TimeSystem::GAL;
    case TS_BDT: return gpstk::TimeSystem::BDT;
    case TS_UTC: return gpstk::TimeSystem::UTC;
    default: return gpstk::TimeSystem::Unknown;
    }
}

// The result is labelled Unknown because the civil fields do not say which system they belong to.
// Callers that need a system set it afterwards.
gpstk::CommonTime civilToCommon(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                double second)
{
    return gpstk::CivilTime(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                            static_cast<int>(hour), static_cast<int>(minute), second, gpstk::TimeSystem::Unknown)
        .convertToCommonTime();
}

// The whole fields are narrowed to 16 bits, while second keeps its fraction.
void writeDayTime(const gpstk::CivilTime& civil, _DAYTIME* out)
{
    out->year = static_cast<std::uint16_t>(civil.year);
    out->month = static_cast<std::uint16_t>(civil.month);
    out->day = static_cast<std::uint16_t>(civil.day);
    out->hour = static_cast<std::uint16_t>(civil.hour);
    out->minute = static_cast<std::uint16_t>(civil.minute);
    out->second = civil.second;
}

}  // namespace

// The toolkit counts whole days by the Julian day number that begins at noon of the date, so the
// subtraction leaves a half that the cast drops: 2444245 - 2400000.5 = 44244.5 gives 44244.
unsigned Wrapper::ConvertCivilTime2MJD(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                       double second)
{
    long dayCount = 0, sod = 0;
    double fsod = 0.0;
    gpstk::TimeSystem ts;
    civilToCommon(year, month, day, hour, minute, second).get(dayCount, sod, fsod, ts);
    return static_cast<unsigned>(static_cast<std::int64_t>(static_cast<double>(dayCount) - 2400000.5));
}

unsigned Wrapper::ConvertCivilTime2MSOD(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                        double second)
{
    long dayCount = 0, sod = 0;
    double fsod = 0.0;
    gpstk::TimeSystem ts;
    civilToCommon(year, month, day, hour, minute, second).get(dayCount, sod, fsod, ts);
    // At most 86399 seconds make 86399000 ms, which fits 32 bits. The fraction is added afterwards
    // and cut to a whole millisecond: 01:00:01.25 gives 3601000 + 250 = 3601250.
    const auto wholeMs = static_cast<std::int32_t>(sod * 1000);
    return static_cast<unsigned>(static_cast<std::int64_t>(static_cast<double>(wholeMs) + fsod * 1000.0));
}

// Shifts the civil time by the offset between the two systems. The input is read completely before
// out is written, so both pointers may name the same record.
void Wrapper::ConvertCivilTimeSystem(const _DAYTIME* in, TIMESYSTEM from, _DAYTIME* out, TIMESYSTEM to)
{
    gpstk::CommonTime t = civilToCommon(in->year, in->month, in->day, in->hour, in->minute, in->second);
    const gpstk::TimeSystem fromSystem = toToolkitSystem(from);
    const gpstk::TimeSystem toSystem = toToolkitSystem(to);
    t.setTimeSystem(fromSystem);
    // The offset is looked up for the input's date at the start of the day; the time of day is not
    // passed on.
    const double correction =
        gpstk::TimeSystem::Correction(fromSystem, toSystem, in->year, in->month, static_cast<double>(in->day));
    t.addSeconds(correction);
    writeDayTime(gpstk::CivilTime(t), out);
}

// Takes the instant as UTC, moves it to the time system of gnss and splits it into day, second and
// week fields. out is written at the end, after the steps that can refuse.
void Wrapper::GetReferenceTime(GNSS gnss, int mjd, int msOfDay, _REF_TIME* out)
{
    // 5e-10 days are 43.2 microseconds. The nudge outweighs the rounding of a day value held in a
    // double, so a whole millisecond does not fall just below itself and get cut to the previous
    // one.
    const double dayValue = static_cast<double>(mjd) + static_cast<double>(msOfDay) / 8.64e7 + 5e-10;
    gpstk::CommonTime t = gpstk::MJD(dayValue, gpstk::TimeSystem::Unknown).convertToCommonTime();

    long epochDay = 0;
    std::int32_t dayOffset = 0;
    switch (static_cast<int>(gnss)) {
    case GPS:
    // The values 3 and 5 share the epoch and time system of GPS.
    case 3:
    case 5:
        // epochDay uses the toolkit's day count, so a time on that day gets day number 0.
        epochDay = 2444245;
        t.setTimeSystem(gpstk::TimeSystem::GPS);
        break;
    case GLO:
        epochDay = 2450084;
        t.setTimeSystem(gpstk::TimeSystem::GLO);
        // Three hours, the lead of GLONASS time over UTC. It is added to the second fields below
        // and not to t itself.
        dayOffset = 10800;
        break;
    case GAL:
        epochDay = 2451413;
        t.setTimeSystem(gpstk::TimeSystem::GAL);
        break;
    case BDS:
        epochDay = 2453737;
        t.setTimeSystem(gpstk::TimeSystem::BDT);
        break;
    default: break;  // stays Unknown: the correction below refuses it
    }

    const gpstk::CivilTime civil(t);
    // Until here t holds UTC numbers under the label of the target system. Adding the offset makes
    // the numbers agree with the label, so the values below must be taken after this line.
    t.addSeconds(gpstk::TimeSystem::Correction(gpstk::TimeSystem::UTC, t.getTimeSystem(), civil.year, civil.month,
                                               static_cast<double>(civil.day)));
    // Week and time of week are counted from the GPS epoch whichever gnss was asked for.
    const gpstk::GPSWeekSecond week(t);
    const double secondOfDay = t.getSecondOfDay();

    std::int32_t dayCarry = 0;
    // The three hours can pass midnight: second 76000 gives 86800 / 86400 = 1, so the day number
    // goes up by one while the second of day wraps to 400.
    if (static_cast<int>(gnss) == GLO)
        dayCarry = (static_cast<std::int32_t>(secondOfDay + 0.5) + 10800) / 86400;

    // The cast to a signed integer drops the part of the day that has passed.
    const auto dayNumber =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(t.getDays() - static_cast<double>(epochDay) + dayCarry));
    out->dayNumber = dayNumber;
    // Splits the day number at 13 bits: 14245 gives day 6053 in cycle 1.
    out->day13b = dayNumber % 8192u;
    out->dayCycle = dayNumber / 8192u;
    out->secondOfDay = (static_cast<std::int32_t>(secondOfDay) + dayOffset) % 86400;
    out->msOfSecond = static_cast<std::int32_t>(secondOfDay * 1000.0) % 1000;
    // The modulus is needed without an offset as well: 86399.6 rounds to 86400 and wraps to 0.
    out->secondOfDayRounded = (static_cast<std::int32_t>(secondOfDay + 0.5) + dayOffset) % 86400;
    const std::int32_t fullWeek = week.getWeek();
    // Week 2100 is stored as 52 with cycle 2.
    out->week10b = static_cast<std::uint16_t>(fullWeek % 1024);
    out->weekCycle = static_cast<std::uint16_t>(fullWeek / 1024);
    // A week has 604800000 ms, which fits 32 bits. The next field counts steps of 80 ms, so 1000 s
    // gives 12500.
    out->towMs = static_cast<std::int32_t>(week.getSOW() * 1000.0);
    out->tow80ms = static_cast<std::int32_t>(week.getSOW() * 1000.0 / 80.0);
}

// Labels the given day and milliseconds with a system, without shifting them. A system not listed
// in the switch, TS_UTC included, is labelled GPS.
gpstk::CommonTime Wrapper::storeRefTime(std::uint64_t mjd, std::uint64_t msOfDay, TIMESYSTEM timeSystem)
{
    try {
        gpstk::CommonTime t =
            gpstk::MJD(static_cast<double>(mjd) + static_cast<double>(msOfDay) / 8.64e7, gpstk::TimeSystem::Unknown)
                .convertToCommonTime();
        switch (static_cast<int>(timeSystem)) {
        case TS_GLO: t.setTimeSystem(gpstk::TimeSystem::GLO); break;
        case TS_GAL: t.setTimeSystem(gpstk::TimeSystem::GAL); break;
        case TS_BDT: t.setTimeSystem(gpstk::TimeSystem::BDT); break;
        default: t.setTimeSystem(gpstk::TimeSystem::GPS); break;
        }
        return t;
    } catch (const std::exception& e) {
        m_normalLogFile << "[Wrapper::storeRefTime] Exception caught: " << e.what() << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Exception caught: " << e.what() << std::endl;
        throw;
    } catch (...) {
        m_normalLogFile << "[Wrapper::storeRefTime] Unknown Exception caught!" << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Unknown Exception caught!" << std::endl;
        throw;
    }
}

// Converts to UTC using the system label t carries, so the label must be set before the call. t is
// a copy, and the caller's time stays as it was.
_DAYTIME Wrapper::ConvertCommonTime2DayTime(gpstk::CommonTime t)
{
    const gpstk::CivilTime civil(t);
    t.addSeconds(gpstk::TimeSystem::Correction(t.getTimeSystem(), gpstk::TimeSystem::UTC, civil.year, civil.month,
                                               static_cast<double>(civil.day)));
    _DAYTIME result{};
    writeDayTime(gpstk::CivilTime(t), &result);
    return result;
}

namespace {

// Shared frame for the two fix-time conversions: runs the body, logs an exception and rethrows it.
// The log is passed in because a free function cannot reach the member.
template <class Body>
_DAYTIME guardedFixTime(LogFile& normalLog, Body&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        normalLog << "[Wrapper::ConvertUEFixTime_tow24b] Exception caught: " << e.what() << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Exception caught: " << e.what() << std::endl;
        throw;
    } catch (...) {
        normalLog << "[Wrapper::ConvertUEFixTime_tow24b] Unknown Exception caught!" << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Unknown Exception caught!" << std::endl;
        throw;
    }
}

}  // namespace

// The arguments are logged before the guarded part, so they are on record even when the conversion
// throws. A failure in storeRefTime is logged there and once more by the guard.
_DAYTIME Wrapper::ConvertUEFixTime_tod22b(std::uint64_t refMjd, std::uint64_t refMsOfDay, std::uint64_t tod22b,
                                          TIMESYSTEM timeSystem)
{
    m_debugLogFile << "p_ref_mjd: " << refMjd << std::endl;
    m_debugLogFile << "p_ref_msod: " << refMsOfDay << std::endl;
    m_debugLogFile << "tod22b: " << tod22b << std::endl;
    return guardedFixTime(m_normalLogFile, [&]() {
        const gpstk::CommonTime reference = storeRefTime(refMjd, refMsOfDay, timeSystem);
        QVZURODirizoz::AGNSSMeasuredResults results;
        // The raw count is handed over without scaling, together with the reference time. The
        // observation time must be read after this call, as it is set from these two values.
        results.setTOD_22b(static_cast<double>(tod22b), reference);
        return ConvertCommonTime2DayTime(results.getObsTime());
    });
}

// Has no time system argument: the reference is labelled GPS time, and the rest follows the path
// of ConvertUEFixTime_tod22b.
_DAYTIME Wrapper::ConvertUEFixTime_tow24b(std::uint64_t refMjd, std::uint64_t refMsOfDay, std::uint64_t tow24b)
{
    m_debugLogFile << "p_ref_mjd: " << refMjd << std::endl;
    m_debugLogFile << "p_ref_msod: " << refMsOfDay << std::endl;
    m_debugLogFile << "tow24b: " << tow24b << std::endl;
    return guardedFixTime(m_normalLogFile, [&]() {
        const gpstk::CommonTime reference = storeRefTime(refMjd, refMsOfDay, TS_GPS);
        QVZURODirizoz::AGNSSMeasuredResults results;
        results.setTOW_24b(static_cast<double>(tow24b), reference);
        return ConvertCommonTime2DayTime(results.getObsTime());
    });
}

}  // namespace WrapperDll
