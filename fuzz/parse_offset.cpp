// parseOffset against a reference written from the parser's steps (with a
// 128-bit accumulator), and round trips of values written in each accepted form.
#include "FuzzText.h"
#include "core/HexParser.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Expects letters already in lower case. A letter in base 10 yields 10 or more and so -1.
int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    return v < base ? v : -1;
}

// The sign is read here, after the caller has removed any prefix, so "0x-10" is -16 while "-0x10"
// fails at the x.
std::optional<int64_t> convert(const std::string& s, int base)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return std::nullopt;
    __int128 value = 0;
    for (; i < s.size(); ++i) {
        const int v = digitValue(s[i], base);
        if (v < 0)
            return std::nullopt;
        value = value * base + v;
        // Checked after each digit, so the next step multiplies at most 2^64 by 16 and can't
        // overflow 128 bits.
        if (value > (__int128(1) << 64))
            return std::nullopt; // far out of range; stop growing
    }
    if (negative)
        value = -value;
    // The sign is applied before the range check, because -2^63 fits and +2^63 doesn't.
    if (value < -(__int128(1) << 63) || value > (__int128(1) << 63) - 1)
        return std::nullopt;
    return int64_t(value);
}

// A sign is no digit here, so "-10h" and "-1f" fall through to the decimal conversion, which
// refuses them.
bool allHex(const std::string& s)
{
    if (s.empty())
        return false;
    for (const char c : s)
        if (digitValue(c, 16) < 0)
            return false;
    return true;
}

std::optional<int64_t> reference(const QString& text)
{
    const std::u32string scalars = fuzzScalars(text);
    size_t begin = 0, end = scalars.size();
    while (begin < end && HexParser::isUnicodeWhiteSpace(scalars[begin]))
        ++begin;
    while (end > begin && HexParser::isUnicodeWhiteSpace(scalars[end - 1]))
        --end;
    // The limit of 128 applies after trimming, so outer white space doesn't use it up.
    if (begin == end || end - begin > 128)
        return std::nullopt;
    std::string s;
    for (size_t i = begin; i < end; ++i) {
        const char32_t c = scalars[i];
        if (c >= 0x80 || HexParser::isUnicodeWhiteSpace(c))
            return std::nullopt;
        s.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : char(c));
    }
    // The order decides the base. The prefix wins over the suffix, so "0x1h" fails at the h; "10h"
    // is 16.
    if (s.size() >= 2 && s[0] == '0' && s[1] == 'x')
        return convert(s.substr(2), 16);
    if (s.size() >= 2 && s.back() == 'h' && allHex(s.substr(0, s.size() - 1)))
        return convert(s.substr(0, s.size() - 1), 16);
    // Without prefix or suffix, one letter makes the whole text hexadecimal: "1f" is 31, but "10"
    // stays ten.
    if (allHex(s)) {
        for (const char c : s)
            if (c >= 'a')
                return convert(s, 16);
        return convert(s, 10);
    }
    // Only a signed decimal can still succeed here; other text fails at its first bad digit.
    return convert(s, 10);
}

void roundTrips(int64_t v)
{
    // Negating in unsigned arithmetic keeps the smallest int64_t defined: its magnitude 2^63 has
    // no signed form.
    const uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    const std::string sign = v < 0 ? "-" : "";
    const QString decimal = QString::fromStdString(std::to_string(v));
    const QString hex = QString::number(qulonglong(magnitude), 16);
    if (HexParser::parseOffset(decimal) != v)
        std::abort();
    // The sign goes between prefix and digits, the one place where the grammar takes it in
    // hexadecimal.
    if (HexParser::parseOffset(QStringLiteral(" 0x") + QString::fromStdString(sign) + hex + QStringLiteral("\n")) != v)
        std::abort();
    // The suffix form takes no sign, so negative values are left out.
    if (v >= 0 && HexParser::parseOffset(hex.toUpper() + QStringLiteral("H")) != v)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = fuzzText(data + 1, size - 1, data[0] & 1);
    if (HexParser::parseOffset(text) != reference(text))
        std::abort();
    if (size >= 9) {
        int64_t v;
        std::memcpy(&v, data + 1, 8);
        roundTrips(v);
        // Shifting by 0 to 63 bits also covers small magnitudes, down to 0 and -1.
        roundTrips(v >> (data[0] & 63));
    }
    return 0;
}
