#pragma once

#include <array>
#include <cstdint>
#include <span>

// How often each byte value occurs: the one counter behind every counting report
// (byte frequency, entropy, statistics). Pure; any thread.
namespace ByteCounts {

using Counts = std::array<int64_t, 256>;

// counts[v] = the number of bytes equal to v.
Counts count(std::span<const uint8_t> bytes) noexcept;

} // namespace ByteCounts
