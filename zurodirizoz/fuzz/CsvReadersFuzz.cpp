// libFuzzer target of the handler's CSV readers. The first byte chooses the reader: GPS
// ephemeris, ionospheric, time-correction, way-point or base-station almanac file; the
// rest is the file. What a reader loads is then used: satellite states at the loaded
// times, the ionospheric delay, time conversions, way-point positions. A refusal is a
// std::exception or a gpstk::Exception; anything else is a finding.

#include "QVZURODirizozImpl.hpp"
#include "WorkerAccess.hpp"

#include <QVZURODirizoz/BSAlmanac.hpp>
#include <QVZURODirizoz/CLogger.hpp>
#include <QVZURODirizoz/GPSTOW.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/Position.hpp>

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

using namespace QVZURODirizoz;
using Access = QVZURODirizozImplTestAccess;

namespace {

enum class Reader { GpsEphemeris, Ionosphere, TimeCorrection, Waypoints, BaseStations, Count };

const char* suffix(Reader reader)
{
    switch (reader) {
    case Reader::GpsEphemeris: return "_qv_nav.csv";
    case Reader::Ionosphere: return "_qv_ion.txt";
    case Reader::TimeCorrection: return "_qv_utc.txt";
    case Reader::Waypoints: return ".wp";
    default: return "_bs.csv";
    }
}

template <typename F>
void refusalAllowed(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
    } catch (const gpstk::Exception&) {
    }
}

const gpstk::CommonTime& epoch()
{
    static const gpstk::CommonTime t =
        gpstk::CivilTime(2014, 10, 31, 12, 0, 0.0, gpstk::TimeSystem::GPS).convertToCommonTime();
    return t;
}

void useEphemerides(QVZURODirizozImpl& worker)
{
    const gpstk::Rinex3EphemerisStore& store = Access::combined(worker);
    const gpstk::OrbitEphStore& orbits = store.getOrbitEphStore();
    for (const gpstk::SatID& sat : orbits.getSatList())
        for (const gpstk::OrbitEph* eph : orbits.getEphemerides(sat))
            refusalAllowed([&] {
                store.getXvt(sat, eph->ctToe);
                worker.getGpsEphemeris().findEphemeris(sat, eph->ctToe);
            });
    refusalAllowed([&] { worker.isInitialized(true); });
}

void useIonosphere(QVZURODirizozImpl& worker)
{
    const gpstk::IonoModel& model = Access::ionoModel(worker);
    if (!model.isValid())
        return;
    const gpstk::Position receiver(48.1, 11.5, 520.0, gpstk::Position::Geodetic);
    refusalAllowed([&] { model.getCorrection(epoch(), receiver, 30.0, 120.0); });
}

void useTimeCorrections(QVZURODirizozImpl& worker)
{
    gpstk::Rinex3EphemerisStore& store = Access::combined(worker);
    for (gpstk::TimeSystem to : {gpstk::TimeSystem::UTC, gpstk::TimeSystem::GLO, gpstk::TimeSystem::GAL})
        refusalAllowed([&] { store.convertTimeSystem(epoch(), to); });
}

void useWaypoints(QVZURODirizozImpl& worker)
{
    for (unsigned now : {0u, 1u, 999u, 100000u, 604799999u})
        refusalAllowed([&] { worker.getWaypointPosition(GPSTOW(0), GPSTOW(now)); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cout.rdbuf(nullptr);  // store dumps and base-station coordinates
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto reader = static_cast<Reader>(data[0] % static_cast<unsigned>(Reader::Count));
    const std::string path = "/tmp/handler_csv_fuzz_" + std::to_string(getpid()) + suffix(reader);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }

    static std::ostream discard(nullptr);
    QVZURODirizozImpl worker(&discard, &discard);
    switch (reader) {
    case Reader::GpsEphemeris:
        refusalAllowed([&] { Access::loadGPS(worker, path, epoch()); });
        useEphemerides(worker);
        break;
    case Reader::Ionosphere:
        refusalAllowed([&] { Access::loadIonosphere(worker, path); });
        useIonosphere(worker);
        break;
    case Reader::TimeCorrection:
        refusalAllowed([&] { Access::readTimeCorrection(worker, path); });
        useTimeCorrections(worker);
        break;
    case Reader::Waypoints:
        refusalAllowed([&] { worker.readWaypoints(path); });
        useWaypoints(worker);
        break;
    default:
        refusalAllowed([&] {
            const QVZURODirizozOtdoa::BSAlmanac almanac(path, Position(48.1, 11.5, 520.0));
            almanac.getAlm();
        });
        break;
    }
    return 0;
}
