#include "tools/ByteCounts.h"

#include <algorithm>
#include <cstring>

namespace ByteCounts {

namespace {

// Narrow counters keep the tables small (little to clear for a short run); a
// block never lets one overflow.
constexpr size_t blockBytes = size_t(1) << 30;
constexpr size_t shortRunBytes = 65'535;

template <typename Counter>
void countBlock(const uint8_t* p, size_t n, Counts& counts) noexcept
{
    // Four tables, fed from 64-bit loads, keep successive increments of the same
    // value from waiting on one another.
    std::array<std::array<Counter, 256>, 4> t{};
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint64_t a, b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, p + i + 8, 8);
        for (int k = 0; k < 64; k += 16) {
            ++t[0][(a >> k) & 0xFF];
            ++t[1][(a >> (k + 8)) & 0xFF];
            ++t[2][(b >> k) & 0xFF];
            ++t[3][(b >> (k + 8)) & 0xFF];
        }
    }
    for (; i < n; ++i)
        ++t[0][p[i]];
    for (size_t v = 0; v < 256; ++v)
        counts[v] += int64_t(t[0][v]) + t[1][v] + t[2][v] + t[3][v];
}

} // namespace

Counts count(std::span<const uint8_t> bytes) noexcept
{
    Counts counts{};
    if (bytes.size() <= shortRunBytes) {
        countBlock<uint16_t>(bytes.data(), bytes.size(), counts);
        return counts;
    }
    for (size_t start = 0; start < bytes.size(); start += blockBytes)
        countBlock<uint32_t>(bytes.data() + start, std::min(blockBytes, bytes.size() - start), counts);
    return counts;
}

} // namespace ByteCounts
