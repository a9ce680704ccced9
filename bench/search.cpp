// The search commands' algorithms over large documents, each against a
// baseline run in the same iteration:
// - find next (text, hex) on 256 MiB against glibc memmem over the same bytes;
// - integer and float finds (several candidates) against the sum of single-candidate finds;
// - search all of integer 1 over 64 MiB of 0x01, and of a text with a million
//   matches, against one memmem pass that counts the same matches;
// - the wildcard search over 256 MiB with two literal runs (speed; memmem of
//   its anchor alongside).
#include "BenchSupport.h"
#include "search/SearchCandidates.h"
#include "search/SearchMatching.h"
#include "search/WildcardHexPattern.h"

#include <QString>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

SearchRequest request(SearchMode mode, const QString& text)
{
    SearchRequest r;
    r.mode = mode;
    r.searchText = text;
    r.caseSensitive = true;
    return r;
}

// The random buffer with the pattern planted at its end, so a find walks it all.
const Bytes& plantedAtEnd(const Bytes& pattern)
{
    static Bytes data;
    data = bench::randomBuffer();
    std::memcpy(data.data() + data.size() - pattern.size(), pattern.data(), pattern.size());
    return data;
}

int64_t memmemCount(const Bytes& data, const Bytes& pattern)
{
    int64_t count = 0;
    const uint8_t* p = data.data();
    const uint8_t* end = data.data() + data.size();
    while (const void* hit = memmem(p, size_t(end - p), pattern.data(), pattern.size())) {
        ++count;
        p = static_cast<const uint8_t*>(hit) + pattern.size();
    }
    return count;
}

void findAgainstMemmem(benchmark::State& state, const SearchRequest& r)
{
    const auto list = candidates(r);
    const Bytes& pattern = list.at(0).bytes;
    const Bytes& data = plantedAtEnd(pattern);
    const int64_t expected = int64_t(data.size() - pattern.size());
    bench::compare(
        state, data.size(), "glibc memmem",
        [&] {
            const auto m = nextMatch(data, r, list, 1, true);
            if (!m || m->offset != expected)
                std::abort();
        },
        [&] {
            if (memmem(data.data() + 1, data.size() - 1, pattern.data(), pattern.size()) != data.data() + expected)
                std::abort();
        });
}

void BM_FindNextText_vs_memmem(benchmark::State& state)
{
    findAgainstMemmem(state, request(SearchMode::textString, "QuorvaneNeedle"));
}

void BM_FindNextHex_vs_memmem(benchmark::State& state)
{
    findAgainstMemmem(state, request(SearchMode::hexValues, "DE AD BE EF 01 02"));
}

// Several candidates: the time per candidate against one single-candidate find
// per candidate (ratio 1 = the same time per candidate; the goal is >= 0.5).
void severalCandidates(benchmark::State& state, const SearchRequest& r)
{
    const auto list = candidates(r);
    const Bytes& data = plantedAtEnd(list.back().bytes);
    for (const auto& c : list)
        if (const auto o = nextMatch(data, r, {c}, 1, true); o && o->offset < int64_t(data.size()) - 8)
            std::abort(); // the random data must not hold a candidate before the end
    state.counters["candidates"] = double(list.size());
    bench::compare(
        state, data.size(), "single-candidate finds, one per candidate",
        [&] {
            if (!nextMatch(data, r, list, 1, true))
                std::abort();
        },
        [&] {
            for (const auto& c : list)
                benchmark::DoNotOptimize(nextMatch(data, r, {c}, 1, true));
        });
}

void BM_FindNextInteger_vs_SingleCandidates(benchmark::State& state)
{
    severalCandidates(state, request(SearchMode::integerNumber, "305419896"));
}

void BM_FindNextFloat_vs_SingleCandidates(benchmark::State& state)
{
    severalCandidates(state, request(SearchMode::floatingPointNumber, "1.5"));
}

void BM_SearchAllInteger1_vs_memmemCount(benchmark::State& state)
{
    static const Bytes ones(size_t(64) << 20, 0x01);
    const auto r = request(SearchMode::integerNumber, "1");
    const auto list = candidates(r);
    const Bytes one{0x01};
    bench::compare(
        state, ones.size(), "memmem counting pass",
        [&] {
            if (searchAllSummary(ones, r, list).count != int64_t(ones.size()))
                std::abort();
        },
        [&] {
            if (memmemCount(ones, one) != int64_t(ones.size()))
                std::abort();
        });
}

void BM_SearchAllTextMillionMatches_vs_memmemCount(benchmark::State& state)
{
    static const Bytes data = [] {
        Bytes d(bench::randomBuffer().begin(), bench::randomBuffer().begin() + (size_t(64) << 20));
        for (size_t i = 0; i < 1'000'000; ++i)
            std::memcpy(d.data() + i * 64, "needle", 6);
        return d;
    }();
    const auto r = request(SearchMode::textString, "needle");
    const auto list = candidates(r);
    const int64_t expected = memmemCount(data, list[0].bytes);
    bench::compare(
        state, data.size(), "memmem counting pass",
        [&] {
            if (searchAllSummary(data, r, list).count != expected)
                std::abort();
        },
        [&] {
            if (memmemCount(data, list[0].bytes) != expected)
                std::abort();
        });
}

void BM_WildcardTwoRuns(benchmark::State& state)
{
    const auto pattern = WildcardHexPattern::parse(u"DE AD BE ?? ?? EF 01");
    const Bytes literal{0xDE, 0xAD, 0xBE, 0x55, 0x66, 0xEF, 0x01};
    const Bytes& data = plantedAtEnd(literal);
    const int64_t expected = int64_t(data.size() - literal.size());
    const Bytes anchor{0xDE, 0xAD, 0xBE};
    bench::compare(
        state, data.size(), "memmem of the anchor run",
        [&] {
            if (pattern->firstMatchWrapped(data, 1) != expected)
                std::abort();
        },
        [&] { benchmark::DoNotOptimize(memmemCount(data, anchor)); });
}

} // namespace

BENCHMARK(BM_FindNextText_vs_memmem)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_FindNextHex_vs_memmem)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_FindNextInteger_vs_SingleCandidates)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_FindNextFloat_vs_SingleCandidates)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_SearchAllInteger1_vs_memmemCount)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_SearchAllTextMillionMatches_vs_memmemCount)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);
BENCHMARK(BM_WildcardTwoRuns)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK_MAIN();
