#pragma once

#include "core/HexSelection.h"

#include <QString>

#include <cstdint>
#include <span>

// Checksum Range: the checksums and entropy of a range the user names. Pure; any thread.
namespace ChecksumRangeReport {

inline constexpr int64_t maximumDefaultLength = 256;

// The length offered at the caret: what is left up to 256 bytes, never 0.
int64_t defaultLength(int64_t caret, int64_t count);
// The range clamped to the document: the start to [0, count], the length to what
// is left after it. A range past the end becomes an empty range at the end.
HexSelection clampedRange(int64_t start, int64_t length, int64_t count);

// The report of the clamped range (start, bytes.size()): its bounds, its length,
// the eight checksum lines and the entropy; ends with a line feed.
QString report(int64_t start, std::span<const uint8_t> bytes);

} // namespace ChecksumRangeReport
