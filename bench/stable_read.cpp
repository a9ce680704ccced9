// Stable read of a large file (page cache warm) against a plain read loop
// into a preallocated buffer, measured in the same run: once with a fresh
// buffer from the same huge-page allocator (ratio) and once with a buffer
// reused and already faulted in (ratio_vs_reused). Also reports the stable
// read's peak memory above the file size.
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
#include <functional>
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

// The baseline: one read loop into a buffer of the file's size.
int64_t readInto(const fs::path& path, int64_t size, ByteBuffer& buffer)
{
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

// The same, into a fresh buffer from the same allocator (what a read that
// returns its bytes has to pay for as well).
int64_t plainRead(const fs::path& path, int64_t size)
{
    ByteBuffer buffer;
    buffer.resize(static_cast<size_t>(size));
    return readInto(path, size, buffer);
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
    ByteBuffer reused(static_cast<size_t>(size));
    readInto(file, size, reused); // warms the page cache and faults the reused buffer in
    double plainTotal = 0;
    double reusedTotal = 0;
    double stableTotal = 0;
    int64_t peakExtraKiB = 0;
    int64_t round = 0;
    for (auto _ : state) {
        // Each measured read follows a read into the reused buffer and the
        // order alternates, so that neither one always runs in the other's wake.
        const bool plainFirst = round++ % 2 == 0;
        double plain = 0;
        double stable = 0;
        int64_t residentBefore = 0;
        const auto measurePlain = [&] {
            plain = secondsOf([&] { benchmark::DoNotOptimize(plainRead(file, size)); });
        };
        const auto measureStable = [&] {
            residentBefore = statusKiB("VmRSS");
            resetPeakMemory();
            stable = secondsOf([&] {
                auto snapshot = SecureFileAccess::readSnapshot(file, std::nullopt);
                benchmark::DoNotOptimize(snapshot.bytes.data());
            });
            peakExtraKiB = std::max(peakExtraKiB, statusKiB("VmHWM") - residentBefore - size / 1024);
        };
        reusedTotal += secondsOf([&] { benchmark::DoNotOptimize(readInto(file, size, reused)); });
        plainFirst ? measurePlain() : measureStable();
        reusedTotal += secondsOf([&] { benchmark::DoNotOptimize(readInto(file, size, reused)); });
        plainFirst ? measureStable() : measurePlain();
        plainTotal += plain;
        stableTotal += stable;
        state.SetIterationTime(stable);
    }
    const double iterations = double(state.iterations());
    state.counters["plain_s"] = plainTotal / iterations;
    state.counters["stable_s"] = stableTotal / iterations;
    state.counters["reused_s"] = reusedTotal / (2 * iterations);
    // Against a plain read into a fresh buffer of the same allocator (the goal: at most 1.3).
    state.counters["ratio"] = stableTotal / plainTotal;
    // Against a buffer already faulted in, which no read returning new bytes can reuse.
    state.counters["ratio_vs_reused"] = 2 * stableTotal / reusedTotal;
    state.counters["peak_above_file_MiB"] = double(peakExtraKiB) / 1024.0;
    state.SetBytesProcessed(int64_t(iterations) * size);
}

} // namespace

BENCHMARK(BM_StableReadVersusPlainRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
