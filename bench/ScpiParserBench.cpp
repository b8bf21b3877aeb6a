// One program message of ten commands parsed and executed, unit by unit, as
// an SCPI manager runs it.
#include <benchmark/benchmark.h>

#include <string>

#include "PlainParserWorld.h"

namespace {

const std::string kMessage =
    "SYST:TIME 12.50E1;DATE 7;:SYSTEM:FREQUENCY 1.5 KHZ;:MEAS2:VOLT3?;:SYST:MODE FAST;"
    "NAME 'probe';COUN 42;TIME?;:LOCK?;:SYST:TIME #HFF\n";

void ParseTenCommands(benchmark::State& state)
{
    QvParserTest::CPlainParserWorld world;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.RunMessage(kMessage.data(), kMessage.size(), 100));
    }
    if (world.sink.calls != 10 * static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("not every command was executed");
    }
    state.SetItemsProcessed(10 * state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(kMessage.size()) * state.iterations());
}
BENCHMARK(ParseTenCommands);

}  // namespace
