// Times computePositionFix (WLS, RAIM path) for 8 GPS satellites over real broadcast
// ephemerides, logs discarded, with and without the satellite kick-out; and the same fix
// through the C interface's CallComputeUEPosition_tod22b with both logs written to files.

#include "ScenarioGenerator.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <WrapperDll.h>

#include <gpstk/CivilTime.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// QV_SOURCE_DIR must expand to a string literal at build time. Both benchmarks load this one file,
// for the handler under test and again for the simulated sky, so the solver and the measurements
// share the same orbits.
const std::string kFile = std::string(QV_SOURCE_DIR) + "/zurodirizoz/tests/fix/data/brdc3050_noon.12n";

// The handler, sky and scenario are built before the loop, so only computePositionFix is timed.
// The argument, 0 or 1, is passed to SetParameter(0, ...).
void positionFix(benchmark::State& state)
{
    // A stream without a buffer has badbit set, so inserting into it writes nothing.
    std::ostream discard(nullptr);
    QVZURODirizoz::QVZURODirizoz handler(&discard, &discard);
    const gpstk::CommonTime epoch =
        gpstk::CivilTime(2012, 10, 31, 12, 0, 0.0, gpstk::TimeSystem::GPS).convertToCommonTime();
    handler.initializeGPS_epoch(kFile, epoch, "", "", "");
    handler.initializeCommon("");

    gpstk::Rinex3EphemerisStore sky;
    sky.loadFile(kFile);
    const QVZURODirizozTest::ScenarioGenerator generator(sky);
    QVZURODirizozTest::Scenario scenario;
    scenario.truth = QVZURODirizoz::Position(45.0, 10.0, 300.0);
    // 600 s after the 12:00:00 epoch is 12:10:00, the same instant the C interface benchmark sets
    // directly.
    scenario.time = epoch + 600.0;
    scenario.receiverClockM = 12345.6;
    const auto satellites = generator.visibleSatellites(scenario, gpstk::SatID::systemGPS, 8);
    if (satellites.size() != 8)
        throw std::runtime_error("fewer than 8 satellites in view");
    const QVZURODirizoz::AGNSSMeasuredResults measurements = generator.report(scenario, satellites);
    // Differs from the true position by 0.015, 0.012 and 50 in its three coordinates, so the fix
    // does not start from the answer.
    const QVZURODirizoz::Position reference(45.015, 10.012, 250.0);

    // A static setting that outlives this handler, hence the reset to 0 after the loop; otherwise
    // the value 1 would carry over into later benchmarks.
    QVZURODirizoz::QVZURODirizoz::SetParameter(0, static_cast<unsigned int>(state.range(0)));
    // Each fix writes its count of OTDOA sigmas to standard output; keep the report readable.
    std::streambuf* console = std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        QVZURODirizoz::Position fix =
            handler.computePositionFix(measurements, QVZURODirizoz::SolutionAlgorithm::WLS, reference);
        benchmark::DoNotOptimize(fix);
    }
    // The buffer must be back before this function returns, because the benchmark report may go to
    // standard output as well.
    std::cout.rdbuf(console);
    std::cout.clear();
    QVZURODirizoz::QVZURODirizoz::SetParameter(0, 0);
    // The discard stream is a local variable, so the logger has to let go of it before it is
    // destroyed.
    QVZURODirizoz::CLogger::getInstance()->releaseStream(&discard);
}

// The device report in the C interface's record: satellites from 0, code phase in 2^-21 ms.
std::unique_ptr<WrapperDll::_MEASUREMENTS> toRecord(const QVZURODirizoz::AGNSSMeasuredResults& report)
{
    auto m = std::make_unique<WrapperDll::_MEASUREMENTS>();
    // The counts must start at zero, because each one serves below as the index of the next free
    // element and is then incremented.
    std::memset(m.get(), 0, sizeof(WrapperDll::_MEASUREMENTS));
    for (const auto& [gnssKey, system] : report.getAllResults()) {
        WrapperDll::_MEAS_GNSS_ELEMENT& gnss = m->meas_gnss_element[m->numGnss++];
        gnss.gnssId = WrapperDll::GPS;
        for (const auto& [signalKey, signal] : system.getAllResults()) {
            WrapperDll::_MEAS_SIGNAL_ELEMENT& sig = gnss.meas_signal_element[gnss.numSigs++];
            sig.signalId = signal.SignalId();
            for (const auto& [satId, sat] : signal.getAllResults()) {
                WrapperDll::_MEAS_SAT_ELEMENT& e = sig.meas_sat_element[sig.numSats++];
                // Satellite 1 becomes 0 and satellite 32 becomes 31.
                e.satId = static_cast<int32_t>(satId.getSatId()) - 1;
                e.cno = static_cast<int32_t>(std::lround(sat.getC_N()));
                // Sent as a whole number of steps of 0.2: a Doppler of 100.0 becomes 500.
                e.doppler = static_cast<int32_t>(std::lround(sat.getDoppler() / 0.2));
                // 2097152 is 2^21, so a phase of 0.5 ms becomes 1048576.
                e.codePhase = static_cast<uint64_t>(std::llround(sat.getPhaseMs() * 2097152.0));
                e.multipathIndicator = sat.getMPError();
                e.rmsError = sat.getRMSError();
            }
        }
    }
    return m;
}

// Turns a non-zero status of the C interface into an exception that names the failed call.
void check(uint32_t status, char* error, const char* what)
{
    if (status != 0) {
        // The text is copied before the library's buffer is released; a null pointer gives an
        // empty text.
        const std::string text = std::string(what) + ": " + (error ? error : "");
        WrapperDll::CallReleaseErrorText(error);
        throw std::runtime_error(text);
    }
}

void uePositionThroughCInterface(benchmark::State& state)
{
    using namespace WrapperDll;
    // A writable array, because mkdtemp replaces the six X characters in place.
    char folder[] = "/tmp/handler_fix_bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        throw std::runtime_error("cannot make a folder for the logs");
    const std::string normalLog = std::string(folder) + "/normal.log";
    const std::string debugLog = std::string(folder) + "/debug.log";

    // Starts non-zero, so a call that never sets it is treated as failed by check.
    uint32_t status = 1;
    char* error = nullptr;
    const unsigned mjd = CallConvertCivilTime2MJD(&status, &error, 2012, 10, 31, 12, 0, 0.0);
    check(status, error, "CallConvertCivilTime2MJD");
    // The start time is noon in milliseconds of the day, 43200000.
    const unsigned id = CallInitialize(&status, &error, normalLog.c_str(), debugLog.c_str(), mjd, 12 * 3600000);
    check(status, error, "CallInitialize");
    CallAddGNSS(&status, &error, id, GPS, kFile.c_str(), "", "", "", "");
    check(status, error, "CallAddGNSS");

    gpstk::Rinex3EphemerisStore sky;
    sky.loadFile(kFile);
    const QVZURODirizozTest::ScenarioGenerator generator(sky);
    QVZURODirizozTest::Scenario scenario;
    scenario.truth = QVZURODirizoz::Position(45.0, 10.0, 300.0);
    scenario.time = gpstk::CivilTime(2012, 10, 31, 12, 10, 0.0, gpstk::TimeSystem::GPS).convertToCommonTime();
    scenario.receiverClockM = 12345.6;
    const auto satellites = generator.visibleSatellites(scenario, gpstk::SatID::systemGPS, 8);
    if (satellites.size() != 8)
        throw std::runtime_error("fewer than 8 satellites in view");
    const auto measurements = toRecord(generator.report(scenario, satellites));
    _POSITION reference{1, 45.015, 10.012, 1, 250.0, 0.0};
    _POSITION result{};

    std::streambuf* console = std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        // 12:10:00 is 600000 ms into the hour; the reference time is 12:05.
        CallComputeUEPosition_tod22b(&status, &error, id, &result, &reference, static_cast<int>(mjd),
                                     12 * 3600000 + 300000, 600000, TS_GPS, measurements.get());
        // Only leaves the loop here; SkipWithError follows after the clean-up, so the logs are
        // closed and the folder is removed on failure too.
        if (status != 0)
            break;
        benchmark::DoNotOptimize(result);
    }
    std::cout.rdbuf(console);
    std::cout.clear();
    // Saved now, together with the error text, because DisposeWrapper below writes to the same
    // status and error variables.
    const bool failed = status != 0;
    std::string text = error ? error : "";
    CallReleaseErrorText(error);
    DisposeWrapper(&status, &error);  // closes the logs
    CallReleaseErrorText(error);
    // Includes the few lines of the set-up.
    state.counters["log_bytes_per_fix"] = benchmark::Counter(
        static_cast<double>(std::filesystem::file_size(normalLog) + std::filesystem::file_size(debugLog)),
        benchmark::Counter::kAvgIterations);
    // Comes after the counter above, which still needs the sizes of both log files.
    std::filesystem::remove_all(folder);
    if (failed)
        state.SkipWithError(("CallComputeUEPosition_tod22b failed: " + text).c_str());
}

}  // namespace

// Registers two runs, kickOut 0 and kickOut 1, so their times can be compared.
BENCHMARK(positionFix)->ArgName("kickOut")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(uePositionThroughCInterface)->Unit(benchmark::kMicrosecond);
