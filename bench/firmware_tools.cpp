// The JSON preset rule over a 256 MiB document (rare matches that grow it,
// dense one-byte matches, and a 1,024-byte find that nearly matches everywhere),
// beside a baseline that only finds the same matches with memmem and copies
// the bytes once; the hex patch writer and reader at the 16 MiB patch limit;
// the option ROM report on a small image.
#include "BenchSupport.h"

#include "tools/JSONPresetApplication.h"
#include "tools/PciRomInfo.h"
#include "tools/QuorvanePatch.h"

#include <QByteArray>

#include <cstring>
#include <limits>

namespace {

constexpr int64_t unlimited = std::numeric_limits<int64_t>::max();

// Finds every occurrence with memmem and builds the output with plain copies.
size_t memmemReplaceAll(std::span<const uint8_t> source, std::span<const uint8_t> find,
    std::span<const uint8_t> replacement)
{
    ByteBuffer out;
    // Enough when the replacement is no longer than the find; otherwise the vector may reallocate
    // while it grows, and that counts in the baseline's time.
    out.reserve(source.size());
    const uint8_t* at = source.data();
    const uint8_t* end = source.data() + source.size();
    size_t count = 0;
    // The find must not be empty: memmem would then return the start of the range each time and
    // the loop would not advance.
    while (const void* hit = memmem(at, size_t(end - at), find.data(), find.size())) {
        const auto* p = static_cast<const uint8_t*>(hit);
        out.insert(out.end(), at, p);
        out.insert(out.end(), replacement.begin(), replacement.end());
        // Resuming after the whole match keeps matches from overlapping: "aa" in "aaaa" counts 2,
        // not 3.
        at = p + find.size();
        ++count;
    }
    // Copies what follows the last match, or the whole source when there was none.
    out.insert(out.end(), at, end);
    benchmark::DoNotOptimize(out.data());
    return count;
}

void rule(benchmark::State& state, std::span<const uint8_t> source, std::vector<uint8_t> find,
    std::vector<uint8_t> replacement)
{
    std::vector<int64_t> bookmarks;
    // The source must hold at least 1,000 bytes, or the step is 0 and the loop never ends. For 256
    // MiB the step is 268,435, which gives 1,001 bookmarks, the last at 268,435,000.
    for (int64_t b = 0; b < int64_t(source.size()); b += int64_t(source.size()) / 1000)
        bookmarks.push_back(b);
    int64_t matches = 0;
    bench::compare(state, source.size(), "memmem + copy",
        [&] {
            // The bookmarks and positions passed here have no counterpart in the baseline, so any
            // work on them counts against our side only.
            const auto r = JSONPresetApplication::applyJSONPresetRule(source, find, replacement, bookmarks, 12345,
                {100, 1000}, unlimited);
            matches = r.replacements;
            benchmark::DoNotOptimize(r.bytes);
        },
        [&] { benchmark::DoNotOptimize(memmemReplaceAll(source, find, replacement)); });
    state.counters["matches"] = double(matches);
}

void BM_PresetRuleRareMatches(benchmark::State& state)
{
    const auto& data = bench::randomBuffer();
    // Taking the find from the data guarantees at least one match. Among 2^28 random bytes, a
    // given three-byte sequence turns up about 16 times by chance, and each replacement adds one
    // byte.
    rule(state, data, {data[1000], data[1001], data[1002]}, {0xAA, 0xBB, 0xCC, 0xDD});
}
BENCHMARK(BM_PresetRuleRareMatches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_PresetRuleDenseMatches(benchmark::State& state)
{
    // One byte value in 256 gives about a million matches in 256 MiB, each growing the output by a
    // byte.
    rule(state, bench::randomBuffer(), {0x5A}, {0x5B, 0x5C});
}
BENCHMARK(BM_PresetRuleDenseMatches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_PresetRuleNearMatches(benchmark::State& state)
{
    static const std::vector<uint8_t> text(size_t(256) << 20, 'a');
    std::vector<uint8_t> find(1024, 'a');
    // The document holds no 'b', so a left-to-right comparison agrees on 1,023 bytes before it
    // fails, and the match count stays 0.
    find.back() = 'b';
    rule(state, text, find, {'c'});
}
BENCHMARK(BM_PresetRuleNearMatches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

constexpr size_t patchBytes = 16'777'216;

void BM_HexPatchFormat(benchmark::State& state)
{
    const std::span<const uint8_t> bytes(bench::randomBuffer().data(), patchBytes);
    bench::measure(state, patchBytes, [&] {
        size_t written = 0;
        // The sink only adds up lengths, so storing the text is not part of the time.
        formatHexPatch(bytes, 0x1000, [&](std::string_view piece) { written += piece.size(); });
        benchmark::DoNotOptimize(written);
    });
}
BENCHMARK(BM_HexPatchFormat)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HexPatchParse(benchmark::State& state)
{
    // The reader's input comes from formatHexPatch, once and outside the timing. Throughput is
    // given per patch byte, not per character of text.
    static const QByteArray text = [] {
        QByteArray t;
        formatHexPatch(std::span(bench::randomBuffer().data(), patchBytes), 0x1000,
            [&](std::string_view piece) { t.append(piece.data(), qsizetype(piece.size())); });
        return t;
    }();
    bench::measure(state, patchBytes, [&] {
        const QuorvanePatch patch = parseQuorvanePatch(text, QuorvanePatch::maxPatchImportBytes, int64_t(patchBytes));
        benchmark::DoNotOptimize(patch.data.data());
    });
}
BENCHMARK(BM_HexPatchParse)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PciRomInfo(benchmark::State& state)
{
    std::vector<uint8_t> rom(65536, 0);
    rom[0] = 0x55;
    rom[1] = 0xAA;
    // Low byte of the little-endian pointer at 0x18; with the zero after it, it reads 0x0040,
    // where the PCIR structure is placed.
    rom[0x18] = 0x40;
    std::memcpy(rom.data() + 0x40, "PCIR", 4);
    rom[0x40 + 0x0A] = 0x1C;
    rom[0x40 + 0x0C] = 3;
    rom[0x40 + 0x11] = 0x80;
    for (auto _ : state)
        benchmark::DoNotOptimize(pciRomInfo(rom));
}
// Timed by the library's own loop, which also picks the iteration count, since a single call is
// too short to time alone.
BENCHMARK(BM_PciRomInfo);

} // namespace

BENCHMARK_MAIN();
