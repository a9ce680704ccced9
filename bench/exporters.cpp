// Throughput of the text exporters on a 128 MiB document, writing their
// output through the atomic writer to a file in the build folder (a real file
// system, where fsync costs what it costs), against a plain write of the same
// output bytes to the same folder in the same run, alternating: 1 MiB write
// calls, fsync and rename (what any export that survives a crash must do at
// least). Hex dump and Intel HEX in both memory states (cold: nothing large
// freed in the 6 s before each run; warm: as runs follow each other). Goal for
// hex dump and Intel HEX: ratio (speed over the plain write) at least 0.85.
#include "core/AsciiStringsExporter.h"
#include "core/DifferenceReportExporter.h"
#include "core/HexDumpExporter.h"
#include "core/IntelHexExporter.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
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

// 128 MiB: the baseline holds the output in memory (about 5 times as much for
// the hex dump), and the machines these run on are shared.
constexpr size_t documentSize = size_t(128) << 20;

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
        fs::path p = fs::path(QUORVANE_BENCH_OUTPUT_DIR) / ("quorvane-bench-exporters-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

// The compared file of the difference report: the document with a thousand
// bytes changed.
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

void finishRun(benchmark::State& state, double goalMBps)
{
    state.counters["goal_MBps"] = goalMBps;
    // The document (128 MiB) and the baseline's copy of the output are part of it.
    state.counters["peak_RSS_MiB"] = peakResidentMiB();
}

// Runs one export per iteration against a plain write of its output (range(0):
// memory state, 0 cold, 1 warm).
template <typename Format, typename Export>
void runExport(benchmark::State& state, double goalMBps, Format&& format, Export&& exportTo)
{
    const auto memory = bench::MemoryState(state.range(0));
    const auto& bytes = document();
    const fs::path destination = folder() / "output.txt";
    const fs::path plainDestination = folder() / "plain.txt";
    std::string output;
    format(bytes, [&output](std::string_view piece) { output.append(piece); });
    resetPeakResident();
    bench::compare(
        state, documentSize, "plain write + fsync + rename of the output",
        [&] {
            // Each run creates its file afresh: freeing the previous output's
            // pages in a rename over it is not the exporter's cost.
            exportTo(bytes, destination);
        },
        [&] { bench::plainWriteFsyncRename(output.data(), output.size(), plainDestination); },
        [&] {
            fs::remove(destination);
            fs::remove(plainDestination);
            bench::prepareMemory(memory, output.size());
        });
    state.counters["output_MiB"] = double(output.size()) / 1048576.0;
    finishRun(state, goalMBps);
    state.SetLabel(std::string(bench::memoryStateName(memory))
                   + "; ratio = export speed over a plain write + fsync + rename of its output (medians)");
    fs::remove(destination);
    fs::remove(plainDestination);
}

void BM_HexDump(benchmark::State& state)
{
    runExport(
        state, 400, [](const std::vector<uint8_t>& bytes, const ExportTextSink& sink) { HexDumpExporter::format(bytes, sink); },
        [](const std::vector<uint8_t>& bytes, const fs::path& destination) {
            HexDumpExporter::write(bytes, destination, {});
        });
}

void BM_IntelHex(benchmark::State& state)
{
    runExport(
        state, 400, [](const std::vector<uint8_t>& bytes, const ExportTextSink& sink) { IntelHexExporter::format(bytes, sink); },
        [](const std::vector<uint8_t>& bytes, const fs::path& destination) {
            IntelHexExporter::write(bytes, destination, {});
        });
}

void BM_AsciiStrings(benchmark::State& state)
{
    runExport(
        state, 1000,
        [](const std::vector<uint8_t>& bytes, const ExportTextSink& sink) { ASCIIStringsExporter::format(bytes, 4, sink); },
        [](const std::vector<uint8_t>& bytes, const fs::path& destination) {
            ASCIIStringsExporter::write(bytes, 4, destination, {});
        });
}

void BM_DifferenceReport(benchmark::State& state)
{
    const fs::path compared = comparedFile();
    runExport(
        state, 1000,
        [&compared](const std::vector<uint8_t>& bytes, const ExportTextSink& sink) {
            DifferenceReportExporter::Report report(bytes, "compared.bin", sink);
            // The same text as write(): the report over the compared file's bytes.
            std::ifstream in(compared, std::ios::binary);
            std::vector<uint8_t> other((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            report.begin(int64_t(other.size()));
            report.processChunk(other, 0);
            report.end();
        },
        [&compared](const std::vector<uint8_t>& bytes, const fs::path& destination) {
            DifferenceReportExporter::write(bytes, compared, "compared.bin", destination, {compared});
        });
}

} // namespace

// Formatting alone, into a sink that keeps nothing: the share of an export
// that is not the write (input bytes per second).
template <void (*Format)(std::span<const uint8_t>, const ExportTextSink&)>
void BM_FormatOnly(benchmark::State& state)
{
    const auto& bytes = document();
    size_t text = 0;
    bench::measure(state, documentSize, [&] {
        text = 0;
        Format(bytes, [&text](std::string_view piece) { text += piece.size(); });
    });
    state.counters["output_MiB"] = double(text) / 1048576.0;
}

// Eight runs each for the two with a goal: the plain write's own time varies
// by a third from run to run on a shared machine, and a multiple of 4 keeps
// the order fair (see bench::compareTimes).
BENCHMARK(BM_HexDump)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_IntelHex)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FormatOnly<HexDumpExporter::format>)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FormatOnly<IntelHexExporter::format>)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AsciiStrings)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_DifferenceReport)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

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
