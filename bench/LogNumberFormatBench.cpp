// logNumberText over values of the magnitudes the fix logs write (coordinates, velocities,
// clock terms, residuals, matrix entries), one benchmark per notation and precision.

#include "LogNumberFormat.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace {

// Values of random sign and magnitudes spread evenly over the decades from 10^low to 10^high.
std::vector<double> spread(double low, double high)
{
    std::mt19937_64 random(20121031);
    std::uniform_real_distribution<double> decade(low, high);
    std::vector<double> values(256);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = (i % 3 == 0 ? -1.0 : 1.0) * std::pow(10.0, decade(random));
    return values;
}

void formatAll(benchmark::State& state, std::chars_format format, int precision, const std::vector<double>& values)
{
    char text[512];
    for (auto _ : state)
        for (double v : values) {
            benchmark::DoNotOptimize(QVZURODirizoz::logNumberText(v, format, precision, text, sizeof text));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(static_cast<long long>(state.iterations() * values.size()));
}

void general(benchmark::State& state)
{
    formatAll(state, std::chars_format::general, static_cast<int>(state.range(0)), spread(-5.0, 8.0));
}
BENCHMARK(general)->Arg(1)->Arg(2)->Arg(6)->Arg(9);

void fixed(benchmark::State& state)
{
    formatAll(state, std::chars_format::fixed, static_cast<int>(state.range(0)), spread(-5.0, 5.0));
}
BENCHMARK(fixed)->Arg(3)->Arg(9);

void fixedZero(benchmark::State& state)
{
    formatAll(state, std::chars_format::fixed, 9, std::vector<double>(256, 0.0));
}
BENCHMARK(fixedZero);

void scientific(benchmark::State& state)
{
    formatAll(state, std::chars_format::scientific, static_cast<int>(state.range(0)), spread(-5.0, 8.0));
}
BENCHMARK(scientific)->Arg(6);

}  // namespace
