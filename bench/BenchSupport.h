#pragma once
// Helpers of the benchmarks: a 256 MiB random buffer, a timer, the memory
// states, and the counters that print our time and speed, the baseline's (run
// in the same iteration, alternating) and the ratio.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <cstdint>
#include <cstring>
#include <filesystem>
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

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The two memory states every large-buffer figure is measured in. Cold: nothing
// large was freed in the last seconds, so fresh pages must come from the host
// (on a virtual machine with free page reporting). Warm: a block as large as
// the work, in huge pages, was just freed, as when one run follows another
// that used them at once (the state that flatters huge pages most).
enum class MemoryState { cold, warm };

inline const char* memoryStateName(MemoryState s) { return s == MemoryState::cold ? "cold" : "warm"; }

// Brings memory into the state before a timed run (not timed itself).
inline void prepareMemory(MemoryState s, size_t bytes)
{
    if (s == MemoryState::cold) {
        std::this_thread::sleep_for(std::chrono::seconds(6));
        return;
    }
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return;
    (void)::madvise(block, bytes, MADV_HUGEPAGE);
    // Faulted in on several threads, so that preparing stays quick even cold.
    std::vector<std::thread> threads;
    const size_t parts = 8;
    const size_t step = (bytes / parts + 4095) & ~size_t(4095);
    for (size_t begin = 0; begin < bytes; begin += step) {
        threads.emplace_back([=] {
            auto* p = static_cast<volatile uint8_t*>(block);
            for (size_t i = begin; i < std::min(bytes, begin + step); i += 4096)
                p[i] = 1;
        });
    }
    for (auto& t : threads)
        t.join();
    ::munmap(block, bytes);
}

// Whether iteration k runs ours first: the Thue-Morse order (ours first when
// k has an even number of one bits: O B, B O, B O, O B, B O, O B, O B, B O).
// Plain alternation (O B, B O, ...) puts ours alone in every fourth place. On
// this machine, writes of a GiB that replace a file come out slow in every
// fourth run (2.2-3.1 s against 1.2-1.6 s, with a 6 s pause before each), so
// the safe save paid all of them: 1.36x the plain write, and 1.47x when both
// sides ran the same plain write. In this order each side takes every place
// modulo 2, 4 and 8 equally often over 2, 4 and 8 iterations; the same-write
// check then measured 1.01.
inline bool oursRunsFirst(int64_t k)
{
    return __builtin_popcountll(static_cast<unsigned long long>(k)) % 2 == 0;
}

// Times ours and the baseline in each iteration (in the order above, each
// after prepare()), reports our time as the iteration time (UseManualTime) and
// sets the counters: the median time of each, in milliseconds, and from the
// medians the ratio (our speed over the baseline's; above 1 is faster) and the
// time_ratio (our time over the baseline's). Returns the total times.
//
// Give it a multiple of 4 iterations where the machine's state varies from run
// to run (writes, first-touch memory), at least an even number elsewhere.
template <typename Ours, typename Baseline, typename Prepare>
std::pair<double, double> compareTimes(benchmark::State& state, const std::string& baselineName, Ours&& ours,
                                       Baseline&& baseline, Prepare&& prepare)
{
    std::vector<double> oursTimes, baseTimes;
    int64_t k = 0;
    for (auto _ : state) {
        double o = 0, b = 0;
        const auto runOurs = [&] { prepare(); o = seconds(ours); };
        const auto runBase = [&] { prepare(); b = seconds(baseline); };
        if (oursRunsFirst(k++)) {
            runOurs();
            runBase();
        } else {
            runBase();
            runOurs();
        }
        oursTimes.push_back(o);
        baseTimes.push_back(b);
        state.SetIterationTime(o);
    }
    double tOurs = 0, tBase = 0;
    for (size_t i = 0; i < oursTimes.size(); ++i) {
        tOurs += oursTimes[i];
        tBase += baseTimes[i];
    }
    state.counters["ours_median_ms"] = median(oursTimes) * 1e3;
    state.counters["base_median_ms"] = median(baseTimes) * 1e3;
    state.counters["ratio"] = median(baseTimes) / median(oursTimes);
    state.counters["time_ratio"] = median(oursTimes) / median(baseTimes);
    state.SetLabel("ratio = ours / " + baselineName + " (speed, medians)");
    return {tOurs, tBase};
}

// The same, with our speed and the baseline's over the bytes of one iteration.
template <typename Ours, typename Baseline, typename Prepare>
void compare(benchmark::State& state, size_t bytesPerIteration, const std::string& baselineName, Ours&& ours,
             Baseline&& baseline, Prepare&& prepare)
{
    const auto [tOurs, tBase] = compareTimes(state, baselineName, std::forward<Ours>(ours),
                                             std::forward<Baseline>(baseline), std::forward<Prepare>(prepare));
    const double bytes = double(bytesPerIteration) * double(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["ours_GBps"] = bytes / tOurs / 1e9;
    state.counters["base_GBps"] = bytes / tBase / 1e9;
}

template <typename Ours, typename Baseline>
void compare(benchmark::State& state, size_t bytesPerIteration, const std::string& baselineName, Ours&& ours,
             Baseline&& baseline)
{
    compare(state, bytesPerIteration, baselineName, std::forward<Ours>(ours), std::forward<Baseline>(baseline), [] {});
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

// The baseline of every output benchmark: the bytes written as they stand in `chunk`-byte write
// calls to a temporary file beside the destination, then fsync and rename over it.
inline void plainWriteFsyncRename(const void* data, size_t size, const std::filesystem::path& destination,
                                  size_t chunk = size_t(1) << 20)
{
    const std::filesystem::path temporary = destination.parent_path() / ".plain.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        std::abort();
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::min(left, chunk));
        if (n <= 0)
            std::abort();
        p += n;
        left -= size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), destination.c_str()) != 0)
        std::abort();
}

} // namespace bench
