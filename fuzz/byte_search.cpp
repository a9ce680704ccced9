// ByteSearch.index and linearIndex against a naive search inside the target,
// for every direction, fold setting and a fuzzed from, plus the hand-over of
// index to its linear search at a fuzzed budget.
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
    return 0;
}
