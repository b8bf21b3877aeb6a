// One program message of ten commands parsed and executed, unit by unit, as
// an SCPI manager runs it; once with a sink that only looks at the texts, once
// with one that also converts every parameter as an application does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "PlainParserWorld.h"
#include "QvConversions.h"
#include "QvScpiParameter.h"

namespace {

using namespace QvOrvane;

const std::string kMessage =
    "SYST:TIME 12.50E1;DATE 7;:SYSTEM:FREQUENCY 1.5 KHZ;:MEAS2:VOLT3?;:SYST:MODE FAST;"
    "NAME 'probe';COUN 42;TIME?;:LOCK?;:SYST:TIME #HFF\n";

// Settings as an application keeps them, filled from the parameters: numbers
// through StringToDouble and the unit's multiplier, keyword values, texts and
// block bytes.
class ApplicationSink : public IQVScpiExecutionSink {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiExecutionSink*>(this) : nullptr;
    }
    int32_t Execute(IQVScpiParser*, uint32_t, uint32_t, uint32_t, uint8_t, const uint32_t (&suffixes)[32],
                    uint64_t count, const SScpiParameter* parameters, const char*, IQVScpiOutputBuffer*) override
    {
        channel = suffixes[0];
        for (uint64_t i = 0; i < count; ++i) {
            const SScpiParameter& p = parameters[i];
            switch (p.m_uKind) {
            case ScpiParameter_Numeric: {
                // The text is the number, then a space and the unit as given.
                const char* space = static_cast<const char*>(std::memchr(p.m_pText, ' ', p.m_uTextLength));
                const size_t length = space != nullptr ? static_cast<size_t>(space - p.m_pText) : p.m_uTextLength;
                char digits[SScpiParameter::kTextBufferSize];
                if (length >= sizeof digits) {
                    ++failures;
                    break;
                }
                std::memcpy(digits, p.m_pText, length);
                digits[length] = '\0';
                double value = 0;
                if (!QvUtilityLib::StringToDouble(digits, &value)) {
                    ++failures;
                }
                number = value * UnitMultiplier(p.m_iUnit);
                break;
            }
            case ScpiParameter_Keyword: choice = p.m_uValue; break;
            case ScpiParameter_NumericKeyword: limit = p.m_uValue; break;
            case ScpiParameter_String:
            case ScpiParameter_Expression: text.assign(p.m_pText, p.m_uTextLength); break;
            case ScpiParameter_Block: ReadBlock(p.m_pBlockData); break;
            default: break;
            }
        }
        benchmark::DoNotOptimize(number);
        return 0;
    }
    uint64_t failures = 0;

private:
    // The fixture's units: HZ, KHZ, MHZ, MV, DBUV, PCT.
    static double UnitMultiplier(int32_t unit)
    {
        static constexpr double kMultipliers[] = {1.0, 1.0, 1e3, 1e6, 1e-3, 1.0, 1e-2};
        return unit >= 0 && unit < 7 ? kMultipliers[unit] : 1.0;
    }
    void ReadBlock(IQVScpiBlockData* block)
    {
        bytes.clear();
        const char* piece = nullptr;
        uint64_t size = 0;
        while (block != nullptr && block->GetNextData(&piece, &size) == 0 && size != 0) {
            bytes.append(piece, size);
        }
    }
    uint32_t channel = 0;
    double number = 0;
    uint32_t choice = 0;
    uint32_t limit = 0;
    std::string text;
    std::string bytes;
};

void RunTenCommands(benchmark::State& state, QvParserTest::CPlainParserWorld& world)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.RunMessage(kMessage.data(), kMessage.size(), 100));
    }
    if (world.sink.calls != 10 * static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("not every command was executed");
    }
    state.SetItemsProcessed(10 * state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(kMessage.size()) * state.iterations());
}

void ParseTenCommands(benchmark::State& state)
{
    QvParserTest::CPlainParserWorld world;
    RunTenCommands(state, world);
}

void ParseAndConvertTenCommands(benchmark::State& state)
{
    QvParserTest::CPlainParserWorld world;
    ApplicationSink application;
    world.sink.application = &application;
    RunTenCommands(state, world);
    if (application.failures != 0) {
        state.SkipWithError("a number did not convert");
    }
}

// QV_BENCH_ITERATIONS=N runs each benchmark exactly N times, so that two runs
// under an instruction counter differ only in their number of messages.
const bool kRegistered = [] {
    const char* fixed = std::getenv("QV_BENCH_ITERATIONS");
    const long iterations = fixed != nullptr ? std::strtol(fixed, nullptr, 10) : 0;
    for (auto* b : {benchmark::RegisterBenchmark("ParseTenCommands", ParseTenCommands),
                    benchmark::RegisterBenchmark("ParseAndConvertTenCommands", ParseAndConvertTenCommands)}) {
        if (iterations > 0) {
            b->Iterations(iterations);
        }
    }
    return true;
}();

}  // namespace
