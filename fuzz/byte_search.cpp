// ByteSearch.index and linearIndex against a naive search inside the target,
// for every direction, fold setting and a fuzzed from, plus the hand-over of
// index to its linear search at a fuzzed budget; the forward matcher over a
// fuzzed sequence of starts and limits, and firstAcceptedIndex with a fuzzed test.
#include "core/ByteSearch.h"
#include "tests/support/NaiveByteSearch.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t flags = input[0];
    const size_t m = std::min<size_t>(input[1] % 24, size - 4);
    // A small alphabet in some inputs makes matches and near-matches common.
    std::vector<uint8_t> bytes(input + 4, input + size);
    if (flags & 0x10)
        for (auto& b : bytes)
            b = "aAbB@`"[b % ((flags & 0x20) ? 2 : 6)];
    const std::span<const uint8_t> pattern(bytes.data(), m);
    const std::span<const uint8_t> data(bytes.data() + m, bytes.size() - m);
    const int64_t n = int64_t(data.size());
    const int64_t from = int64_t(int8_t(input[2])) % (n + 4) + ((flags & 0x40) ? n / 2 : 0);
    const int64_t budget = input[3] % 16;
    for (const bool backwards : {false, true})
        for (const bool f : {false, true}) {
            const auto expected = naive::index(pattern, data, from, backwards, f);
            if (ByteSearch::index(pattern, data, from, backwards, f) != expected)
                std::abort();
            if (ByteSearch::linearIndex(pattern, data, from, backwards, f) != expected)
                std::abort();
            if (ByteSearch::detail::indexWithBudget(pattern, data, from, backwards, f, budget) != expected)
                std::abort();
            if (ByteSearch::detail::twoWayIndex(pattern, data, from, backwards, f) != expected)
                std::abort();
        }
    // One matcher over a sequence of (from, through) pairs taken from the flags.
    for (const bool f : {false, true}) {
        ByteSearch::ForwardMatcher matcher(pattern, f);
        int64_t at = from;
        for (int k = 0; k < 8; ++k) {
            at += int64_t((flags >> (k % 8)) & 3) - (k == 5 ? 3 : 0);
            const int64_t through = (k & 1) ? INT64_MAX : at + budget;
            auto expected = naive::index(pattern, data, at, false, f);
            if (expected && *expected > through)
                expected.reset();
            if (matcher.next(data, at, through) != expected)
                std::abort();
        }
    }
    const int64_t through = from + budget * 4;
    auto accept = [&](int64_t h) { return ((uint64_t(h) * 0x9E3779B97F4A7C15u) >> 61) == (input[3] & 7); };
    const std::optional<int64_t> expected = naive::firstAcceptedIndex(pattern, data, from, through, accept);
    if (ByteSearch::firstAcceptedIndex(pattern, data, from, through, accept) != expected)
        std::abort();
    return 0;
}
