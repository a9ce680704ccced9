#pragma once

#include <QString>

#include <cstdint>
#include <span>

// The in-place byte transforms of the selection commands. Each works on the
// caller's own copy of the selected bytes; the pattern index starts at the
// first byte. Pure; any thread; none allocates.
namespace SelectionTransforms {

enum class PatternOperation { xorBytes, andBytes, orBytes };

// bytes[i] = op(bytes[i], pattern[i mod m]); an empty pattern leaves the bytes alone.
void applyPattern(std::span<uint8_t> bytes, std::span<const uint8_t> pattern, PatternOperation operation) noexcept;
void invert(std::span<uint8_t> bytes) noexcept;
void reverse(std::span<uint8_t> bytes) noexcept;
// Reverses each complete group of groupSize bytes; the trailing bytes after
// the last complete group stay as they are. A group size below 2 does nothing.
void swapGroups(std::span<uint8_t> bytes, int64_t groupSize) noexcept;

// The refusal of a swap over fewer bytes than one group.
QString swapTooShortText(int64_t groupSize);
// The note after a swap that left trailing bytes alone.
QString swapTrailingNote(int64_t trailing, int64_t groupSize);

} // namespace SelectionTransforms
