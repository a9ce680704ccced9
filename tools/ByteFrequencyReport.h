#pragma once

#include "tools/ByteCounts.h"

#include <QString>

#include <cstdint>
#include <span>

// The byte frequency report. Pure; any thread.
namespace ByteFrequencyReport {

// A header, then one line per byte value 0x00...0xFF with its count and share
// in percent; ends with a line feed.
QString report(std::span<const uint8_t> bytes);
// The same from the counts of each byte value over total bytes.
QString report(const ByteCounts::Counts& counts, int64_t total);

} // namespace ByteFrequencyReport
