// The worker's time, UTC and ionospheric models: flat arrays of doubles built from the
// time-system corrections, leap seconds and ionospheric sets of the combined store.
// Every array is zero-filled first, so an element that no correction supplies reads 0.

#include "QVZURODirizozImpl.hpp"

#include <gpstk/CivilTime.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/IonoCorr.hpp>
#include <gpstk/TimeSystemCorrection.hpp>

#include <cmath>
#include <memory>
#include <string>

namespace QVZURODirizoz {

namespace {

constexpr std::size_t kTimeModelLength = 7;
constexpr std::size_t kUtcModelLength = 8;
constexpr std::size_t kUtcModel5Length = 6;
constexpr std::size_t kIonoModelLength = 8;
// BeiDou time runs 14 s behind GPS time; BeiDou week 0 is GPS week 1356.
constexpr int kBdtGpsLeapSeconds = 14;
constexpr long kBdsWeekOffset = 1356;

std::unique_ptr<double[]> zeroArray(std::size_t length)
{
    return std::unique_ptr<double[]>(new double[length]());
}

// The first correction of the store, in its key order, that converts between a and b.
const gpstk::TimeSystemCorrection* findConverter(const gpstk::Rinex3EphemerisStore& store, gpstk::TimeSystem a,
                                                 gpstk::TimeSystem b)
{
    for (const auto& [name, correction] : store.getTimeCorrMap())
        if (correction.isConverterFor(a, b))
            return &correction;
    return nullptr;
}

// A header of a BeiDou-only navigation file: its system field names BeiDou (code C)
// alone, as in "C", "C: BDS" or the toolkit's "C: (BDS)".
bool beidouHeader(const std::string& systemText)
{
    return !systemText.empty() && systemText[0] == 'C';
}

// The GPS-UTC leap-second count of the store. A BeiDou header gives BeiDou time minus
// UTC; its count is taken as GPS-based already only for 15 with a UTC-BeiDou correction
// of reference week 313, 334 or 335.
int storeLeapSeconds(const gpstk::Rinex3EphemerisStore& store)
{
    const int leap = store.getLeapSecondRecord().leapSeconds;
    if (!beidouHeader(store.getHeaderSystemText()))
        return leap;
    for (const auto& [name, correction] : store.getTimeCorrMap()) {
        if (!correction.isConverterFor(gpstk::TimeSystem::UTC, gpstk::TimeSystem::BDT))
            continue;
        const long week = correction.refWeek;
        if ((week == 313 || week == 334 || week == 335) && leap == 15)
            return 15;
    }
    return leap + kBdtGpsLeapSeconds;
}

// Remainder of the signed division: 0 to 255 for a non-negative week.
double mod256(long week)
{
    return static_cast<double>(week % 256);
}

// The end of the time's half-year: 30 June before July, else 31 December, same year and
// time of day, in the time's own system.
gpstk::GPSWeekSecond halfYearEnd(const gpstk::CommonTime& time)
{
    const gpstk::CivilTime civil(time);
    const int month = civil.month < 7 ? 6 : 12;
    const int day = civil.month < 7 ? 30 : 31;
    const gpstk::CivilTime end(civil.year, month, day, civil.hour, civil.minute, civil.second, civil.getTimeSystem());
    return gpstk::GPSWeekSecond(end.convertToCommonTime());
}

int dayOfWeek(const gpstk::GPSWeekSecond& moment)
{
    return static_cast<int>(moment.getSOW() / 86400.0);
}

// The store's next leap-second event in GPS reckoning: GPS-UTC counts before and after,
// the GPS week and the day number 1 to 7 at whose end it takes effect. With no event
// announced the count stays: the day is the end of the time's half-year.
struct LeapEvent {
    int current;
    int future;
    long week;
    int day;
};

LeapEvent leapEvent(const gpstk::Rinex3EphemerisStore& store, const gpstk::CommonTime& time)
{
    const int current = storeLeapSeconds(store);
    const gpstk::Rinex3EphemerisStore::LeapSeconds& record = store.getLeapSecondRecord();
    if (record.weekNumber == 0) {
        const gpstk::GPSWeekSecond end = halfYearEnd(time);
        return {current, current, static_cast<long>(end.getWeek()), dayOfWeek(end) + 1};
    }
    // A BeiDou header counts BeiDou time minus UTC and BeiDou weeks and days (0 to 6).
    const int shift = current - record.leapSeconds;
    if (beidouHeader(store.getHeaderSystemText()))
        return {current, record.leapDelta + shift, record.weekNumber + kBdsWeekOffset, record.dayNumber + 1};
    return {current, record.leapDelta + shift, record.weekNumber, record.dayNumber};
}

}  // namespace

const double* QVZURODirizozImpl::GetGNSSTimeModel(gpstk::CommonTime time, gpstk::TimeSystem targetSystem) const
{
    const gpstk::GPSWeekSecond week(time);
    std::unique_ptr<double[]> model = zeroArray(kTimeModelLength);
    model[0] = week.getSOW();
    model[4] = 1.0;
    if (const gpstk::TimeSystemCorrection* c = findConverter(*m_rinEphemeris, gpstk::TimeSystem::GPS, targetSystem)) {
        model[1] = c->A0;
        model[2] = c->A1;
        model[5] = static_cast<double>(c->refWeek);
    } else {
        model[5] = static_cast<double>(week.getWeek());
        CLogger::getInstance()->getNormal() << "No Time conversion found, adding zero difference." << std::endl;
    }
    if (targetSystem == gpstk::TimeSystem::BDT)
        model[6] = static_cast<double>(kBdtGpsLeapSeconds);
    else if (targetSystem == gpstk::TimeSystem::GAL)
        model[6] = 0.0;
    else
        model[6] = static_cast<double>(storeLeapSeconds(*m_rinEphemeris));
    return model.release();
}

const double* QVZURODirizozImpl::getUTCMod1(gpstk::CommonTime time, gpstk::TimeSystem timeSystem) const
{
    const gpstk::Rinex3EphemerisStore& store = *m_rinEphemeris;
    std::unique_ptr<double[]> model = zeroArray(kUtcModelLength);
    const LeapEvent event = leapEvent(store, time);
    if (const gpstk::TimeSystemCorrection* c = findConverter(store, timeSystem, gpstk::TimeSystem::UTC)) {
        model[0] = c->A1;
        model[1] = c->A0;
        model[2] = static_cast<double>(c->refSOW);
        model[3] = mod256(c->refWeek);
    }
    // The leap-second counts come from the header, with or without a correction.
    model[4] = static_cast<double>(event.current);
    model[5] = mod256(event.week);
    model[6] = static_cast<double>(event.day);
    model[7] = static_cast<double>(event.future);
    return model.release();
}

const double* QVZURODirizozImpl::getUTCMod3(gpstk::CommonTime time) const
{
    std::unique_ptr<double[]> model = zeroArray(kUtcModelLength);
    const gpstk::CivilTime civil(time);
    const gpstk::CommonTime periodStart =
        gpstk::CivilTime(civil.year - civil.year % 4, 1, 1, 0, 0, 0.0, time.getTimeSystem()).convertToCommonTime();
    model[0] = std::floor((time - periodStart) / 86400.0) + 1.0;
    if (const gpstk::TimeSystemCorrection* c =
            findConverter(*m_rinEphemeris, gpstk::TimeSystem::GLO, gpstk::TimeSystem::UTC))
        model[1] = c->A0;
    // B1, B2 and KP are not broadcast here: elements 2 to 4 stay 0.
    return model.release();
}

const double* QVZURODirizozImpl::getUTCMod5(gpstk::CommonTime time) const
{
    const gpstk::Rinex3EphemerisStore& store = *m_rinEphemeris;
    std::unique_ptr<double[]> model = zeroArray(kUtcModel5Length);
    // BeiDou time minus UTC is GPS time minus UTC less 14 s, before and after the event.
    const LeapEvent event = leapEvent(store, time);
    if (const gpstk::TimeSystemCorrection* c = findConverter(store, gpstk::TimeSystem::BDT, gpstk::TimeSystem::UTC)) {
        model[0] = c->A1;
        model[1] = c->A0;
    }
    model[2] = static_cast<double>(event.current - kBdtGpsLeapSeconds);
    model[3] = mod256(event.week - kBdsWeekOffset);
    model[4] = static_cast<double>(event.day - 1);
    model[5] = static_cast<double>(event.future - kBdtGpsLeapSeconds);
    return model.release();
}

const double* QVZURODirizozImpl::getIonoKlobuchar(gpstk::CommonTime) const
{
    std::unique_ptr<double[]> model = zeroArray(kIonoModelLength);
    for (const auto& [name, corr] : m_rinEphemeris->getIonoCorrMap()) {
        if (corr.type == gpstk::IonoCorr::GPSA)
            for (int i = 0; i < 4; ++i)
                model[i] = corr.param[i];
        else if (corr.type == gpstk::IonoCorr::GPSB)
            for (int i = 0; i < 4; ++i)
                model[4 + i] = corr.param[i];
    }
    return model.release();
}

const double* QVZURODirizozImpl::getIonoNeQuick(gpstk::CommonTime) const
{
    std::unique_ptr<double[]> model = zeroArray(kIonoModelLength);
    for (const auto& [name, corr] : m_rinEphemeris->getIonoCorrMap())
        if (corr.type == gpstk::IonoCorr::GAL)
            for (int i = 0; i < 3; ++i)
                model[i] = corr.param[i];
    // The five storm flags (elements 3 to 7) are never raised.
    return model.release();
}

void QVZURODirizozImpl::releaseArray(const double* array)
{
    delete[] array;
}

}  // namespace QVZURODirizoz
