#pragma once

#include <cstdint>
#include <limits>

// A range of the document: start and length, any values; normalized() clamps it.
struct HexSelection {
    int64_t start = 0;
    int64_t length = 0;

    bool operator==(const HexSelection&) const = default;

    // Clamps to 0...maxCount, saturating start + length instead of overflowing.
    HexSelection normalized(int64_t maxCount) const noexcept;
    // start + length, saturating instead of overflowing.
    int64_t end() const noexcept
    {
        int64_t sum = 0;
        if (__builtin_add_overflow(start, length, &sum))
            return length > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
        return sum;
    }
};
