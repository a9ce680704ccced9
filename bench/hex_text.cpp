// The hex table conversion: 256 MiB of bytes into uppercase hex text through
// uppercaseHexByteStrings. Requirement: at least 1 GB/s of input. Baselines in
// the same binary: a memcpy of the output size (memory speed) and snprintf-free
// per-byte table appends into a std::string (what a naive exporter does).
// Beside it the exporters' 16-byte blocks (HexBlock): the vector path against
// the table path of the same text.
#include "BenchSupport.h"
#include "core/HexBlock.h"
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

// A hex dump's hex and text columns, 16 bytes at a time (64 characters each).
template <bool Vector>
void putDumpColumns(const std::vector<uint8_t>& d, char* out)
{
    for (size_t i = 0; i + 16 <= d.size(); i += 16, out += 64) {
        if constexpr (Vector) {
            HexBlock::putSpacedHex16(out, d.data() + i);
            HexBlock::putPrintable16(out + 48, d.data() + i);
        } else {
            HexBlock::portable::putSpacedHex16(out, d.data() + i);
            HexBlock::portable::putPrintable16(out + 48, d.data() + i);
        }
    }
}

void BM_HexBlocks_vs_tables(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    static std::vector<char> out(4 * d.size());
    bench::compare(
        state, d.size(), "the same columns from the byte tables",
        [&] {
            putDumpColumns<true>(d, out.data());
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            putDumpColumns<false>(d, out.data());
            benchmark::DoNotOptimize(out.data());
        });
    state.SetLabel(HexBlock::hasVectorPath() ? "vector path" : "no vector path on this processor");
}

} // namespace

BENCHMARK(BM_HexBlocks_vs_tables)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_WriteUppercaseHexBytes_vs_memcpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_TableIndexPerByte)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK_MAIN();
