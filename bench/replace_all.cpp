// Replace all of a 4-byte pattern by an 8-byte one over 64 MiB with 1,048,576
// matches (one every 64 bytes of random data), against one memmem pass that
// counts the same matches plus one copy of a result-sized buffer (a plain
// malloc, freshly allocated each time, as ours is). Also with bookmarks, which
// are carried in the same pass. range(0): the memory state, 0 cold, 1 warm
// (the result is a fresh buffer of 68 MiB for both sides).
#include "BenchSupport.h"
#include "search/ReplaceAll.h"
#include "search/ReplacementBytes.h"
#include "search/SearchCandidates.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t documentBytes = size_t(64) << 20;
constexpr size_t spacing = 64;
constexpr int64_t matchCount = int64_t(documentBytes / spacing);

struct Fixture {
    std::vector<uint8_t> data;
    SearchRequest request;
    std::vector<SearchCandidate> list;
    std::vector<std::vector<uint8_t>> replacements;
};

const Fixture& fixture()
{
    static const Fixture f = [] {
        Fixture x;
        x.data.assign(bench::randomBuffer().begin(), bench::randomBuffer().begin() + documentBytes);
        // Random bytes never hold the pattern's first byte, so only the planted copies match.
        for (uint8_t& b : x.data)
            if (b == 'Q')
                b = 'q';
        for (size_t at = 0; at < x.data.size(); at += spacing)
            std::memcpy(x.data.data() + at, "QRVN", 4);
        x.request.mode = SearchMode::textString;
        x.request.caseSensitive = true;
        x.request.searchText = QStringLiteral("QRVN");
        x.request.replaceText = QStringLiteral("QRVN-PRO");
        x.list = candidates(x.request);
        for (const SearchCandidate& c : x.list)
            x.replacements.push_back(*replacementBytes(x.request, c.kind));
        return x;
    }();
    return f;
}

void baseline(const Fixture& f)
{
    int64_t count = 0;
    const uint8_t* p = f.data.data();
    const uint8_t* end = p + f.data.size();
    while (const void* hit = memmem(p, size_t(end - p), "QRVN", 4)) {
        ++count;
        p = static_cast<const uint8_t*>(hit) + 4;
    }
    if (count != matchCount)
        std::abort();
    const size_t resultBytes = f.data.size() + size_t(count) * 4;
    auto* out = static_cast<uint8_t*>(std::malloc(resultBytes));
    if (!out)
        std::abort();
    std::memcpy(out, f.data.data(), f.data.size());
    std::memset(out + f.data.size(), 0, resultBytes - f.data.size());
    benchmark::DoNotOptimize(out);
    std::free(out);
}

void run(benchmark::State& state, const std::vector<int64_t>& bookmarks)
{
    const Fixture& f = fixture();
    const auto memory = bench::MemoryState(state.range(0));
    bench::compare(
        state, f.data.size(), "memmem count + one copy",
        [&] {
            ReplaceAllComputation r =
                computeReplaceAll(f.data, f.request, f.list, f.replacements, bookmarks, int64_t(256) << 20);
            if (r.replacements != matchCount || r.bytes.size() != documentBytes + size_t(matchCount) * 4)
                std::abort();
        },
        [&] { baseline(f); },
        [&] { bench::prepareMemory(memory, documentBytes + size_t(matchCount) * 4); });
    state.SetLabel(std::string(bench::memoryStateName(memory)) + "; ratio = our speed over " +
                   "one memmem pass counting the matches plus one copy of the result (medians)");
}

void BM_ReplaceAll4To8_vs_memmemCountAndCopy(benchmark::State& state) { run(state, {}); }

void BM_ReplaceAll4To8WithBookmarks_vs_memmemCountAndCopy(benchmark::State& state)
{
    // 100,000 bookmarks, the most a window keeps, spread over the document.
    std::vector<int64_t> bookmarks;
    for (int64_t b = 0; b < 100'000; ++b)
        bookmarks.push_back(b * int64_t(documentBytes / 100'000) + 2);
    run(state, bookmarks);
}

} // namespace

BENCHMARK(BM_ReplaceAll4To8_vs_memmemCountAndCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_ReplaceAll4To8WithBookmarks_vs_memmemCountAndCopy)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_MAIN();
