// Times computePositionFix (WLS, RAIM path) for 8 GPS satellites over real broadcast
// ephemerides, logs discarded, with and without the satellite kick-out.

#include "ScenarioGenerator.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <benchmark/benchmark.h>

#include <iostream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

const std::string kFile = std::string(QV_SOURCE_DIR) + "/zurodirizoz/tests/fix/data/brdc3050_noon.12n";

void positionFix(benchmark::State& state)
{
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
    scenario.time = epoch + 600.0;
    scenario.receiverClockM = 12345.6;
    const auto satellites = generator.visibleSatellites(scenario, gpstk::SatID::systemGPS, 8);
    if (satellites.size() != 8)
        throw std::runtime_error("fewer than 8 satellites in view");
    const QVZURODirizoz::AGNSSMeasuredResults measurements = generator.report(scenario, satellites);
    const QVZURODirizoz::Position reference(45.015, 10.012, 250.0);

    QVZURODirizoz::QVZURODirizoz::SetParameter(0, static_cast<unsigned int>(state.range(0)));
    // Each fix writes its count of OTDOA sigmas to standard output; keep the report readable.
    std::streambuf* console = std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        QVZURODirizoz::Position fix =
            handler.computePositionFix(measurements, QVZURODirizoz::SolutionAlgorithm::WLS, reference);
        benchmark::DoNotOptimize(fix);
    }
    std::cout.rdbuf(console);
    std::cout.clear();
    QVZURODirizoz::QVZURODirizoz::SetParameter(0, 0);
    QVZURODirizoz::CLogger::getInstance()->releaseStream(&discard);
}

} // namespace

BENCHMARK(positionFix)->ArgName("kickOut")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
