#include "core/ByteSearch.h"

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ByteSearch {
namespace {

constexpr uint8_t fold(uint8_t x) noexcept { return (x >= 0x41 && x <= 0x5A) ? uint8_t(x + 0x20) : x; }

template <bool Fold>
constexpr uint8_t maybeFold(uint8_t x) noexcept
{
    if constexpr (Fold)
        return fold(x);
    else
        return x;
}

constexpr bool isLowerLetter(uint8_t x) noexcept { return x >= 0x61 && x <= 0x7A; }

// --- first-byte scans --------------------------------------------------------
// Each answers the first (forward) or last (backward) offset in [lo, hi] whose
// byte matches the (folded) first byte, or -1.

int64_t scanForward(const uint8_t* data, int64_t lo, int64_t hi, uint8_t b) noexcept
{
    const void* hit = std::memchr(data + lo, b, size_t(hi - lo + 1));
    return hit ? static_cast<const uint8_t*>(hit) - data : -1;
}

int64_t scanBackward(const uint8_t* data, int64_t lo, int64_t hi, uint8_t b) noexcept
{
    const void* hit = memrchr(data + lo, b, size_t(hi - lo + 1));
    return hit ? static_cast<const uint8_t*>(hit) - data : -1;
}

// Folded scan for a lowercase letter: (x | 0x20) == letter matches exactly the
// bytes whose fold is that letter (the letter and its capital).
int64_t scanForwardLetter(const uint8_t* data, int64_t lo, int64_t hi, uint8_t letter) noexcept
{
    int64_t i = lo;
#if defined(__SSE2__)
    const __m128i bit = _mm_set1_epi8(0x20);
    const __m128i want = _mm_set1_epi8(char(letter));
    for (; i + 16 <= hi + 1; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, bit), want));
        if (mask)
            return i + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; i <= hi; ++i)
        if ((data[i] | 0x20) == letter)
            return i;
    return -1;
}

int64_t scanBackwardLetter(const uint8_t* data, int64_t lo, int64_t hi, uint8_t letter) noexcept
{
    int64_t i = hi;
#if defined(__SSE2__)
    const __m128i bit = _mm_set1_epi8(0x20);
    const __m128i want = _mm_set1_epi8(char(letter));
    for (; i - 15 >= lo; i -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 15));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, bit), want));
        if (mask)
            return i - 15 + (31 - __builtin_clz(unsigned(mask)));
    }
#endif
    for (; i >= lo; --i)
        if ((data[i] | 0x20) == letter)
            return i;
    return -1;
}

// The first j in [1, limit] with fold(data[s + j]) != fold(pattern[j]), or
// limit + 1 when all of them agree.
template <bool Fold>
int64_t firstMismatch(const uint8_t* window, const uint8_t* pattern, int64_t limit) noexcept
{
    int64_t j = 1;
    if constexpr (!Fold) {
        for (; j + 8 <= limit + 1; j += 8) {
            uint64_t x, y;
            std::memcpy(&x, window + j, 8);
            std::memcpy(&y, pattern + j, 8);
            if (x != y)
                return j + (std::endian::native == std::endian::little ? __builtin_ctzll(x ^ y)
                                                                       : __builtin_clzll(x ^ y)) / 8;
        }
    }
    for (; j <= limit; ++j)
        if (maybeFold<Fold>(window[j]) != maybeFold<Fold>(pattern[j]))
            return j;
    return limit + 1;
}

template <bool Fold>
std::optional<int64_t> indexImpl(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                                 bool backwards)
{
    const int64_t m = int64_t(pattern.size());
    const int64_t n = int64_t(data.size());
    const int64_t last = n - m;
    const uint8_t* d = data.data();
    const uint8_t* p = pattern.data();
    const uint8_t first = maybeFold<Fold>(p[0]);
    const bool letterScan = Fold && isLowerLetter(first);

    int64_t s;
    if (!backwards) {
        if (from > last)
            return std::nullopt;
        s = from < 0 ? 0 : from;
    } else {
        s = from < 0 ? 0 : (from < last ? from : last);
    }

    auto nextCandidate = [&](int64_t at) noexcept -> int64_t {
        if (!backwards)
            return letterScan ? scanForwardLetter(d, at, last, first) : scanForward(d, at, last, first);
        return letterScan ? scanBackwardLetter(d, 0, at, first) : scanBackward(d, 0, at, first);
    };

    if (m == 1) {
        const int64_t hit = nextCandidate(s);
        return hit < 0 ? std::nullopt : std::optional<int64_t>(hit);
    }

    int64_t spent = 0;
    for (;;) {
        s = nextCandidate(s);
        if (s < 0)
            return std::nullopt;
        // Compare pattern[j] for j up to what the budget allows before it
        // (spent + j <= budget).
        const int64_t allowed = verificationBudget - spent;
        const int64_t limit = allowed < m - 1 ? allowed : m - 1;
        const int64_t j = firstMismatch<Fold>(d + s, p, limit);
        if (j > limit) {
            if (limit == m - 1)
                return s;
            // The comparison of pattern[limit + 1] would exceed the budget.
            return linearIndex(pattern, data, from, backwards, Fold);
        }
        spent += j;
        if (!backwards) {
            if (s == last)
                return std::nullopt;
            ++s;
        } else {
            if (s == 0)
                return std::nullopt;
            --s;
        }
    }
}

template <bool Fold>
std::optional<int64_t> linearImpl(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                                  bool backwards)
{
    const int64_t m = int64_t(pattern.size());
    const int64_t n = int64_t(data.size());
    const int64_t last = n - m;
    const uint8_t* d = data.data();
    const uint8_t* p = pattern.data();

    int64_t start;
    if (!backwards) {
        if (from < 0) {
            if (last < 0)
                return std::nullopt;
            start = 0;
        } else {
            if (from > last)
                return std::nullopt;
            start = from;
        }
    } else {
        start = from < 0 ? (last < 0 ? last : 0) : (from < last ? from : last);
        if (start < 0)
            return std::nullopt;
    }

    // The pattern as the scan reads it: forward p[k], backward p[m - 1 - k].
    auto at = [&](int64_t k) noexcept -> uint8_t { return maybeFold<Fold>(backwards ? p[m - 1 - k] : p[k]); };

    std::vector<uint32_t> table(static_cast<size_t>(m), 0);
    uint32_t q = 0;
    for (int64_t i = 1; i < m; ++i) {
        const uint8_t x = at(i);
        while (q > 0 && at(q) != x)
            q = table[q - 1];
        if (at(q) == x)
            ++q;
        table[size_t(i)] = q;
    }

    q = 0;
    if (!backwards) {
        for (int64_t i = start; i < n; ++i) {
            const uint8_t x = maybeFold<Fold>(d[i]);
            while (q > 0 && at(q) != x)
                q = table[q - 1];
            if (at(q) == x && ++q == uint64_t(m))
                return i - m + 1;
        }
    } else {
        for (int64_t i = start + m - 1; i >= 0; --i) {
            const uint8_t x = maybeFold<Fold>(d[i]);
            while (q > 0 && at(q) != x)
                q = table[q - 1];
            if (at(q) == x && ++q == uint64_t(m))
                return i;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<int64_t> index(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                             bool backwards, bool caseInsensitiveASCII)
{
    if (pattern.empty() || data.size() < pattern.size())
        return std::nullopt;
    return caseInsensitiveASCII ? indexImpl<true>(pattern, data, from, backwards)
                                : indexImpl<false>(pattern, data, from, backwards);
}

std::optional<int64_t> linearIndex(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                                   bool backwards, bool caseInsensitiveASCII)
{
    // An empty pattern gives none (ruling: the design's precondition would read
    // pattern[0] out of bounds).
    if (pattern.empty() || pattern.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return caseInsensitiveASCII ? linearImpl<true>(pattern, data, from, backwards)
                                : linearImpl<false>(pattern, data, from, backwards);
}

} // namespace ByteSearch
