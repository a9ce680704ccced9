#pragma once

#include <QString>

#include <cstdint>
#include <span>

// The entropy of each 4096-byte chunk, one line per chunk. Pure; any thread.
namespace EntropyMap {

inline constexpr int64_t chunkBytes = 4096;
inline constexpr int64_t maximumLines = 10'000;

// The header, one line per chunk (at most 10,000: the chunks after them are never
// read), a note when the map was cut; ends with a line feed.
QString entropyMapReport(std::span<const uint8_t> bytes);

} // namespace EntropyMap
