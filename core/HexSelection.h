#pragma once

#include <cstdint>

// A range of the document: start and length, any values; normalized() clamps it.
struct HexSelection {
    int64_t start = 0;
    int64_t length = 0;

    bool operator==(const HexSelection&) const = default;

    // Clamps to 0...maxCount, saturating start + length instead of overflowing.
    HexSelection normalized(int64_t maxCount) const noexcept;
    int64_t end() const noexcept { return start + length; }
};
