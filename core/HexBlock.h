#pragma once

#include <cstdint>

// Sixteen bytes at a time as text, for the exporters' full lines and records:
// the same characters as the per-byte tables in core/HexText.h, made with
// vector shuffles where the processor has them (SSSE3 on x86-64) and from the
// tables otherwise. Each writes exactly the characters it names, no more.
namespace HexBlock {

// Whether the vector path is in use on this processor.
bool hasVectorPath() noexcept;

// 48 characters: each byte as two uppercase hex digits followed by a space.
void putSpacedHex16(char* out, const uint8_t* bytes) noexcept;
// 32 characters: each byte as two uppercase hex digits.
void putHex16(char* out, const uint8_t* bytes) noexcept;
// 16 characters: the byte itself for 0x20...0x7E, "." otherwise.
void putPrintable16(char* out, const uint8_t* bytes) noexcept;
// The sum of the 16 bytes.
unsigned sum16(const uint8_t* bytes) noexcept;

// The table versions, always available (the tests' oracle for the vector path).
namespace portable {
void putSpacedHex16(char* out, const uint8_t* bytes) noexcept;
void putHex16(char* out, const uint8_t* bytes) noexcept;
void putPrintable16(char* out, const uint8_t* bytes) noexcept;
unsigned sum16(const uint8_t* bytes) noexcept;
} // namespace portable

} // namespace HexBlock
