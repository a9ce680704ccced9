// Stable read of a large file (page cache warm) against a plain read loop
// into a buffer allocated the same way and sized once, measured in the same
// run. Also reports the stable read's peak memory above the file size.
//
// QUORVANE_BENCH_BYTES overrides the file size (default 1 GiB).

#include "core/HugePageAllocator.h"
#include "core/SecureFileAccess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

int64_t benchByteCount()
{
    if (const char* text = std::getenv("QUORVANE_BENCH_BYTES"))
        return std::strtoll(text, nullptr, 10);
    return int64_t(1) << 30;
}

// One file for the whole run, removed at exit.
const fs::path& benchFile()
{
    static const fs::path path = [] {
        const fs::path dir = fs::temp_directory_path() / ("quorvane-bench-stable-read-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path file = dir / "input.bin";
        std::vector<char> block(size_t(1) << 20);
        std::mt19937_64 rng(42);
        for (auto& c : block)
            c = char(rng());
        std::ofstream out(file, std::ios::binary);
        for (int64_t left = benchByteCount(); left > 0; left -= int64_t(block.size()))
            out.write(block.data(), std::streamsize(std::min<int64_t>(left, int64_t(block.size()))));
        out.close();
        std::atexit([] { fs::remove_all(benchFile().parent_path()); });
        return file;
    }();
    return path;
}

int64_t statusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtoll(line.c_str() + prefix.size(), nullptr, 10);
    return 0;
}

// Resets the peak resident set size so that VmHWM measures what follows.
void resetPeakMemory()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The baseline: a buffer of the file's size from the same allocator, filled by one read loop.
int64_t plainRead(const fs::path& path, int64_t size)
{
    ByteBuffer buffer(static_cast<size_t>(size));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int64_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, buffer.data() + total, size_t(std::min<int64_t>(size - total, 1 << 20)));
        if (got <= 0)
            break;
        total += got;
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
    return total;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StableReadVersusPlainRead(benchmark::State& state)
{
    const fs::path& file = benchFile();
    const int64_t size = benchByteCount();
    plainRead(file, size); // warm the page cache
    double plainTotal = 0;
    double stableTotal = 0;
    int64_t peakExtraKiB = 0;
    for (auto _ : state) {
        const double plain = secondsOf([&] { benchmark::DoNotOptimize(plainRead(file, size)); });
        const int64_t residentBefore = statusKiB("VmRSS");
        resetPeakMemory();
        const double stable = secondsOf([&] {
            auto snapshot = SecureFileAccess::readSnapshot(file, std::nullopt);
            benchmark::DoNotOptimize(snapshot.bytes.data());
        });
        peakExtraKiB = std::max(peakExtraKiB, statusKiB("VmHWM") - residentBefore - size / 1024);
        plainTotal += plain;
        stableTotal += stable;
        state.SetIterationTime(stable);
    }
    const double iterations = double(state.iterations());
    state.counters["plain_s"] = plainTotal / iterations;
    state.counters["stable_s"] = stableTotal / iterations;
    state.counters["ratio"] = stableTotal / plainTotal;
    state.counters["peak_above_file_MiB"] = double(peakExtraKiB) / 1024.0;
    state.SetBytesProcessed(int64_t(iterations) * size);
}

} // namespace

BENCHMARK(BM_StableReadVersusPlainRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
