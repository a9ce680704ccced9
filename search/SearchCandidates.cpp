/*
 * Turns the search text of a request into the byte patterns to look for. The request's mode picks
 * the path: text and hex input give one raw pattern, while number text is first parsed to a value
 * and then encoded at several widths in both byte orders. The number encodings end in
 * uniqueCandidates, which merges equal byte images and puts the longest first. A step that fails
 * returns an empty optional, and candidates turns that into an empty list. The only shared state
 * is a C locale that is created once for reading floating-point text.
 */
#include "search/SearchCandidates.h"

#include "core/HexParser.h"
#include "search/SearchLimits.h"
#include "core/TextScalars.h"

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

using Bytes = std::vector<uint8_t>;

bool isAsciiDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

// Gives -1 for a character that is no hex digit. Callers with a smaller base reuse it by refusing
// digits at or above the base, as unsignedNumber does for decimal.
int hexDigitValue(char16_t c) noexcept
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// [+-]?[0-9]+ within the int64 range; any number of leading zeros.
std::optional<int64_t> signedDecimal(QStringView t) noexcept
{
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    // Covers both an empty text and a sign with nothing behind it.
    if (i == t.size())
        return std::nullopt;
    int64_t value = 0; // accumulated with its final sign, so -2^63 is reachable
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (!isAsciiDigit(c))
            return std::nullopt;
        const int digit = c - u'0';
        // The builtins report overflow instead of letting signed arithmetic run into undefined
        // behaviour. "-128" goes through 0, -1, -12, -128, so a negative number never has to exist
        // as its positive twin.
        if (__builtin_mul_overflow(value, int64_t(10), &value)
            || __builtin_add_overflow(value, negative ? -digit : digit, &value))
            return std::nullopt;
    }
    return value;
}

// An optional sign, one or more digits of the base and nothing else, within
// 0 ... 2^64 - 1; a "-" only in front of a zero value.
std::optional<uint64_t> unsignedNumber(QStringView t, int base) noexcept
{
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    uint64_t value = 0;
    for (; i < t.size(); ++i) {
        const int digit = hexDigitValue(t[i].unicode());
        if (digit < 0 || digit >= base)
            return std::nullopt;
        if (__builtin_mul_overflow(value, uint64_t(base), &value)
            || __builtin_add_overflow(value, uint64_t(digit), &value))
            return std::nullopt;
    }
    // Checked after the digits because only the finished value tells "-0", which is 0, from "-1",
    // which has no unsigned reading.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

// The unsigned reading: "0x" prefix; hex digits and a lowercase "h"; hex digits
// only (hex with a letter, else decimal); anything else decimal.
std::optional<uint64_t> unsignedForms(QStringView t) noexcept
{
    if (t.size() >= 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
        const QStringView rest = t.mid(2);
        if (rest.isEmpty())
            return std::nullopt;
        return unsignedNumber(rest, 16);
    }
    // Example: "10" is all hex digits without a letter and reads as decimal 10, while "1F" has a
    // letter and reads as 31. A sign is not a hex digit, so "+12" clears allHex and takes the
    // decimal reading at the end.
    bool allHex = true, letter = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const int digit = hexDigitValue(t[i].unicode());
        allHex = allHex && digit >= 0;
        letter = letter || digit >= 10;
    }
    // "10h" reads as 16. When something before the "h" is not a hex digit, the text falls through
    // to the decimal reading, which refuses it because of the "h" itself.
    if (t.size() >= 2 && t.back() == u'h') {
        const QStringView digits = t.chopped(1);
        bool digitsHex = true;
        for (QChar c : digits)
            digitsHex = digitsHex && hexDigitValue(c.unicode()) >= 0;
        if (digitsHex)
            return unsignedNumber(digits, 16);
    }
    if (allHex)
        return unsignedNumber(t, letter ? 16 : 10);
    return unsignedNumber(t, 10);
}

// Created on the first call, with the thread-safe initialisation of a local static, and kept for
// the life of the process. It stays null if newlocale fails, so callers must test it.
locale_t cLocale() noexcept
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Whether a number text that strtod read in full has a nonzero digit in its
// mantissa (the part before the exponent).
bool namesNonzero(const QByteArray& utf8) noexcept
{
    // Expects no leading white space: any character other than "0" and "." counts as a nonzero
    // digit here.
    qsizetype i = 0;
    if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
        ++i;
    const bool hex = i + 1 < utf8.size() && utf8[i] == '0' && (utf8[i + 1] == 'x' || utf8[i + 1] == 'X');
    if (hex)
        i += 2;
    for (; i < utf8.size(); ++i) {
        const char c = utf8[i];
        // In a hex number "e" is a digit and only "p" starts the exponent, so "0x0e" is nonzero.
        // In a decimal one "e" ends the mantissa, so "0e5" is zero although its exponent has a 5.
        if (hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E'))
            break;
        if (c != '0' && c != '.')
            return true;
    }
    return false;
}

// The order used by uniqueCandidates. Despite the name it is also true for equal lengths when a
// sorts before b, so 00 01 comes before 01 00. Identical images give false both ways, as std::sort
// requires.
bool isLonger(const Bytes& a, const Bytes& b) noexcept
{
    if (a.size() != b.size())
        return a.size() > b.size();
    return a < b; // std::vector<uint8_t> compares unsigned bytes
}

} // namespace

std::optional<std::vector<uint8_t>> bytesForText(QStringView text, SearchTextEncoding encoding)
{
    switch (encoding) {
    case SearchTextEncoding::editor:
    case SearchTextEncoding::utf8:
        // The length is measured before the bytes are built, so a text over the limit costs no
        // large allocation.
        if (TextScalars::utf8Length(text) > SearchLimits::maxGeneratedInputBytes)
            return std::nullopt;
        return TextScalars::utf8Bytes(text);
    case SearchTextEncoding::ascii: {
        // An accepted scalar becomes exactly one byte, so the byte limit can be applied to the
        // scalar count.
        if (TextScalars::exceedsScalarCount(text, SearchLimits::maxGeneratedInputBytes))
            return std::nullopt;
        Bytes out;
        out.reserve(size_t(text.size()));
        bool representable = true;
        TextScalars::forEachScalar(text, [&](char32_t c) {
            // Holds the result for the latest scalar only. Returning it ends the walk at the first
            // one above 0x7F; if the walk went on, a later ASCII scalar would set it back to true.
            representable = c <= 0x7F;
            if (representable)
                out.push_back(uint8_t(c));
            return representable;
        });
        if (!representable)
            return std::nullopt;
        return out;
    }
    case SearchTextEncoding::utf16LittleEndian:
    case SearchTextEncoding::utf16BigEndian: {
        // A lone surrogate becomes U+FFFD, one unit for one unit: 2 bytes per unit.
        if (int64_t(text.size()) > SearchLimits::maxGeneratedInputBytes / 2)
            return std::nullopt;
        const bool little = encoding == SearchTextEncoding::utf16LittleEndian;
        Bytes out;
        out.reserve(size_t(text.size()) * 2);
        // Writes one 16-bit unit. The byte order applies inside the unit only and never changes
        // the order of the units.
        auto unit = [&](char16_t u) {
            const uint8_t low = uint8_t(u & 0xFF), high = uint8_t(u >> 8);
            out.push_back(little ? low : high);
            out.push_back(little ? high : low);
        };
        TextScalars::forEachScalar(text, [&](char32_t c) {
            if (c < 0x10000) {
                unit(char16_t(c));
            } else {
                // A scalar above U+FFFF takes two units, high surrogate first in both encodings.
                // U+1F600 is D83D DE00, written as 3D D8 00 DE in little endian.
                unit(QChar::highSurrogate(c));
                unit(QChar::lowSurrogate(c));
            }
            return true;
        });
        return out;
    }
    }
    // Reached only when the encoding holds a value outside the enumerators.
    return std::nullopt;
}

std::optional<ParsedSearchInteger> parseSearchInteger(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The order of the readings decides ambiguous text: plain digits within the signed range are
    // taken as decimal here, before a hex reading can claim them.
    if (const auto v = signedDecimal(t))
        return ParsedSearchInteger(*v);
    if (const auto v = HexParser::parseOffset(t))
        return ParsedSearchInteger(*v);
    if (TextScalars::exceedsScalarCount(t, SearchLimits::maxUnsignedIntegerScalars))
        return std::nullopt;
    const auto u = unsignedForms(t);
    if (!u)
        return std::nullopt;
    // Values that fit are returned as int64_t, so that integerCandidates also tries their signed
    // encodings. 2^63 is the first value returned as uint64_t.
    if (*u > uint64_t(std::numeric_limits<int64_t>::max()))
        return ParsedSearchInteger(*u);
    return ParsedSearchInteger(int64_t(*u));
}

std::optional<double> parseSearchDouble(QStringView text)
{
    // strtod_l needs a terminating NUL, which QByteArray supplies behind its data.
    const QByteArray utf8 = text.toUtf8();
    const locale_t locale = cLocale();
    if (utf8.isEmpty() || locale == locale_t(nullptr))
        return std::nullopt;
    char* end = nullptr;
    // The C locale fixes the decimal point as "." whatever locale the process uses. A number too
    // large comes back as infinity, so the finite test below refuses it along with the texts "inf"
    // and "nan".
    const double value = strtod_l(utf8.constData(), &end, locale);
    // The whole text: an embedded NUL counts as trailing text.
    if (end != utf8.constData() + utf8.size() || !std::isfinite(value))
        return std::nullopt;
    // Underflow also returns zero: "1e-400" is refused here, while "0.0" and "-0" name zero
    // themselves and are kept.
    if (value == 0 && namesNonzero(utf8))
        return std::nullopt;
    return value;
}

std::vector<uint8_t> rawIntegerBytes(uint64_t rawValue, int width, Endianness endianness)
{
    // The clamp keeps the largest shift below at 56 bits; shifting a 64-bit value by 64 or more
    // would be undefined.
    width = std::clamp(width, 1, 8);
    Bytes out(static_cast<size_t>(width));
    // k counts bytes from the least significant one. 0x1234 at width 2 gives 34 12 in little
    // endian and 12 34 in big endian.
    for (int k = 0; k < width; ++k)
        out[size_t(endianness == Endianness::little ? k : width - 1 - k)] = uint8_t(rawValue >> (8 * k));
    return out;
}

static bool isSearchWidth(int width) noexcept { return width == 1 || width == 2 || width == 4 || width == 8; }

std::optional<std::vector<uint8_t>> integerBytes(int64_t value, int width, bool isSigned, Endianness endianness)
{
    if (!isSearchWidth(width))
        return std::nullopt;
    const int bits = 8 * width;
    if (isSigned) {
        // At width 8 every int64_t fits, and the negation used for the lower limit would overflow.
        // At width 1 the limits come out as -128 and 127.
        if (width < 8) {
            const int64_t low = -(int64_t(1) << (bits - 1)), high = (int64_t(1) << (bits - 1)) - 1;
            if (value < low || value > high)
                return std::nullopt;
        }
    } else {
        // The width test comes before the shift because shifting by 64 bits is undefined. At width
        // 1 the largest accepted value is 255.
        if (value < 0 || (width < 8 && uint64_t(value) > (uint64_t(1) << bits) - 1))
            return std::nullopt;
    }
    // The conversion to uint64_t is modulo 2^64, which yields the two's complement pattern: -2 at
    // width 2 becomes FF FE in big endian.
    return rawIntegerBytes(uint64_t(value), width, endianness);
}

std::optional<std::vector<uint8_t>> unsignedIntegerBytes(uint64_t unsignedValue, int width, Endianness endianness)
{
    // As in integerBytes, width 8 must be let through before the shift is evaluated.
    if (!isSearchWidth(width) || (width < 8 && unsignedValue >= (uint64_t(1) << (8 * width))))
        return std::nullopt;
    return rawIntegerBytes(unsignedValue, width, endianness);
}

std::vector<SearchCandidate> integerCandidates(const ParsedSearchInteger& value)
{
    std::vector<SearchCandidate> list;
    for (const int width : {1, 2, 4, 8}) {
        if (const int64_t* v = std::get_if<int64_t>(&value)) {
            // Signed comes first, so when both readings give the same bytes the signed kind
            // survives the merge. The value 1 makes 16 images, of which 7 remain: one of width 1
            // and two for each larger width. 200 does not fit a signed byte, so its one-byte image
            // is tagged unsigned.
            for (const bool isSigned : {true, false})
                for (const Endianness e : {Endianness::little, Endianness::big})
                    if (auto bytes = integerBytes(*v, width, isSigned, e))
                        list.push_back({std::move(*bytes), CandidateKind::Integer{width, isSigned, e}});
        } else {
            // A value from parseSearchInteger is at least 2^63 here, so only width 8 can hold it.
            const uint64_t u = std::get<uint64_t>(value);
            for (const Endianness e : {Endianness::little, Endianness::big})
                if (auto bytes = unsignedIntegerBytes(u, width, e))
                    list.push_back({std::move(*bytes), CandidateKind::Integer{width, false, e}});
        }
    }
    return uniqueCandidates(std::move(list));
}

std::optional<std::vector<uint8_t>> floatBytes(double value, int width, Endianness endianness)
{
    // Decided before the finite test, so infinities and NaNs have an image at width 8 but none at
    // width 4.
    if (width == 8)
        return rawIntegerBytes(std::bit_cast<uint64_t>(value), 8, endianness);
    if (width != 4 || !std::isfinite(value))
        return std::nullopt;
    // The exact tie 0x1.ffffffp127 rounds (to even) to infinity; converting an
    // out-of-range double is undefined, so the range is checked first.
    if (std::fabs(value) >= 0x1.ffffffp127)
        return std::nullopt;
    // Rounding is accepted, so 0.1 gives the nearest single. 1.5 is exact: 3F C0 00 00 in big
    // endian.
    const float single = static_cast<float>(value);
    // A tiny value such as 1e-50 would otherwise turn into a search for zero bytes. Zero itself
    // passes, with its sign kept.
    if (single == 0 && value != 0)
        return std::nullopt;
    return rawIntegerBytes(std::bit_cast<uint32_t>(single), 4, endianness);
}

std::vector<SearchCandidate> floatCandidates(double value)
{
    std::vector<SearchCandidate> list;
    // A value whose bytes read the same in both orders gives one image per width: 0.0 leaves eight
    // zero bytes, then four.
    for (const int width : {4, 8})
        for (const Endianness e : {Endianness::little, Endianness::big})
            if (auto bytes = floatBytes(value, width, e))
                list.push_back({std::move(*bytes), CandidateKind::Floating{width, e}});
    return uniqueCandidates(std::move(list));
}

std::vector<SearchCandidate> uniqueCandidates(std::vector<SearchCandidate> list)
{
    std::vector<SearchCandidate> kept;
    kept.reserve(list.size());
    for (SearchCandidate& c : list) {
        // Compares bytes only, so the kind that was added first wins. The scan is quadratic, which
        // suits the short lists built here, at most 16 entries.
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const SearchCandidate& k) { return k.bytes == c.bytes; });
        if (!seen)
            kept.push_back(std::move(c));
    }
    // std::sort is not stable, but with duplicates already gone no two entries compare equal, so
    // the result is fully determined.
    std::sort(kept.begin(), kept.end(),
              [](const SearchCandidate& a, const SearchCandidate& b) { return isLonger(a.bytes, b.bytes); });
    return kept;
}

std::vector<SearchCandidate> candidates(const SearchRequest& request)
{
    // The view borrows the request's string, so the request must stay unchanged during the call.
    const QStringView text = request.searchText;
    switch (request.mode) {
    case SearchMode::textString: {
        // The text is not trimmed in this mode: leading and trailing spaces are part of what is
        // searched for.
        if (text.isEmpty() || TextScalars::exceedsScalarCount(text, SearchLimits::maxTextInputCharacters))
            return {};
        auto bytes = bytesForText(text, request.textEncoding);
        if (!bytes || bytes->empty() || int64_t(bytes->size()) > SearchLimits::maxGeneratedInputBytes)
            return {};
        std::vector<SearchCandidate> list;
        list.push_back({std::move(*bytes), CandidateKind::Raw{}});
        return list;
    }
    case SearchMode::hexValues: {
        const QStringView trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return {};
        auto bytes = HexParser::parseHexBytes(trimmed, SearchLimits::maxGeneratedInputBytes,
                                              SearchLimits::maxTextInputCharacters);
        if (!bytes || bytes->empty())
            return {};
        std::vector<SearchCandidate> list;
        list.push_back({std::move(*bytes), CandidateKind::Raw{}});
        return list;
    }
    case SearchMode::integerNumber: {
        const QStringView trimmed = text.trimmed();
        // The length is bounded before parsing, which limits the work spent on a very long pasted
        // text.
        if (trimmed.isEmpty() || TextScalars::exceedsScalarCount(trimmed, SearchLimits::maxTextInputCharacters))
            return {};
        const auto value = parseSearchInteger(trimmed);
        return value ? integerCandidates(*value) : std::vector<SearchCandidate>{};
    }
    case SearchMode::floatingPointNumber: {
        const QStringView trimmed = text.trimmed();
        if (trimmed.isEmpty() || TextScalars::exceedsScalarCount(trimmed, SearchLimits::maxTextInputCharacters))
            return {};
        const auto value = parseSearchDouble(trimmed);
        return value ? floatCandidates(*value) : std::vector<SearchCandidate>{};
    }
    }
    return {};
}
