#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Byte-pattern search. Pure: reads the two spans, allocates at
// most a failure table, runs on any thread (background work passes the span
// of a ByteView); only a ForwardMatcher keeps state, its own scan position.
//
// With m = pattern.size(), n = data.size(), last = n - m:
// - forward: the smallest s with max(from, 0) <= s <= last where the pattern
//   occurs; none when from > last;
// - backward: the greatest s with 0 <= s <= min(from, last); a negative from
//   examines offset 0 only;
// - caseInsensitiveASCII folds 0x41...0x5A to 0x61...0x7A on both sides and
//   no other byte;
// - an empty pattern, or one longer than the data, gives none.
//
// linearIndex is not noexcept: it allocates 4 bytes per pattern byte. index
// allocates nothing.
namespace ByteSearch {

// The verification budget of one index call.
inline constexpr int64_t verificationBudget = 1'048'576;

// A first-byte scan with verification, fast on ordinary data; after
// verificationBudget verification comparisons it hands over to a Two-Way
// search from the start it reached (no earlier start can match), so it stays
// linear in the worst case and answers what linearIndex answers.
std::optional<int64_t> index(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                             bool backwards = false, bool caseInsensitiveASCII = false);

// Knuth-Morris-Pratt: the same answer as index for every argument, O(n + m).
std::optional<int64_t> linearIndex(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                                   bool backwards = false, bool caseInsensitiveASCII = false);

namespace detail {
// For tests: index with another verification budget (0 hands over at once).
std::optional<int64_t> indexWithBudget(std::span<const uint8_t> pattern, std::span<const uint8_t> data,
                                       int64_t from, bool backwards, bool caseInsensitiveASCII, int64_t budget);
// For tests: the Two-Way search index hands over to after its budget.
std::optional<int64_t> twoWayIndex(std::span<const uint8_t> pattern, std::span<const uint8_t> data, int64_t from,
                                   bool backwards, bool caseInsensitiveASCII) noexcept;
} // namespace detail

// Forward lookups of one pattern, prepared once (a Knuth-Morris-Pratt table of
// uint32_t, 4 bytes per pattern byte) for the scans that look the same pattern
// up many times: search all, replace all, the wildcard search.
//
// next(data, from, through) answers the lowest s with max(from, 0) <= s <=
// min(through, n - m) where the pattern occurs (folding as index does), or none.
// The matcher keeps its scan position, the state reached there and the last
// occurrence found, so calls whose from does not go down read every data byte
// at most once in all; a lower from, or other data, starts the scan afresh.
// An empty pattern, or one over 4,294,967,295 bytes, never occurs.
class ForwardMatcher {
public:
    // May throw std::bad_alloc (the table).
    explicit ForwardMatcher(std::span<const uint8_t> pattern, bool caseInsensitiveASCII = false);

    std::optional<int64_t> next(std::span<const uint8_t> data, int64_t from, int64_t through = INT64_MAX) noexcept
    {
        // A one-byte pattern found right at a rising from (search all over a
        // run of that byte) is answered here, without the call.
        if (singleExact_ && data.data() == data_ && int64_t(data.size()) == size_ && from >= floor_
            && from <= through && from < size_ && data[size_t(from)] == pattern_[0]) {
            floor_ = from;
            found_ = from;
            if (position_ <= from)
                position_ = from + 1;
            return from;
        }
        return scan(data, from, through);
    }

    int64_t patternSize() const noexcept { return int64_t(pattern_.size()); }

private:
    std::optional<int64_t> scan(std::span<const uint8_t> data, int64_t from, int64_t through) noexcept;

    std::vector<uint8_t> pattern_; // folded when caseInsensitiveASCII
    std::vector<uint32_t> table_;
    bool fold_ = false;
    bool usable_ = false;
    bool singleExact_ = false; // one byte, compared exactly
    // The byte tests of the pattern's first two bytes (value, or-mask), for the
    // scan while nothing is matched.
    uint8_t first_[2] = {0, 0};
    uint8_t second_[2] = {0, 0};
    // Scan state: reads so far covered data_ from origin on; no unreported
    // occurrence starts before position_ - matched_; found_ is the lowest
    // occurrence at or after floor_, or -1 when none was seen up to position_.
    const uint8_t* data_ = nullptr;
    int64_t size_ = -1;
    int64_t floor_ = 0;
    int64_t position_ = 0;
    uint32_t matched_ = 0;
    int64_t found_ = -1;
};

// The lowest offset h with max(from, 0) <= h <= min(n - m, through) where the
// pattern occurs and accept(h) holds, or none. Every occurrence in the range is
// offered in ascending order, overlapping ones included; the scan stops once
// an occurrence would start past the range (it never reads on to the end).
// m = 1 scans for the byte, m >= 2 runs Knuth-Morris-Pratt; comparison is exact.
template <typename Accept>
std::optional<int64_t> firstAcceptedIndex(std::span<const uint8_t> pattern, std::span<const uint8_t> data,
                                          int64_t from, int64_t through, Accept&& accept)
{
    const int64_t m = int64_t(pattern.size());
    const int64_t n = int64_t(data.size());
    if (m == 0 || n < m)
        return std::nullopt;
    const int64_t lowest = from < 0 ? 0 : from;
    const int64_t highest = through < n - m ? through : n - m;
    if (lowest > highest)
        return std::nullopt;
    ForwardMatcher matcher(pattern);
    for (int64_t at = lowest;;) {
        const std::optional<int64_t> hit = matcher.next(data, at, highest);
        if (!hit)
            return std::nullopt;
        if (accept(*hit))
            return hit;
        at = *hit + 1;
    }
}

} // namespace ByteSearch
