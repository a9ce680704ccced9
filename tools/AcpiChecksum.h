#pragma once

#include <QString>

#include <cstdint>
#include <span>

// The checksum of an ACPI system description table: the bytes of the table
// (its length from the header, byte 9 included) sum to 0 modulo 256; bytes after
// the table never count. A FACS has no such byte and is refused by its
// signature, whatever its length. Pure; any thread.
namespace AcpiChecksum {

inline constexpr int64_t checksumOffset = 9;

// "Checksum is valid." or "Checksum is invalid.", a blank line and the header
// report. Raises 2203 for a FACS and 2202 when there is no table header.
QString validationText(std::span<const uint8_t> bytes);

struct Fix {
    uint8_t oldChecksum = 0;
    uint8_t newChecksum = 0;
};
// The byte at 9 that makes the table sum to 0. Raises 2203 for a FACS and 2200
// when there is no table header.
Fix fix(std::span<const uint8_t> bytes);

} // namespace AcpiChecksum
