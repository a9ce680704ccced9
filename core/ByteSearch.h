#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Byte-pattern search. Pure: reads the two spans, allocates at
// most the failure table of linearIndex, keeps no state, runs on any thread
// (background work passes the span of a ByteView).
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
// Not noexcept: linearIndex allocates 4 bytes per pattern byte, and index may
// hand over to it.
namespace ByteSearch {

// The verification budget of one index call.
inline constexpr int64_t verificationBudget = 1'048'576;

// A first-byte scan with verification, fast on ordinary data; after
// verificationBudget verification comparisons it answers with linearIndex
// (same arguments), so it stays linear in the worst case.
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

// firstAcceptedIndex (the anchored search of the search panels) joins this namespace later.

} // namespace ByteSearch
