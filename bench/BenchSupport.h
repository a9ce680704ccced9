#pragma once
// Helpers of the benchmarks: a 256 MiB random buffer, a timer, and the counters
// that print our speed, the baseline's (run in the same iteration) and the ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline constexpr size_t bufferBytes = size_t(256) << 20;

inline const std::vector<uint8_t>& randomBuffer()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(bufferBytes);
        std::mt19937_64 rng(42);
        for (size_t i = 0; i < d.size(); i += 8) {
            const uint64_t v = rng();
            std::memcpy(d.data() + i, &v, 8);
        }
        return d;
    }();
    return data;
}

template <typename F>
double seconds(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times ours and the baseline in each iteration (alternating the order), reports
// our time as the iteration time (UseManualTime) and sets the counters.
template <typename Ours, typename Baseline>
void compare(benchmark::State& state, size_t bytesPerIteration, const std::string& baselineName, Ours&& ours,
             Baseline&& baseline)
{
    double tOurs = 0, tBase = 0;
    int64_t k = 0;
    for (auto _ : state) {
        double o, b;
        if (k++ % 2 == 0) {
            o = seconds(ours);
            b = seconds(baseline);
        } else {
            b = seconds(baseline);
            o = seconds(ours);
        }
        tOurs += o;
        tBase += b;
        state.SetIterationTime(o);
    }
    const double bytes = double(bytesPerIteration) * double(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["ours_GBps"] = bytes / tOurs / 1e9;
    state.counters["base_GBps"] = bytes / tBase / 1e9;
    state.counters["ratio"] = tBase / tOurs;
    state.SetLabel("ratio = ours / " + baselineName + " (speed)");
}

// Only our speed (no baseline).
template <typename Ours>
void measure(benchmark::State& state, size_t bytesPerIteration, Ours&& ours)
{
    double tOurs = 0;
    for (auto _ : state) {
        const double o = seconds(ours);
        tOurs += o;
        state.SetIterationTime(o);
    }
    const double bytes = double(bytesPerIteration) * double(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["ours_GBps"] = bytes / tOurs / 1e9;
}

} // namespace bench
