#pragma once

#include "core/ExportTextBuffer.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The classic hex dump: one line per 16 bytes with the offset, the bytes in
// uppercase hexadecimal and the printable ASCII characters. Offsets count
// from 0 whatever part of the document the bytes come from.
namespace HexDumpExporter {

inline constexpr int64_t bytesPerLine = 16;
// A full line with its LF; a shorter last line keeps its bars in place.
inline constexpr size_t fullLineLength = 78;

// One dump line (0 to 16 bytes), LF included.
std::string line(std::span<const uint8_t> bytes, int64_t logicalOffset);

// Streams the whole dump into `sink` in pieces of a little over 1 MiB that
// never split a line. No bytes give no text at all.
void format(std::span<const uint8_t> bytes, const ExportTextSink& sink);

// Writes the dump to `destination` through an atomic writer that refuses the
// protected files; the destination is replaced only by the complete dump.
void write(std::span<const uint8_t> bytes, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths);

} // namespace HexDumpExporter
