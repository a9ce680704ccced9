#pragma once

#include "core/ExportTextBuffer.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The bytes as an Intel HEX file starting at address 0: 16-byte data records,
// an extended linear address record before the first record and at every
// 64 KiB boundary, and the end-of-file record. Uppercase, LF line ends.
namespace IntelHexExporter {

// The 32-bit address space; exactly 4 GiB is accepted.
inline constexpr int64_t maximumByteCount = 4'294'967'296;
inline constexpr int64_t bytesPerRecord = 16;
inline constexpr int64_t segmentSize = 65'536;
inline constexpr std::string_view endOfFileRecord = ":00000001FF\n";

// Raises 1300 for more than maximumByteCount bytes.
void validateByteCount(int64_t count);

// The data record of min(16, bytes.size() - address) bytes from `address`,
// LF included; its address field is the low 16 bits of `address`.
std::string dataLine(std::span<const uint8_t> bytes, int64_t address);
// The extended linear address record for the segment holding `offset`.
std::string extendedLinearAddressRecord(int64_t offset);

// Streams the whole file into `sink` (raises 1300 before any text).
void format(std::span<const uint8_t> bytes, const ExportTextSink& sink);

// Raises 1300 before the writer is created (nothing is touched); otherwise
// writes the file through an atomic writer that refuses the protected files.
void write(std::span<const uint8_t> bytes, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths);

} // namespace IntelHexExporter
