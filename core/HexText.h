#pragma once

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The constant hex text tables and uppercaseHex. The tables are
// compile-time char data (no global QString objects, nothing to initialize at
// run time), so any thread may read them at any time. Exporters that write
// UTF-8 index the raw chars; Qt text code uses the QLatin1StringView accessors.
namespace HexTextTables {

constexpr char upperDigit(unsigned v) noexcept { return "0123456789ABCDEF"[v & 15]; }

// 256 entries of two chars each, "00" ... "FF", without terminators.
constexpr std::array<char, 512> makeUppercaseHexChars() noexcept
{
    std::array<char, 512> t{};
    for (unsigned i = 0; i < 256; ++i) {
        t[2 * i] = upperDigit(i >> 4);
        t[2 * i + 1] = upperDigit(i);
    }
    return t;
}

constexpr std::array<char, 256> makePrintableChars() noexcept
{
    std::array<char, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = (i >= 0x20 && i <= 0x7E) ? char(i) : '.';
    return t;
}

} // namespace HexTextTables

// uppercaseHexByteStrings[b]: b as exactly two uppercase hex digits ("%02X").
struct UppercaseHexByteStrings {
    static constexpr std::array<char, 512> chars = HexTextTables::makeUppercaseHexChars();

    constexpr QLatin1StringView operator[](uint8_t b) const noexcept { return QLatin1StringView(data(b), 2); }
    // The two chars of b (not terminated).
    static constexpr const char* data(uint8_t b) noexcept { return chars.data() + 2 * size_t(b); }
    static constexpr size_t size() noexcept { return 256; }
};
inline constexpr UppercaseHexByteStrings uppercaseHexByteStrings{};

// printableASCIIByteStrings[b]: the character b for 0x20...0x7E, "." otherwise.
struct PrintableASCIIByteStrings {
    static constexpr std::array<char, 256> chars = HexTextTables::makePrintableChars();

    constexpr QLatin1StringView operator[](uint8_t b) const noexcept { return QLatin1StringView(data(b), 1); }
    static constexpr const char* data(uint8_t b) noexcept { return chars.data() + size_t(b); }
    static constexpr char character(uint8_t b) noexcept { return chars[b]; }
    static constexpr size_t size() noexcept { return 256; }
};
inline constexpr PrintableASCIIByteStrings printableASCIIByteStrings{};

// Writes 2 * bytes.size() chars of uppercase hex (no separators) to out, by
// table look-up. out must have room for them.
void writeUppercaseHexBytes(std::span<const uint8_t> bytes, char* out) noexcept;

// The magnitude of value in uppercase base 16 without leading zeros ("0" for
// zero), padded with "0" to at least max(minimumWidth, 0) digits (never cut),
// with "-" in front for a negative value (the sign is not counted in the width):
// uppercaseHex(-255, 4) is "-00FF", uppercaseHex(INT64_MIN, 0) "-8000000000000000".
QString uppercaseHex(int64_t value, int64_t minimumWidth = 0);
// The same text as ASCII bytes, for the UTF-8 exporters.
std::string uppercaseHexString(int64_t value, int64_t minimumWidth = 0);
