// Saving a large document safely (temporary file, permission bits, checks,
// rename, folder flush) against a plain write + fsync + rename of the same
// bytes into the same folder, measured in the same run with alternating order
// (the medians of each and their ratio; goal: time_ratio at most 1.1), in both
// memory states (cold: nothing large freed in the 6 s before each run; warm: a
// block of the document's size freed just before).
//
// QUORVANE_BENCH_BYTES overrides the document size (default 1 GiB).

#include "BenchSupport.h"
#include "core/ByteBuffer.h"
#include "core/SafeSave.h"
#include "core/SecureFileAccess.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int64_t benchByteCount()
{
    if (const char* text = std::getenv("QUORVANE_BENCH_BYTES"))
        return std::strtoll(text, nullptr, 10);
    return int64_t(1) << 30;
}

// Constructed before main, so its destructor runs after the exit handler below.
fs::path gBenchFolder;

const fs::path& benchFolder()
{
    if (gBenchFolder.empty()) {
        gBenchFolder = fs::temp_directory_path() / ("quorvane-bench-save-" + std::to_string(::getpid()));
        fs::create_directories(gBenchFolder);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(gBenchFolder, ec);
        });
    }
    return gBenchFolder;
}

const ByteBuffer& document()
{
    static const ByteBuffer bytes = [] {
        ByteBuffer b(static_cast<size_t>(benchByteCount()));
        std::mt19937_64 rng(42);
        size_t i = 0;
        for (; i + 8 <= b.size(); i += 8) {
            const uint64_t v = rng();
            std::memcpy(b.data() + i, &v, 8);
        }
        for (; i < b.size(); ++i)
            b[i] = uint8_t(rng());
        return b;
    }();
    return bytes;
}

// Arg: memory state (0 cold, 1 warm).
void BM_SafeSave_vs_PlainWriteFsyncRename(benchmark::State& state)
{
    const auto memory = bench::MemoryState(state.range(0));
    const ByteBuffer& bytes = document();
    const fs::path ours = benchFolder() / "document.bin";
    const fs::path theirs = benchFolder() / "plain.bin";
    // Both replace an existing file of the same size.
    bench::plainWriteFsyncRename(bytes.data(), bytes.size(), ours, size_t(8) << 20);
    bench::plainWriteFsyncRename(bytes.data(), bytes.size(), theirs, size_t(8) << 20);
    bench::compare(
        state, bytes.size(), "plain write + fsync + rename",
        [&] {
            SafeSave::saveDocument(ours, [&](const fs::path& path, SecureFileAccess::DocumentWriteTarget target) {
                SecureFileAccess::writeDocumentBytes({bytes.data(), bytes.size()}, path, target);
            });
        },
        [&] { bench::plainWriteFsyncRename(bytes.data(), bytes.size(), theirs, size_t(8) << 20); }, [&] { bench::prepareMemory(memory, bytes.size()); });
    state.SetLabel(std::string(bench::memoryStateName(memory)) + "; time_ratio = safe save / plain write + fsync + rename (medians)");
}

BENCHMARK(BM_SafeSave_vs_PlainWriteFsyncRename)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
