// Loading the largest navigation file of the test data (GLONASS, RINEX 2)
// and computing 10,000 satellite positions from it; the same for the GPS
// file of that day, whose orbits are Keplerian.

#include <gpstk/Rinex3EphemerisStore.hpp>

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

using namespace gpstk;

namespace {
const std::string dataDir = std::string(QV_SOURCE_DIR) + "/toolkit/tests/ephemeris/data/";

/// 10,000 requests spread over the ephemerides of the store, each well
/// inside the interval the ephemeris serves (GLONASS: 800 s around the
/// epoch; GPS: up to 1600 s after toe).
std::vector<std::pair<SatID, CommonTime>> requests(const Rinex3EphemerisStore& s, bool glonass)
{
    std::vector<std::pair<SatID, CommonTime>> all;
    std::vector<std::pair<SatID, CommonTime>> epochs;
    if (glonass) {
        for (const SatID& sat : s.getGLOEphemerisStore().getSatList())
            for (const GloEphemeris* e : s.getGLOEphemerisStore().getEphemerides(sat))
                epochs.emplace_back(sat, e->getEpochTime());
    } else {
        for (const SatID& sat : s.getOrbitEphStore().getSatList())
            for (const OrbitEph* e : s.getOrbitEphStore().getEphemerides(sat))
                epochs.emplace_back(sat, e->ctToe);
    }
    for (std::size_t i = 0; all.size() < 10000; ++i) {
        const auto& [sat, t] = epochs[i % epochs.size()];
        const double offset = static_cast<double>((i * 37) % 1600) - (glonass ? 800.0 : 0.0);
        all.emplace_back(sat, t + offset);
    }
    return all;
}

void loadFile(benchmark::State& state, const std::string& name)
{
    for (auto _ : state) {
        Rinex3EphemerisStore store;
        benchmark::DoNotOptimize(store.loadFile(dataDir + name));
    }
}

void positions(benchmark::State& state, const std::string& name, bool glonass)
{
    Rinex3EphemerisStore store;
    store.loadFile(dataDir + name);
    const auto todo = requests(store, glonass);
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& [sat, t] : todo)
            sum += store.getXvt(sat, t).x[0];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(todo.size()));
}
}  // namespace

static void BM_LoadGlonassFile(benchmark::State& s)
{
    loadFile(s, "brdc3050.12g");
}
static void BM_GlonassPositions10000(benchmark::State& s)
{
    positions(s, "brdc3050.12g", true);
}
static void BM_LoadGpsFile(benchmark::State& s)
{
    loadFile(s, "brdc3050.12n");
}
static void BM_GpsPositions10000(benchmark::State& s)
{
    positions(s, "brdc3050.12n", false);
}

BENCHMARK(BM_LoadGlonassFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlonassPositions10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGpsFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpsPositions10000)->Unit(benchmark::kMillisecond);
