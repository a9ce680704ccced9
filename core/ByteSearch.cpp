#include "core/ByteSearch.h"

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORVANE_AVX2_SCAN 1
#define QUORVANE_AVX2_TARGET __attribute__((target("avx2")))
#endif

// The two searches: index is a first-byte scan with verification under a
// budget, then a linear search; linearIndex is Knuth-Morris-Pratt with a
// failure table of uint32_t. Three faster steps give the same answers (the tests and the fuzz target check them against a
// naive search, and against each other):
// - the scans that only move on until one or two given bytes appear (the
//   first-byte scan of index, KMP with nothing matched, Two-Way's shifts by
//   one) use memchr or a SIMD scan for the byte pair;
// - index's hand-over after the budget runs Two-Way, linear like KMP but
//   without its per-byte cost on adversarial inputs, and starts it where the
//   verification stopped (no start before it can match, so the answer is the
//   one linearIndex gives from the call's own from);
// - the first-byte scan of index tests the second byte too, so candidates
//   whose second byte differs cost no verification (and no budget).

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

// A byte test: x matches when (x | orMask) == value. With folding, a pattern
// letter matches both of its cases ((x | 0x20) == letter holds for exactly
// those two bytes); every other pattern byte is compared exactly.
struct Matcher {
    uint8_t value;
    uint8_t orMask;
    bool matches(uint8_t x) const noexcept { return uint8_t(x | orMask) == value; }
};

template <bool Fold>
Matcher matcherFor(uint8_t foldedPatternByte) noexcept
{
    return {foldedPatternByte, uint8_t(Fold && isLowerLetter(foldedPatternByte) ? 0x20 : 0)};
}

#if defined(QUORVANE_AVX2_SCAN)
bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool hasAvx2 = detectAvx2();

QUORVANE_AVX2_TARGET inline uint32_t maskAt(const uint8_t* p, __m256i value, __m256i orMask) noexcept
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(v, orMask), value)));
}

// Smallest x in [lo, hi] with a at x and (when Pair) b at x + 1; d[hi + 1] readable when Pair.
template <bool Pair>
QUORVANE_AVX2_TARGET int64_t forwardAvx2(const uint8_t* d, int64_t lo, int64_t hi, Matcher a, Matcher b) noexcept
{
    const __m256i va = _mm256_set1_epi8(char(a.value)), oa = _mm256_set1_epi8(char(a.orMask));
    const __m256i vb = _mm256_set1_epi8(char(b.value)), ob = _mm256_set1_epi8(char(b.orMask));
    int64_t x = lo;
    for (; x + 64 <= hi + 1; x += 64) {
        uint32_t m0 = maskAt(d + x, va, oa), m1 = maskAt(d + x + 32, va, oa);
        if constexpr (Pair) {
            m0 &= maskAt(d + x + 1, vb, ob);
            m1 &= maskAt(d + x + 33, vb, ob);
        }
        if (m0 | m1)
            return m0 ? x + __builtin_ctz(m0) : x + 32 + __builtin_ctz(m1);
    }
    for (; x + 32 <= hi + 1; x += 32) {
        uint32_t m = maskAt(d + x, va, oa);
        if constexpr (Pair)
            m &= maskAt(d + x + 1, vb, ob);
        if (m)
            return x + __builtin_ctz(m);
    }
    for (; x <= hi; ++x)
        if (a.matches(d[x]) && (!Pair || b.matches(d[x + 1])))
            return x;
    return -1;
}

// Greatest y in [lo, hi] with a at y and (when Pair) b at y - 1; lo >= 1 when Pair.
template <bool Pair>
QUORVANE_AVX2_TARGET int64_t backwardAvx2(const uint8_t* d, int64_t lo, int64_t hi, Matcher a, Matcher b) noexcept
{
    const __m256i va = _mm256_set1_epi8(char(a.value)), oa = _mm256_set1_epi8(char(a.orMask));
    const __m256i vb = _mm256_set1_epi8(char(b.value)), ob = _mm256_set1_epi8(char(b.orMask));
    int64_t y = hi;
    for (; y - 63 >= lo; y -= 64) {
        const uint8_t* base = d + y - 63;
        uint32_t m0 = maskAt(base, va, oa), m1 = maskAt(base + 32, va, oa);
        if constexpr (Pair) {
            m0 &= maskAt(base - 1, vb, ob);
            m1 &= maskAt(base + 31, vb, ob);
        }
        if (m0 | m1)
            return m1 ? y - 31 + (31 - __builtin_clz(m1)) : y - 63 + (31 - __builtin_clz(m0));
    }
    for (; y - 31 >= lo; y -= 32) {
        uint32_t m = maskAt(d + y - 31, va, oa);
        if constexpr (Pair)
            m &= maskAt(d + y - 32, vb, ob);
        if (m)
            return y - 31 + (31 - __builtin_clz(m));
    }
    for (; y >= lo; --y)
        if (a.matches(d[y]) && (!Pair || b.matches(d[y - 1])))
            return y;
    return -1;
}
#endif

template <bool Pair>
int64_t forwardPortable(const uint8_t* d, int64_t lo, int64_t hi, Matcher a, Matcher b) noexcept
{
    for (int64_t x = lo; x <= hi; ++x)
        if (a.matches(d[x]) && (!Pair || b.matches(d[x + 1])))
            return x;
    return -1;
}

template <bool Pair>
int64_t backwardPortable(const uint8_t* d, int64_t lo, int64_t hi, Matcher a, Matcher b) noexcept
{
    for (int64_t y = hi; y >= lo; --y)
        if (a.matches(d[y]) && (!Pair || b.matches(d[y - 1])))
            return y;
    return -1;
}

// The scans. Each answers -1 when nothing in the range matches.
int64_t findForward(const uint8_t* d, int64_t lo, int64_t hi, Matcher a) noexcept
{
    if (lo > hi)
        return -1;
    if (a.orMask == 0) {
        const void* hit = std::memchr(d + lo, a.value, size_t(hi - lo + 1));
        return hit ? static_cast<const uint8_t*>(hit) - d : -1;
    }
#if defined(QUORVANE_AVX2_SCAN)
    if (hasAvx2)
        return forwardAvx2<false>(d, lo, hi, a, a);
#endif
    return forwardPortable<false>(d, lo, hi, a, a);
}

int64_t findBackward(const uint8_t* d, int64_t lo, int64_t hi, Matcher a) noexcept
{
    if (lo > hi)
        return -1;
    if (a.orMask == 0) {
        const void* hit = memrchr(d + lo, a.value, size_t(hi - lo + 1));
        return hit ? static_cast<const uint8_t*>(hit) - d : -1;
    }
#if defined(QUORVANE_AVX2_SCAN)
    if (hasAvx2)
        return backwardAvx2<false>(d, lo, hi, a, a);
#endif
    return backwardPortable<false>(d, lo, hi, a, a);
}

int64_t findForwardPair(const uint8_t* d, int64_t lo, int64_t hi, Matcher a, Matcher b) noexcept
{
    if (lo > hi)
        return -1;
#if defined(QUORVANE_AVX2_SCAN)
    if (hasAvx2)
        return forwardAvx2<true>(d, lo, hi, a, b);
#endif
    // Portable: memchr for the first byte, then test the second.
    for (;;) {
        const int64_t x = findForward(d, lo, hi, a);
        if (x < 0 || b.matches(d[x + 1]))
            return x;
        lo = x + 1;
    }
}

int64_t findBackwardPair(const uint8_t* d, int64_t lo, int64_t hi, Matcher a, Matcher b) noexcept
{
    if (lo > hi)
        return -1;
#if defined(QUORVANE_AVX2_SCAN)
    if (hasAvx2)
        return backwardAvx2<true>(d, lo, hi, a, b);
#endif
    for (;;) {
        const int64_t y = findBackward(d, lo, hi, a);
        if (y < 0 || b.matches(d[y - 1]))
            return y;
        hi = y - 1;
    }
}

// The first j in [from, limit] with fold(window[j]) != fold(pattern[j]), or
// limit + 1 when all of them agree.
template <bool Fold>
int64_t firstMismatch(const uint8_t* window, const uint8_t* pattern, int64_t from, int64_t limit) noexcept
{
    int64_t j = from;
    if constexpr (!Fold) {
        for (; j + 8 <= limit + 1; j += 8) {
            uint64_t x, y;
            std::memcpy(&x, window + j, 8);
            std::memcpy(&y, pattern + j, 8);
            if (x != y)
                return j
                    + (std::endian::native == std::endian::little ? __builtin_ctzll(x ^ y) : __builtin_clzll(x ^ y))
                    / 8;
        }
    }
    for (; j <= limit; ++j)
        if (maybeFold<Fold>(window[j]) != maybeFold<Fold>(pattern[j]))
            return j;
    return limit + 1;
}

// --- Two-Way (Crochemore-Perrin) -----------------------------------------------
// On a virtual forward text H (the data, or the data reversed for a backward
// search) and pattern N (the pattern, or reversed), folded on access.

template <bool Fold, bool Backward>
struct Sequence {
    const uint8_t* p;
    int64_t n;
    uint8_t operator()(int64_t i) const noexcept { return maybeFold<Fold>(Backward ? p[n - 1 - i] : p[i]); }
};

template <typename N>
int64_t maximalSuffix(const N& needle, int64_t m, bool reversedOrder, int64_t& period) noexcept
{
    int64_t ms = -1, j = 0, k = 1, p = 1;
    while (j + k < m) {
        const uint8_t a = needle(j + k);
        const uint8_t b = needle(ms + k);
        if (reversedOrder ? (b < a) : (a < b)) {
            j += k;
            k = 1;
            p = j - ms;
        } else if (a == b) {
            if (k != p) {
                ++k;
            } else {
                j += p;
                k = 1;
            }
        } else {
            ms = j++;
            k = p = 1;
        }
    }
    period = p;
    return ms;
}

// The smallest virtual start j >= j0 (j <= n - m) of an occurrence, or -1.
template <bool Fold, bool Backward>
int64_t twoWay(const uint8_t* data, int64_t n, const uint8_t* pattern, int64_t m, int64_t j0) noexcept
{
    const Sequence<Fold, Backward> H{data, n};
    const Sequence<Fold, Backward> N{pattern, m};
    const int64_t last = n - m;

    int64_t p1 = 1, p2 = 1;
    const int64_t ms1 = maximalSuffix(N, m, false, p1);
    const int64_t ms2 = maximalSuffix(N, m, true, p2);
    const int64_t suffix = ms2 < ms1 ? ms1 + 1 : ms2 + 1;
    int64_t period = ms2 < ms1 ? p1 : p2;

    // When the right half's first byte mismatches with nothing remembered,
    // Two-Way shifts by one; the run of such shifts is one scan for the right
    // half's first byte (and second, when there is one).
    const Matcher c0 = matcherFor<Fold>(N(suffix));
    const bool pair = suffix + 1 < m;
    const Matcher c1 = pair ? matcherFor<Fold>(N(suffix + 1)) : c0;
    auto skip = [&](int64_t j) noexcept -> int64_t {
        const int64_t lo = j + suffix, hi = last + suffix;
        int64_t x;
        if constexpr (!Backward) {
            x = pair ? findForwardPair(data, lo, hi, c0, c1) : findForward(data, lo, hi, c0);
        } else {
            const int64_t y = pair ? findBackwardPair(data, n - 1 - hi, n - 1 - lo, c0, c1)
                                   : findBackward(data, n - 1 - hi, n - 1 - lo, c0);
            x = y < 0 ? -1 : n - 1 - y;
        }
        return x < 0 ? -1 : x - suffix;
    };

    bool periodic = suffix + period <= m;
    for (int64_t k = 0; periodic && k < suffix; ++k)
        if (N(k) != N(k + period))
            periodic = false;

    int64_t j = j0;
    if (periodic) {
        int64_t memory = 0;
        while (j <= last) {
            if (memory == 0) {
                j = skip(j);
                if (j < 0)
                    return -1;
            }
            int64_t i = suffix > memory ? suffix : memory;
            while (i < m && N(i) == H(i + j))
                ++i;
            if (i >= m) {
                i = suffix - 1;
                while (memory < i + 1 && N(i) == H(i + j))
                    --i;
                if (i + 1 < memory + 1)
                    return j;
                j += period;
                memory = m - period;
            } else {
                j += i - suffix + 1;
                memory = 0;
            }
        }
    } else {
        period = (suffix > m - suffix ? suffix : m - suffix) + 1;
        while (j <= last) {
            j = skip(j);
            if (j < 0)
                return -1;
            int64_t i = suffix;
            while (i < m && N(i) == H(i + j))
                ++i;
            if (i >= m) {
                i = suffix - 1;
                while (i >= 0 && N(i) == H(i + j))
                    --i;
                if (i < 0)
                    return j;
                j += period;
            } else {
                j += i - suffix + 1;
            }
        }
    }
    return -1;
}

// Two-Way over the range of starts of the call: forward from `start` up, backward
// from `start` down. m >= 1, n >= m, 0 <= start <= last.
template <bool Fold>
std::optional<int64_t> twoWayFrom(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t start,
                                  bool backwards) noexcept
{
    const int64_t m = int64_t(pattern.size());
    const int64_t n = int64_t(data.size());
    const int64_t last = n - m;
    if (!backwards) {
        const int64_t j = twoWay<Fold, false>(data.data(), n, pattern.data(), m, start);
        return j < 0 ? std::nullopt : std::optional<int64_t>(j);
    }
    const int64_t j = twoWay<Fold, true>(data.data(), n, pattern.data(), m, last - start);
    return j < 0 ? std::nullopt : std::optional<int64_t>(last - j);
}

// --- index ---------------------------------------------------------------------

template <bool Fold>
std::optional<int64_t> indexImpl(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                                 bool backwards, int64_t budget)
{
    const int64_t m = int64_t(pattern.size());
    const int64_t n = int64_t(data.size());
    const int64_t last = n - m;
    const uint8_t* d = data.data();
    const uint8_t* p = pattern.data();
    const Matcher first = matcherFor<Fold>(maybeFold<Fold>(p[0]));

    int64_t s;
    if (!backwards) {
        if (from > last)
            return std::nullopt;
        s = from < 0 ? 0 : from;
    } else {
        s = from < 0 ? 0 : (from < last ? from : last);
    }

    if (m == 1) {
        const int64_t hit = backwards ? findBackward(d, 0, s, first) : findForward(d, s, last, first);
        return hit < 0 ? std::nullopt : std::optional<int64_t>(hit);
    }

    // Candidates: the first byte matches, and the second (s + 1 <= n - 1 since m >= 2).
    const Matcher second = matcherFor<Fold>(maybeFold<Fold>(p[1]));
    int64_t spent = 0;
    for (;;) {
        if (!backwards) {
            s = findForwardPair(d, s, last, first, second);
        } else {
            // The greatest s with the pair at s, s + 1: the second byte at y = s + 1
            // preceded by the first.
            const int64_t y = findBackwardPair(d, 1, s + 1, second, first);
            s = y < 0 ? -1 : y - 1;
        }
        if (s < 0)
            return std::nullopt;
        // Verify pattern[1...] as long as the budget allows (spent + j <= budget).
        const int64_t allowed = budget - spent;
        const int64_t limit = allowed < m - 1 ? allowed : m - 1;
        if (limit < 1)
            return twoWayFrom<Fold>(pattern, data, s, backwards);
        const int64_t j = firstMismatch<Fold>(d + s, p, 2, limit);
        if (j > limit) {
            if (limit == m - 1)
                return s;
            // The comparison of pattern[limit + 1] would exceed the budget: the
            // linear search takes over at s (nothing before it can match).
            return twoWayFrom<Fold>(pattern, data, s, backwards);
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

// --- linearIndex (Knuth-Morris-Pratt) ------------------------------------------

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

    // With nothing matched (q = 0) the scan only moves on until an occurrence
    // can start: a byte matching the pattern's first and, when m >= 2, followed
    // (in scan order) by one matching its second. No occurrence starts in
    // between, so starting afresh there is what KMP itself would reach.
    const Matcher first = matcherFor<Fold>(at(0));
    const bool pair = m >= 2;
    const Matcher second = pair ? matcherFor<Fold>(at(1)) : first;
    q = 0;
    if (!backwards) {
        for (int64_t i = start; i < n; ++i) {
            if (q == 0) {
                i = pair ? findForwardPair(d, i, n - 2, first, second) : findForward(d, i, n - 1, first);
                if (i < 0)
                    return std::nullopt;
            }
            const uint8_t x = maybeFold<Fold>(d[i]);
            while (q > 0 && at(q) != x)
                q = table[q - 1];
            if (at(q) == x && ++q == uint64_t(m))
                return i - m + 1;
        }
    } else {
        for (int64_t i = start + m - 1; i >= 0; --i) {
            if (q == 0) {
                i = pair ? findBackwardPair(d, 1, i, first, second) : findBackward(d, 0, i, first);
                if (i < 0)
                    return std::nullopt;
            }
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
    return detail::indexWithBudget(pattern, data, from, backwards, caseInsensitiveASCII, verificationBudget);
}

std::optional<int64_t> linearIndex(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                                   bool backwards, bool caseInsensitiveASCII)
{
    // An empty pattern gives none (a precondition instead would read
    // pattern[0] out of bounds).
    if (pattern.empty() || pattern.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return caseInsensitiveASCII ? linearImpl<true>(pattern, data, from, backwards)
                                : linearImpl<false>(pattern, data, from, backwards);
}

ForwardMatcher::ForwardMatcher(std::span<const uint8_t> pattern, bool caseInsensitiveASCII)
    : fold_(caseInsensitiveASCII)
    , usable_(!pattern.empty() && pattern.size() <= std::numeric_limits<uint32_t>::max())
{
    if (!usable_)
        return;
    pattern_.assign(pattern.begin(), pattern.end());
    if (fold_)
        for (uint8_t& b : pattern_)
            b = fold(b);
    const size_t m = pattern_.size();
    table_.assign(m, 0);
    uint32_t q = 0;
    for (size_t i = 1; i < m; ++i) {
        const uint8_t x = pattern_[i];
        while (q > 0 && pattern_[q] != x)
            q = table_[q - 1];
        if (pattern_[q] == x)
            ++q;
        table_[i] = q;
    }
    const Matcher a = fold_ ? matcherFor<true>(pattern_[0]) : matcherFor<false>(pattern_[0]);
    const Matcher b = m < 2 ? a : fold_ ? matcherFor<true>(pattern_[1]) : matcherFor<false>(pattern_[1]);
    singleExact_ = m == 1 && a.orMask == 0;
    first_[0] = a.value;
    first_[1] = a.orMask;
    second_[0] = b.value;
    second_[1] = b.orMask;
}

std::optional<int64_t> ForwardMatcher::scan(std::span<const uint8_t> data, int64_t from, int64_t through) noexcept
{
    const int64_t m = int64_t(pattern_.size());
    const int64_t n = int64_t(data.size());
    if (!usable_ || n < m)
        return std::nullopt;
    const int64_t lowest = from < 0 ? 0 : from;
    const int64_t highest = through < n - m ? through : n - m;

    if (data.data() != data_ || n != size_ || lowest < floor_) {
        data_ = data.data();
        size_ = n;
        floor_ = position_ = lowest;
        matched_ = 0;
        found_ = -1;
    } else {
        floor_ = lowest;
        if (found_ >= 0 && found_ < lowest)
            found_ = -1;
    }
    if (found_ >= 0)
        return found_ <= highest ? std::optional<int64_t>(found_) : std::nullopt;
    if (lowest > highest)
        return std::nullopt;

    const uint8_t* d = data.data();
    const Matcher first{first_[0], first_[1]};
    if (m == 1) {
        // No partial matches: the next occurrence at or after the scan position.
        const int64_t i = position_ > lowest ? position_ : lowest;
        if (i > highest)
            return std::nullopt;
        const int64_t x = first.matches(d[i]) ? i : findForward(d, i + 1, highest, first);
        if (x < 0) {
            position_ = highest + 1;
            return std::nullopt;
        }
        position_ = x + 1;
        found_ = x;
        return x;
    }

    // Occurrences not reported yet start at or after position_ - matched_; drop
    // the partial matches that would start before lowest (the table lists every
    // shorter one).
    if (position_ < lowest) {
        position_ = lowest;
        matched_ = 0;
    } else {
        while (matched_ > 0 && position_ - matched_ < lowest)
            matched_ = table_[matched_ - 1];
    }

    const uint8_t* p = pattern_.data();
    const int64_t end = highest + m; // reads stop where an occurrence would start past highest
    const Matcher second{second_[0], second_[1]};
    int64_t i = position_;
    uint32_t q = matched_;
    for (;;) {
        if (q == 0) {
            // Nothing matched: move on to the next byte (pair) an occurrence can start with.
            const int64_t x = findForwardPair(d, i, highest, first, second);
            if (x < 0) {
                position_ = i > highest + 1 ? i : highest + 1;
                matched_ = 0;
                return std::nullopt;
            }
            i = x;
        }
        if (i >= end) {
            position_ = i;
            matched_ = q;
            return std::nullopt;
        }
        const uint8_t x = fold_ ? fold(d[i]) : d[i];
        while (q > 0 && p[q] != x)
            q = table_[q - 1];
        if (p[q] == x)
            ++q;
        ++i;
        if (q == uint32_t(m)) {
            position_ = i;
            matched_ = table_[size_t(m - 1)];
            found_ = i - m;
            return found_;
        }
    }
}

namespace detail {

std::optional<int64_t> indexWithBudget(std::span<const uint8_t> pattern, std::span<const uint8_t> data,
                                       int64_t from, bool backwards, bool caseInsensitiveASCII, int64_t budget)
{
    if (pattern.empty() || data.size() < pattern.size())
        return std::nullopt;
    if (budget < 0)
        budget = 0;
    return caseInsensitiveASCII ? indexImpl<true>(pattern, data, from, backwards, budget)
                                : indexImpl<false>(pattern, data, from, backwards, budget);
}

std::optional<int64_t> twoWayIndex(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                                   bool backwards, bool caseInsensitiveASCII) noexcept
{
    if (pattern.empty() || data.size() < pattern.size())
        return std::nullopt;
    const int64_t last = int64_t(data.size()) - int64_t(pattern.size());
    int64_t start;
    if (!backwards) {
        if (from > last)
            return std::nullopt;
        start = from < 0 ? 0 : from;
    } else {
        start = from < 0 ? 0 : (from < last ? from : last);
    }
    return caseInsensitiveASCII ? twoWayFrom<true>(pattern, data, start, backwards)
                                : twoWayFrom<false>(pattern, data, start, backwards);
}

} // namespace detail

} // namespace ByteSearch
