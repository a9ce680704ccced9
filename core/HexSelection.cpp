/*
 * Clips a selection with arbitrary values to a buffer's bounds; a negative start also shortens the
 * range, so {-5, 8} becomes {0, 3}.
 */
#include "core/HexSelection.h"

#include <algorithm>
#include <limits>

HexSelection HexSelection::normalized(int64_t maxCount) const noexcept
{
    if (maxCount < 0)
        maxCount = 0;
    const int64_t clampedStart = std::max<int64_t>(std::min(start, maxCount), 0);
    if (length < 1)
        return {clampedStart, 0};
    int64_t end = 0;
    // length is at least 1 here, so only upward overflow is possible.
    if (__builtin_add_overflow(start, length, &end))
        end = std::numeric_limits<int64_t>::max();
    const int64_t clampedEnd = std::min(end, maxCount);
    return {clampedStart, std::max(clampedStart, clampedEnd) - clampedStart};
}
