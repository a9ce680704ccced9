// The hex table conversion: 256 MiB of bytes into uppercase hex text through
// uppercaseHexByteStrings. Requirement: at least 1 GB/s of input. Baselines in
// the same binary: a memcpy of the output size (memory speed) and snprintf-free
// per-byte table appends into a std::string (what a naive exporter does).
#include "BenchSupport.h"
#include "core/HexText.h"

namespace {

void BM_WriteUppercaseHexBytes_vs_memcpy(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    static std::vector<char> out(2 * d.size());
    static std::vector<char> copy(2 * d.size());
    static std::vector<char> source(2 * d.size(), 'x');
    bench::compare(
        state, d.size(), "memcpy of the 512 MiB output",
        [&] {
            writeUppercaseHexBytes(d, out.data());
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            std::memcpy(copy.data(), source.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
        });
    state.counters["meets_1GBps"] = state.counters["ours_GBps"] >= 1.0 ? 1 : 0;
}

void BM_TableIndexPerByte(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    static std::vector<char> out(2 * d.size());
    bench::measure(state, d.size(), [&] {
        char* o = out.data();
        for (const uint8_t b : d) {
            std::memcpy(o, uppercaseHexByteStrings[b].data(), 2);
            o += 2;
        }
        benchmark::DoNotOptimize(out.data());
    });
}

} // namespace

BENCHMARK(BM_WriteUppercaseHexBytes_vs_memcpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_TableIndexPerByte)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK_MAIN();
