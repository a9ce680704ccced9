/*
 * Turns bytes and signed integers into uppercase hex text, bytes through the compile-time pair
 * table and numbers digit by digit. The QString form wraps the std::string form, so both give the
 * same text.
 */
#include "core/HexText.h"

#include <cstring>

void writeUppercaseHexBytes(std::span<const uint8_t> bytes, char* out) noexcept
{
    const char* table = UppercaseHexByteStrings::chars.data();
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    // Eight look-ups per step, stored as one 16-byte block.
    for (; i + 8 <= n; i += 8) {
        char block[16];
        for (int k = 0; k < 8; ++k)
            std::memcpy(block + 2 * k, table + 2 * size_t(p[i + k]), 2);
        std::memcpy(out + 2 * i, block, 16);
    }
    for (; i < n; ++i)
        std::memcpy(out + 2 * i, table + 2 * size_t(p[i]), 2);
}

std::string uppercaseHexString(int64_t value, int64_t minimumWidth)
{
    const bool negative = value < 0;
    // Subtracting as unsigned gives INT64_MIN its magnitude 2^63, where negating the signed value
    // would overflow.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    char digits[16];
    int count = 0;
    // Digits come out lowest first; the body runs once even for zero, and 16 places hold any
    // 64-bit magnitude.
    do {
        digits[count++] = HexTextTables::upperDigit(unsigned(magnitude & 15));
        magnitude >>= 4;
    } while (magnitude != 0);
    const int64_t width = minimumWidth > 0 ? minimumWidth : 0;
    const int64_t zeros = width > count ? width - count : 0;
    std::string text;
    text.reserve(size_t((negative ? 1 : 0) + zeros + count));
    if (negative)
        text.push_back('-');
    text.append(size_t(zeros), '0');
    for (int k = count - 1; k >= 0; --k)
        text.push_back(digits[k]);
    return text;
}

QString uppercaseHex(int64_t value, int64_t minimumWidth)
{
    return QString::fromLatin1(uppercaseHexString(value, minimumWidth));
}
