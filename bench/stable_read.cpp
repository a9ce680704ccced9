// Stable read of a large file (page cache warm) against one thread reading the
// file in 1 MiB read calls into a plain malloc'd buffer, which shares none of
// the project's choices (allocator, first touch, threads), measured in the same
// run with alternating order, in both memory states (cold: nothing large freed
// in the 6 s before each read; warm: a block of the file's size freed just
// before). Also reports the stable read's peak memory above the file size.
//
// QUORVANE_BENCH_BYTES overrides the file size (default 1 GiB).

#include "BenchSupport.h"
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

// One file for the whole run, removed at exit. The folder's path lives on the
// heap and is never destroyed, so the exit handler can still use it.
const fs::path* gBenchFolder = nullptr;

void removeBenchFolder()
{
    std::error_code ignored;
    if (gBenchFolder)
        fs::remove_all(*gBenchFolder, ignored);
}

const fs::path& benchFile()
{
    static const fs::path* path = [] {
        gBenchFolder = new fs::path(fs::temp_directory_path()
                                    / ("quorvane-bench-stable-read-" + std::to_string(::getpid())));
        std::atexit(removeBenchFolder);
        fs::create_directories(*gBenchFolder);
        auto* file = new fs::path(*gBenchFolder / "input.bin");
        std::vector<char> block(size_t(1) << 20);
        std::mt19937_64 rng(42);
        for (auto& c : block)
            c = char(rng());
        std::ofstream out(*file, std::ios::binary);
        for (int64_t left = benchByteCount(); left > 0; left -= int64_t(block.size()))
            out.write(block.data(), std::streamsize(std::min<int64_t>(left, int64_t(block.size()))));
        return file;
    }();
    return *path;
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

// The baseline: one thread, 1 MiB read calls, a plain malloc'd buffer.
int64_t plainRead(const fs::path& path, int64_t size)
{
    auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(size)));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int64_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, buffer + total, size_t(std::min<int64_t>(size - total, 1 << 20)));
        if (got <= 0)
            break;
        total += got;
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
    return total;
}

// Arg: memory state (0 cold, 1 warm).
void BM_StableRead_vs_MallocReadLoop(benchmark::State& state)
{
    const auto memory = bench::MemoryState(state.range(0));
    const fs::path& file = benchFile();
    const int64_t size = benchByteCount();
    benchmark::DoNotOptimize(plainRead(file, size)); // warms the page cache
    int64_t peakExtraKiB = 0;
    bench::compare(
        state, size_t(size), "malloc + 1 MiB read loop on one thread",
        [&] {
            const int64_t residentBefore = statusKiB("VmRSS");
            resetPeakMemory();
            {
                auto snapshot = SecureFileAccess::readSnapshot(file, std::nullopt);
                benchmark::DoNotOptimize(snapshot.bytes.data());
            }
            peakExtraKiB = std::max(peakExtraKiB, statusKiB("VmHWM") - residentBefore - size / 1024);
        },
        [&] { benchmark::DoNotOptimize(plainRead(file, size)); },
        [&] { bench::prepareMemory(memory, size_t(size)); });
    state.counters["peak_above_file_MiB"] = double(peakExtraKiB) / 1024.0;
    state.SetLabel(std::string(bench::memoryStateName(memory)) + "; time_ratio = stable read / malloc read loop (medians)");
}

} // namespace

BENCHMARK(BM_StableRead_vs_MallocReadLoop)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

BENCHMARK_MAIN();
