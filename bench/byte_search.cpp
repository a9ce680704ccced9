// ByteSearch.index on a 256 MiB buffer: forward on random data against glibc
// memmem (same pattern, same buffer, same iteration), backward against our own
// forward, case-insensitive (absolute speed), the adversarial pair (a run of
// 'a' against "aaa...ab") against the random-data forward time per byte, and
// the short adversarial pattern a^13 b over a run of 'a' at 256 MiB against
// 16 MiB (time_ratio: a linear search takes about 16 times as long).
#include "BenchSupport.h"
#include "core/ByteSearch.h"

#include <cstring>

namespace {

// A 16-byte pattern planted once at the far end (forward) or the start (backward),
// so that every search walks the whole buffer.
struct Planted {
    std::vector<uint8_t> data;
    std::vector<uint8_t> pattern;
};

const Planted& planted()
{
    static const Planted p = [] {
        Planted x{bench::randomBuffer(), {}};
        std::mt19937 rng(7);
        for (int i = 0; i < 16; ++i)
            x.pattern.push_back(uint8_t('a' + rng() % 26));
        std::memcpy(x.data.data() + x.data.size() - 16, x.pattern.data(), 16);
        std::memcpy(x.data.data(), x.pattern.data(), 16);
        return x;
    }();
    return p;
}

void BM_IndexForward_vs_memmem(benchmark::State& state)
{
    const auto& [data, pattern] = planted();
    const int64_t expected = int64_t(data.size()) - 16;
    bench::compare(
        state, data.size(), "glibc memmem",
        [&] {
            const auto r = ByteSearch::index(pattern, data, 1, false, false);
            if (!r || *r != expected)
                std::abort();
        },
        [&] {
            const void* r = memmem(data.data() + 1, data.size() - 1, pattern.data(), pattern.size());
            if (r != data.data() + expected)
                std::abort();
        });
}

void BM_IndexBackward_vs_IndexForward(benchmark::State& state)
{
    const auto& [data, pattern] = planted();
    const int64_t n = int64_t(data.size());
    bench::compare(
        state, data.size(), "our forward",
        [&] {
            const auto r = ByteSearch::index(pattern, data, n - 17, true, false);
            if (!r || *r != 0)
                std::abort();
        },
        [&] {
            const auto r = ByteSearch::index(pattern, data, 1, false, false);
            if (!r || *r != n - 16)
                std::abort();
        });
}

void BM_IndexCaseInsensitive(benchmark::State& state)
{
    const auto& [data, pattern] = planted();
    std::vector<uint8_t> upper = pattern;
    for (auto& b : upper)
        b = uint8_t(b - 0x20);
    const int64_t expected = int64_t(data.size()) - 16;
    bench::compare(
        state, data.size(), "our case-sensitive forward",
        [&] {
            const auto r = ByteSearch::index(upper, data, 1, false, true);
            if (!r || *r != expected)
                std::abort();
        },
        [&] {
            const auto r = ByteSearch::index(pattern, data, 1, false, false);
            if (!r || *r != expected)
                std::abort();
        });
}

void BM_IndexCaseInsensitiveBackward(benchmark::State& state)
{
    const auto& [data, pattern] = planted();
    std::vector<uint8_t> upper = pattern;
    for (auto& b : upper)
        b = uint8_t(b - 0x20);
    bench::measure(state, data.size(), [&] {
        const auto r = ByteSearch::index(upper, data, int64_t(data.size()) - 17, true, true);
        if (!r || *r != 0)
            std::abort();
    });
}

// ratio = random-data forward time per byte / adversarial time per byte; the
// requirement is ratio > 0.1 (the adversarial pair under 10x the time).
void BM_IndexAdversarial_vs_RandomForward(benchmark::State& state)
{
    static const std::vector<uint8_t> runOfA(bench::bufferBytes, 'a');
    std::vector<uint8_t> aab(2000, 'a');
    aab.push_back('b');
    const auto& [data, pattern] = planted();
    bench::compare(
        state, runOfA.size(), "random-data forward",
        [&] {
            if (ByteSearch::index(aab, runOfA, 0, false, false))
                std::abort();
        },
        [&] {
            if (!ByteSearch::index(pattern, data, 1, false, false))
                std::abort();
        });
}

// a^13 b: short enough that a search could keep re-matching the 13 'a' at
// every offset. ours = 256 MiB, baseline = 16 MiB, in the same iteration.
void BM_IndexA13B_256MiB_vs_16MiB(benchmark::State& state)
{
    static const std::vector<uint8_t> runOfA(bench::bufferBytes, 'a');
    std::vector<uint8_t> a13b(13, 'a');
    a13b.push_back('b');
    const std::span<const uint8_t> large(runOfA);
    const std::span<const uint8_t> small = large.first(size_t(16) << 20);
    bench::compare(
        state, large.size(), "the same search over 16 MiB",
        [&] {
            if (ByteSearch::index(a13b, large, 0, false, false))
                std::abort();
        },
        [&] {
            if (ByteSearch::index(a13b, small, 0, false, false))
                std::abort();
        });
    state.SetLabel("time_ratio = 256 MiB time / 16 MiB time (linear: about 16); ours_median_ms at 256 MiB, "
                   "base_median_ms at 16 MiB");
}

void BM_IndexAdversarialBackward(benchmark::State& state)
{
    static const std::vector<uint8_t> runOfA(bench::bufferBytes, 'a');
    std::vector<uint8_t> baa(2000, 'a');
    baa.insert(baa.begin(), 'b');
    bench::measure(state, runOfA.size(), [&] {
        if (ByteSearch::index(baa, runOfA, int64_t(runOfA.size()), true, false))
            std::abort();
    });
}

void BM_LinearIndexForward(benchmark::State& state)
{
    const auto& [data, pattern] = planted();
    bench::measure(state, data.size(), [&] {
        if (!ByteSearch::linearIndex(pattern, data, 1, false, false))
            std::abort();
    });
}

void BM_LinearIndexAdversarial(benchmark::State& state)
{
    static const std::vector<uint8_t> runOfA(bench::bufferBytes, 'a');
    std::vector<uint8_t> aab(2000, 'a');
    aab.push_back('b');
    bench::measure(state, runOfA.size(), [&] {
        if (ByteSearch::linearIndex(aab, runOfA, 0, false, false))
            std::abort();
    });
}

} // namespace

BENCHMARK(BM_IndexForward_vs_memmem)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_IndexBackward_vs_IndexForward)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_IndexCaseInsensitive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_IndexCaseInsensitiveBackward)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_IndexAdversarial_vs_RandomForward)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_IndexA13B_256MiB_vs_16MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_IndexAdversarialBackward)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_LinearIndexForward)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_LinearIndexAdversarial)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK_MAIN();
