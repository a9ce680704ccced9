#pragma once

#include "core/ExportTextBuffer.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Lists every run of printable ASCII bytes (0x20-0x7E; the space belongs to a
// string, TAB, CR, LF, 0x7F and 0x80 up end it) of at least a minimum length,
// with its offset and length: as a complete report file, or as a viewer text
// bounded by a character budget and an entry count.
namespace ASCIIStringsExporter {

inline constexpr std::string_view header = "Offset      Length  String\n";
// Strings are copied into the report in pieces of at most this many bytes.
inline constexpr int64_t maximumPieceBytes = 1'048'576;
// Room kept for the truncation footer with both counts at their widest.
inline constexpr int64_t footerReserve = 174;

// "No printable ASCII strings with minimum length N were found." and LF.
std::string noStringsLine(int64_t minimumLength);

// Streams the complete report into `sink`. A minimum length of 0 or less,
// or no bytes, reports no string.
void format(std::span<const uint8_t> bytes, int64_t minimumLength, const ExportTextSink& sink);

// Writes the complete report through an atomic writer that refuses the
// protected files.
void write(std::span<const uint8_t> bytes, int64_t minimumLength, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths);

// The viewer text: at most maxEntries entries, never longer than
// maxReportCharacters when that is at least 201, ended by a truncation footer
// when anything was cut or left out. Raises nothing.
std::string extract(std::span<const uint8_t> bytes, int64_t minimumLength, int64_t maxReportCharacters,
    int64_t maxEntries);

} // namespace ASCIIStringsExporter
