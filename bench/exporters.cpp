// Throughput of the text exporters on a 256 MiB document, writing their
// output to a file on tmpfs through the atomic writer, next to a memcpy of the
// same bytes measured in the same run. Goals (MB/s of input): hex dump and
// Intel HEX 400, ASCII strings report and difference report 1000.
#include "core/AsciiStringsExporter.h"
#include "core/DifferenceReportExporter.h"
#include "core/HexDumpExporter.h"
#include "core/IntelHexExporter.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t documentSize = size_t(256) << 20;

// Binary content: random bytes, in which printable runs are short and
// frequent (the hardest case for the strings scan).
const std::vector<uint8_t>& document()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(documentSize);
        std::mt19937_64 rng(42);
        for (size_t i = 0; i < b.size(); i += 8) {
            const uint64_t v = rng();
            std::memcpy(b.data() + i, &v, 8);
        }
        return b;
    }();
    return bytes;
}

const fs::path& folder()
{
    static const fs::path path = [] {
        fs::path p = fs::path("/dev/shm") / ("quorvane-bench-exporters-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

// The compared file of the difference report: the document with a thousand
// bytes changed, on tmpfs.
const fs::path& comparedFile()
{
    static const fs::path path = [] {
        const auto& bytes = document();
        const fs::path p = folder() / "compared.bin";
        std::fstream file(p, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::mt19937 rng(7);
        for (int i = 0; i < 1000; ++i) {
            const size_t at = rng() % bytes.size();
            file.seekp(std::streamoff(at));
            file.put(char(bytes[at] ^ 0x5A));
        }
        return p;
    }();
    return path;
}

// The peak resident size since the last reset (VmHWM; Linux resets it when
// "5" is written to clear_refs), so that each export's own peak is seen.
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double gMemcpySeconds = 0;

void finishRun(benchmark::State& state, double goalMBps)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(documentSize));
    state.counters["goal_MBps"] = goalMBps;
    // The document itself is 256 MiB of it.
    state.counters["peak_RSS_MiB"] = peakResidentMiB();
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> target(documentSize);
    const auto& source = document();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), documentSize);
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gMemcpySeconds = gMemcpySeconds == 0 ? seconds : std::min(gMemcpySeconds, seconds);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(documentSize));
}

// Runs one export per iteration and reports its time relative to memcpy.
template <typename Export>
void runExport(benchmark::State& state, double goalMBps, Export&& exportTo)
{
    const auto& bytes = document();
    const fs::path destination = folder() / "output.txt";
    double best = 0;
    resetPeakResident();
    for (auto _ : state) {
        // Each export creates its file afresh: freeing the previous output's
        // pages in a rename over it is not the exporter's cost.
        fs::remove(destination);
        const auto start = std::chrono::steady_clock::now();
        exportTo(bytes, destination);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = best == 0 ? seconds : std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["output_MiB"] = double(fs::file_size(destination)) / 1048576.0;
    if (gMemcpySeconds > 0)
        state.counters["x_memcpy"] = best / gMemcpySeconds;
    state.counters["best_MBps"] = double(documentSize) / best / 1e6;
    finishRun(state, goalMBps);
    fs::remove(destination);
}

void BM_HexDump(benchmark::State& state)
{
    runExport(state, 400, [](const std::vector<uint8_t>& bytes, const fs::path& destination) {
        HexDumpExporter::write(bytes, destination, {});
    });
}

void BM_IntelHex(benchmark::State& state)
{
    runExport(state, 400, [](const std::vector<uint8_t>& bytes, const fs::path& destination) {
        IntelHexExporter::write(bytes, destination, {});
    });
}

void BM_AsciiStrings(benchmark::State& state)
{
    runExport(state, 1000, [](const std::vector<uint8_t>& bytes, const fs::path& destination) {
        ASCIIStringsExporter::write(bytes, 4, destination, {});
    });
}

void BM_DifferenceReport(benchmark::State& state)
{
    const fs::path compared = comparedFile();
    runExport(state, 1000, [&compared](const std::vector<uint8_t>& bytes, const fs::path& destination) {
        DifferenceReportExporter::write(bytes, compared, "compared.bin", destination, {compared});
    });
}

} // namespace

BENCHMARK(BM_Memcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HexDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IntelHex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AsciiStrings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DifferenceReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    document();
    comparedFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
    return 0;
}
