/*
 * Times one RAIM position solve of PRSolutionOtdoa on up to eight simulated GPS pseudoranges.
 * Scene loads broadcast ephemerides, picks satellites above the horizon of a fixed receiver and
 * stores their ranges; the benchmark builds it once and feeds it to a new solver in each
 * iteration.
 */
#include "SyntheticSky.hpp"

#include "gpstk/CivilTime.hpp"
#include "gpstk/PRSolutionOtdoa.hpp"
#include "gpstk/Rinex3EphemerisStore.hpp"
#include "gpstk/TropModel.hpp"

#include <benchmark/benchmark.h>

namespace {

struct Scene {
    gpstk::Rinex3EphemerisStore store;
    fixtest::Vec3 rx = fixtest::geodeticToEcef(48.1, 11.5, 520.0);
    gpstk::CommonTime T = gpstk::CivilTime(2012, 10, 31, 12, 30, 0.0, gpstk::TimeSystem::GPS);
    std::vector<gpstk::SatID> sats;
    std::vector<double> ranges;
    gpstk::CommonTime tr;

    Scene()
    {
        store.loadFile(QV_SOURCE_DIR "/toolkit/tests/fix/data/brdc3050_1200.12n");
        const gpstk::Position rxPos(rx[0], rx[1], rx[2]);
        for (int prn = 1; prn <= 32 && sats.size() < 8; ++prn) {
            const gpstk::SatID s(prn, gpstk::SatID::systemGPS);
            // The presence test comes first, since getXvt throws for a satellite without
            // ephemerides.
            if (store.isPresent(s) && rxPos.elevationGeodetic(gpstk::Position(store.getXvt(s, T).x)) > 0.0) {
                const auto m = fixtest::measure(store, s, rx, T, 500.0);
                sats.push_back(s);
                ranges.push_back(m.pseudorange);
                // Overwritten for each accepted satellite, so the solve uses the receiver time of
                // the last one.
                tr = m.receiverTime;
            }
        }
    }
};

void BM_RaimFixEightSatellites(benchmark::State& state)
{
    // Static, so repeated calls of this function do not load the file again.
    static const Scene scene;
    const gpstk::SimpleTropModel trop(25.0, 980.0, 50.0);
    gpstk::Matrix<double> w(scene.sats.size(), scene.sats.size(), 0.0);
    for (std::size_t i = 0; i < scene.sats.size(); ++i)
        w(i, i) = 4.0;
    for (auto _ : state) {
        gpstk::PRSolutionOtdoa solver;
        solver.RMSLimit = 3.0e6;
        solver.SlopeLimit = 250.0;
        solver.ConvergenceLimit = 1e-8;
        solver.MaxNIterations = 300;
        // Copied in each iteration, so changes the solver makes to the list cannot reach the next
        // one.
        std::vector<gpstk::SatID> sats = scene.sats;
        std::vector<gpstk::SatID::SatelliteSystem> systems{gpstk::SatID::systemGPS};
        gpstk::Vector<double> resid;
        const int code =
            solver.RAIMCompute(scene.tr, sats, systems, scene.ranges, w, &scene.store, &trop,
                               gpstk::Matrix<double>(1, 4, 0.0), gpstk::Matrix<double>(0, 4), false, resid);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(solver.Solution);
    }
    state.counters["satellites"] = static_cast<double>(scene.sats.size());
}
BENCHMARK(BM_RaimFixEightSatellites);

}  // namespace
