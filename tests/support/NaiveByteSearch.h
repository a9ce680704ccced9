#pragma once
// The byte search's definition, literally: the oracle of the search tests and
// of the search fuzz target.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace naive {

inline uint8_t foldASCII(uint8_t x) { return (x >= 'A' && x <= 'Z') ? uint8_t(x + 32) : x; }

inline std::optional<int64_t> index(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                                    bool backwards, bool fold)
{
    const int64_t m = int64_t(pattern.size()), n = int64_t(data.size()), last = n - m;
    if (m == 0 || last < 0)
        return std::nullopt;
    auto at = [&](int64_t s) {
        for (int64_t k = 0; k < m; ++k) {
            const uint8_t a = data[size_t(s + k)], b = pattern[size_t(k)];
            if ((fold ? foldASCII(a) : a) != (fold ? foldASCII(b) : b))
                return false;
        }
        return true;
    };
    if (!backwards) {
        for (int64_t s = std::max<int64_t>(from, 0); s <= last; ++s)
            if (at(s))
                return s;
    } else {
        for (int64_t s = from < 0 ? 0 : std::min(from, last); s >= 0; --s)
            if (at(s))
                return s;
    }
    return std::nullopt;
}

// The first forward occurrence at or after `from` that starts at most at `through` and that
// `accept` takes: every occurrence in turn, tested one by one.
template <typename Accept>
std::optional<int64_t> firstAcceptedIndex(std::span<const uint8_t> pattern, std::span<const uint8_t> data,
                                          int64_t from, int64_t through, Accept&& accept)
{
    for (int64_t h = std::max<int64_t>(from, 0); h <= through; ++h) {
        const auto s = index(pattern, data, h, false, false);
        if (!s || *s > through)
            return std::nullopt;
        h = *s;
        if (accept(h))
            return h;
    }
    return std::nullopt;
}

} // namespace naive
