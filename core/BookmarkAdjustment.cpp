/*
 * Recomputes bookmark positions as new lists, shifting them around an edit or filtering them to
 * the document's range; the input list is never modified.
 */
#include "core/BookmarkAdjustment.h"

#include <algorithm>
#include <limits>

namespace BookmarkAdjustment {

std::vector<int64_t> adjustedForEdit(const std::vector<int64_t>& bookmarks, int64_t start, int64_t removed,
                                     int64_t inserted)
{
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    const int64_t r = std::max<int64_t>(removed, 0);
    const int64_t i = std::max<int64_t>(inserted, 0);
    if (r == i)
        return bookmarks;
    // Not clamped to the byte count: the caller announces the edit before it happens.
    const int64_t s = std::max<int64_t>(start, 0);
    int64_t end = 0;
    if (__builtin_add_overflow(s, r, &end))
        end = largest;
    const int64_t delta = i - r; // both non-negative: cannot overflow
    std::vector<int64_t> result;
    result.reserve(bookmarks.size());
    for (const int64_t b : bookmarks) {
        if (b < s) {
            // Replacing 4 bytes at 10 by 1 gives end 14 and delta -3: 9 stays, 12 goes, 14 becomes
            // 11. For a pure insertion end equals s, so a bookmark exactly at s moves.
            result.push_back(b);
        } else if (b >= end) {
            int64_t moved = 0;
            if (__builtin_add_overflow(b, delta, &moved))
                moved = delta < 0 ? s : largest;
            // The lower bound matters only when end was capped at the largest value, where
            // subtracting r could land before s.
            result.push_back(std::max(s, moved));
        }
    }
    return result;
}

std::vector<int64_t> withinDocument(const std::vector<int64_t>& bookmarks, int64_t byteCount)
{
    std::vector<int64_t> result;
    result.reserve(bookmarks.size());
    for (const int64_t b : bookmarks)
        if (b >= 0 && b <= byteCount)
            result.push_back(b);
    return result;
}

} // namespace BookmarkAdjustment
