// UTF-8 string: short appends, case mapping on the ASCII and the wide path,
// UTF-16 input.
#include "QvStringEx.h"

#include <benchmark/benchmark.h>

using Str = QvUtilityLib::CQvStringEx<64>;

static void ShortAppends(benchmark::State& state)
{
    for (auto _ : state) {
        // A new string per pass keeps the result at SYST:ERR-113 instead of growing.
        Str s;
        s.Append("SYST").Append(':').Append("ERR").AppendInt32(-113);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(ShortAppends);

static void MakeUpperAscii(benchmark::State& state)
{
    for (auto _ : state) {
        // MakeUpper works in place, so the lower-case text is rebuilt, and that timed, on each
        // pass.
        Str s("measure:scalar:voltage:dc");
        s.MakeUpper();
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(MakeUpperAscii);

static void MakeUpperWide(benchmark::State& state)
{
    for (auto _ : state) {
        // C3 A9 is the two-byte UTF-8 form of U+00E9; the escape ends there because s is no hex
        // digit.
        Str s("m\xC3\xA9sure:scalar:voltage:dc");
        s.MakeUpper();
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(MakeUpperWide);

static void AppendUtf16(benchmark::State& state)
{
    // Each of the 200 units takes two bytes in UTF-8, 400 in total.
    const std::u16string text(200, u'\u00E9');
    for (auto _ : state) {
        Str s;
        s.AppendUtf16(text.c_str());
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(AppendUtf16);
