// The analysis reports on a 256 MiB random buffer. ratio = our speed / the
// baseline's, measured in the same iterations:
// - the Checksums report against MD5 alone (its slowest primitive);
// - byte frequency and the entropy map against a plain four-table byte count.
#include "BenchSupport.h"
#include "core/Checksum.h"
#include "tools/ByteCounts.h"
#include "tools/ByteFrequencyReport.h"
#include "tools/ChecksumReport.h"
#include "tools/EntropyMap.h"
#include "tools/SelectionStatistics.h"

#include <array>
#include <span>

namespace {

// Counts how often each byte value occurs, spreading neighbouring bytes over four tables that are
// added up at the end. In a run of equal bytes, consecutive increments then hit different
// counters, so none has to wait for the store just before it.
std::array<uint64_t, 256> plainFourTableCount(std::span<const uint8_t> d)
{
    std::array<std::array<uint64_t, 256>, 4> t{};
    size_t i = 0;
    // Testing i + 4 rather than d.size() - 4 keeps inputs shorter than four bytes from wrapping
    // the unsigned size. With 10 bytes this loop takes offsets 0 to 7, and the loop below adds 8
    // and 9 to table 0.
    for (; i + 4 <= d.size(); i += 4) {
        ++t[0][d[i]];
        ++t[1][d[i + 1]];
        ++t[2][d[i + 2]];
        ++t[3][d[i + 3]];
    }
    for (; i < d.size(); ++i)
        ++t[0][d[i]];
    std::array<uint64_t, 256> counts{};
    for (size_t v = 0; v < 256; ++v)
        counts[v] = t[0][v] + t[1][v] + t[2][v] + t[3][v];
    return counts;
}

void BM_ChecksumsReport_vs_MD5(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    bench::compare(
        state, d.size(), "MD5 alone", [&] { benchmark::DoNotOptimize(ChecksumReport::report("Full document", d)); },
        [&] { benchmark::DoNotOptimize(Checksum::md5(d)); });
}

// Shares its input and baseline with BM_ByteFrequency_vs_plain, so the two ratios can be set side
// by side: the bare counts here, the whole report there.
void BM_ByteCounts_vs_plain(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    bench::compare(
        state, d.size(), "plain four-table count", [&] { benchmark::DoNotOptimize(ByteCounts::count(d)); },
        [&] { benchmark::DoNotOptimize(plainFourTableCount(d)); });
}

void BM_ByteFrequency_vs_plain(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    bench::compare(
        state, d.size(), "plain four-table count",
        [&] { benchmark::DoNotOptimize(ByteFrequencyReport::report(d)); },
        [&] { benchmark::DoNotOptimize(plainFourTableCount(d)); });
}

// The map's work over every 4096-byte chunk of 256 MiB (the report itself reads
// at most 40,960,000 bytes; see the next benchmark).
void BM_EntropyChunks256MiB_vs_plain(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    bench::compare(
        state, d.size(), "plain four-table count",
        [&] {
            // Adding up the results makes every chunk's entropy count towards the value handed to
            // DoNotOptimize, so no call can be dropped as unused.
            double sum = 0;
            // subspan needs a full chunk left at each offset. That holds because 256 MiB is
            // exactly 65,536 chunks of 4096 bytes; a buffer with a partial last chunk would need a
            // shorter final length.
            for (size_t offset = 0; offset < d.size(); offset += EntropyMap::chunkBytes)
                sum += ChecksumReport::entropyValue(std::span<const uint8_t>(d).subspan(offset, EntropyMap::chunkBytes));
            benchmark::DoNotOptimize(sum);
        },
        [&] { benchmark::DoNotOptimize(plainFourTableCount(d)); });
}

void BM_EntropyMapReport_vs_plain(benchmark::State& state)
{
    // Both sides and the size passed to compare use this prefix, 10,000 chunks of 4096 bytes, so
    // the baseline doesn't count bytes the report would not read. first() requires the buffer to
    // be at least this long.
    const std::span<const uint8_t> d = std::span<const uint8_t>(bench::randomBuffer()).first(40'960'000);
    bench::compare(
        state, d.size(), "plain four-table count", [&] { benchmark::DoNotOptimize(EntropyMap::entropyMapReport(d)); },
        [&] { benchmark::DoNotOptimize(plainFourTableCount(d)); });
}

void BM_SelectionStatistics_vs_plain(benchmark::State& state)
{
    const auto& d = bench::randomBuffer();
    bench::compare(
        state, d.size(), "plain four-table count",
        [&] { benchmark::DoNotOptimize(SelectionStatistics::selectionStatisticsReport(d, "Document")); },
        [&] { benchmark::DoNotOptimize(plainFourTableCount(d)); });
}

} // namespace

// With UseManualTime the reported time is what the benchmark body sets for each iteration, not the
// loop's own duration, which covers both sides.
BENCHMARK(BM_ChecksumsReport_vs_MD5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ByteCounts_vs_plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ByteFrequency_vs_plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_EntropyChunks256MiB_vs_plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
// Each iteration here covers about 39 MiB instead of 256, so even 20 of them read less than the 10
// of the other counting benchmarks.
BENCHMARK(BM_EntropyMapReport_vs_plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_SelectionStatistics_vs_plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK_MAIN();
