// Header-map lookups and number parsing as the SCPI parser uses them.
#include "QvConversions.h"
#include "QvMap.h"
#include "QvStringEx.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {
using Text = QvUtilityLib::CQvStringEx<64>;

// Keys share an 18-character prefix, as in CONF:GNSS:LBS:NODE7:VAL for i = 7, so no two differ
// before character 19.
std::vector<Text> HeaderKeys(int n)
{
    std::vector<Text> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i)
        keys.emplace_back(("CONF:GNSS:LBS:NODE" + std::to_string(i) + ":VAL").c_str());
    return keys;
}

void BM_MapLookupHit(benchmark::State& state)
{
    const std::vector<Text> keys = HeaderKeys(static_cast<int>(state.range(0)));
    QvUtilityLib::CQvMap<Text, uint8_t> map(500);
    for (const Text& k : keys)
        map.SetAt(k, 1);
    // Steps through the keys in insertion order and wraps, 99 to 0 for 100 keys, so each lookup
    // hits; the modulo needs at least one key.
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Lookup(keys[i]));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_MapLookupHit)->Arg(100)->Arg(10000);

void BM_MapBuild(benchmark::State& state)
{
    const std::vector<Text> keys = HeaderKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Constructed inside the loop so that each pass fills a new map; its construction and
        // destruction are timed too, building the keys is not.
        QvUtilityLib::CQvMultiMap<Text, uint32_t> map(500);
        for (uint32_t j = 0; j < keys.size(); ++j)
            map.Insert(keys[j], j);
        benchmark::DoNotOptimize(map.GetCount());
    }
}
BENCHMARK(BM_MapBuild)->Arg(1000);

void BM_ParseDecimalInt32(benchmark::State& state)
{
    int32_t out = 0;
    for (auto _ : state) {
        // The lowest int32_t: its magnitude is one above the highest, so it cannot be parsed as a
        // positive int32_t and then negated.
        benchmark::DoNotOptimize(QvUtilityLib::ParseDecimalInt32("-2147483648", &out, true));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ParseDecimalInt32);

void BM_StringToDouble(benchmark::State& state)
{
    double out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QvUtilityLib::StringToDouble("1.2345678e+06", &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StringToDouble);
}  // namespace
