#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// The two text parsers. Both are pure and stateless, may run on
// any thread and answer text they cannot parse with an absent result (never an
// error): the caller chooses between a beep and an alert. Only the C locale's
// rules are used; nothing here depends on the user's locale.
namespace HexParser {

// The limits the editor window passes (other callers pass their own).
inline constexpr int64_t editorMaxOutputBytes = 268'435'456;
inline constexpr int64_t editorMaxInputCharacters = 4'194'304;

// Hex byte text ("DE AD BE EF", "0xDEADBEEF", "de:ad:be:ef") to bytes.
// An absent limit means no limit; a present result is never empty.
// Not noexcept: the result is allocated, and std::bad_alloc propagates (it is
// never turned into an absent result).
std::optional<std::vector<uint8_t>> parseHexBytes(QStringView text,
                                                  std::optional<int64_t> maxOutputBytes = std::nullopt,
                                                  std::optional<int64_t> maxInputCharacters = std::nullopt);

// One decimal or hexadecimal number ("4096", "0x1000", "1000h", "ff", "-7",
// "0x-7") to a signed 64-bit value. A caller that needs a non-negative value
// tests the sign itself.
std::optional<int64_t> parseOffset(QStringView text) noexcept;

// The Unicode White_Space property (the same set as QChar::isSpace(char32_t)).
constexpr bool isUnicodeWhiteSpace(char32_t c) noexcept
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85)
        return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace HexParser
