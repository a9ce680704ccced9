#include "core/HexParser.h"

#include <QChar>

#include <limits>

namespace HexParser {
namespace {

constexpr int hexDigitValue(char32_t c) noexcept
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

constexpr bool isAsciiSeparator(char32_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || c == ' ' || c == ',' || c == '-' || c == ':' || c == ';';
}

constexpr bool isUnicodeSeparator(char32_t c) noexcept
{
    return c == ',' || c == '-' || c == ':' || c == ';' || isUnicodeWhiteSpace(c);
}

// Marks a scalar that is not a valid Unicode scalar (a lone surrogate): neither
// a separator nor a digit, so it makes the result absent.
constexpr char32_t loneSurrogate = 0xFFFFFFFF;

// Decodes the scalar at text[i] and advances i past it.
inline char32_t nextScalar(QStringView text, qsizetype& i) noexcept
{
    const char16_t u = text[i].unicode();
    ++i;
    if (QChar::isHighSurrogate(u)) {
        if (i < text.size() && QChar::isLowSurrogate(text[i].unicode())) {
            const char16_t low = text[i].unicode();
            ++i;
            return QChar::surrogateToUcs4(u, low);
        }
        return loneSurrogate;
    }
    if (QChar::isLowSurrogate(u))
        return loneSurrogate;
    return u;
}

// The scan state of the grammar, shared by the ASCII and the Unicode paths.
class HexByteScanner {
public:
    HexByteScanner(std::vector<uint8_t>& out, std::optional<int64_t> maxOutputBytes)
        : out_(out), limit_(maxOutputBytes ? *maxOutputBytes : std::numeric_limits<int64_t>::max())
    {
    }

    // Each step answers false when the result becomes absent.
    bool digit(int value)
    {
        inToken_ = true;
        ++count_;
        if (!pending_) {
            nibble_ = value;
            pending_ = true;
            return true;
        }
        pending_ = false;
        return append(uint8_t((nibble_ << 4) | value));
    }

    bool prefixX() noexcept
    {
        if (!inToken_ || count_ != 1 || !pending_ || nibble_ != 0 || hadPrefix_)
            return false;
        hadPrefix_ = true;
        count_ = 0;
        pending_ = false;
        return true;
    }

    bool separator()
    {
        if (!inToken_)
            return true;
        inToken_ = false;
        hadPrefix_ = false;
        const uint64_t count = count_;
        count_ = 0;
        if (count == 0)
            return false;
        if (count == 1) {
            pending_ = false;
            return append(uint8_t(nibble_));
        }
        return count % 2 == 0;
    }

    bool finish() { return separator() && !out_.empty(); }

private:
    bool append(uint8_t byte)
    {
        if (int64_t(out_.size()) >= limit_)
            return false;
        out_.push_back(byte);
        return true;
    }

    std::vector<uint8_t>& out_;
    const int64_t limit_;
    uint64_t count_ = 0;
    int nibble_ = 0;
    bool pending_ = false;
    bool inToken_ = false;
    bool hadPrefix_ = false;
};

template <typename IsSeparator>
inline bool scanCharacter(HexByteScanner& scanner, char32_t c, IsSeparator isSeparator)
{
    const int value = hexDigitValue(c);
    if (value >= 0)
        return scanner.digit(value);
    if (c == 'x' || c == 'X')
        return scanner.prefixX();
    if (isSeparator(c))
        return scanner.separator();
    return false;
}

bool firstStepRefuses(std::optional<int64_t> maxOutputBytes, std::optional<int64_t> maxInputCharacters) noexcept
{
    return (maxInputCharacters && *maxInputCharacters < 0) || (maxOutputBytes && *maxOutputBytes < 1);
}

// Text holding a character of U+0080 or above: the same grammar over Unicode
// scalars, with the Unicode separators and the input limit counted in scalars.
std::optional<std::vector<uint8_t>> parseHexBytesUnicode(QStringView text, std::optional<int64_t> maxOutputBytes,
                                                         std::optional<int64_t> maxInputCharacters)
{
    if (firstStepRefuses(maxOutputBytes, maxInputCharacters))
        return std::nullopt;
    std::vector<uint8_t> out;
    HexByteScanner scanner(out, maxOutputBytes);
    const int64_t inputLimit = maxInputCharacters ? *maxInputCharacters : std::numeric_limits<int64_t>::max();
    int64_t scalars = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = nextScalar(text, i);
        if (++scalars > inputLimit)
            return std::nullopt;
        if (!scanCharacter(scanner, c, isUnicodeSeparator))
            return std::nullopt;
    }
    if (!scanner.finish())
        return std::nullopt;
    return out;
}

bool isAllAscii(QStringView text) noexcept
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= p[i];
    return any < 0x80;
}

// --- parseOffset ----------------------------------------------------------

constexpr int maxOffsetScalars = 128;

// Optional sign, then one or more digits of the base, nothing else; the value
// must lie in -2^63 ... 2^63 - 1.
std::optional<int64_t> convert(const char* p, const char* end, int base) noexcept
{
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end)
        return std::nullopt;
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t magnitude = 0;
    for (; p < end; ++p) {
        const int value = hexDigitValue(static_cast<unsigned char>(*p));
        if (value < 0 || value >= base)
            return std::nullopt;
        if (magnitude > (limit - uint64_t(value)) / uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * uint64_t(base) + uint64_t(value);
    }
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

bool allHexDigits(const char* p, const char* end) noexcept
{
    if (p == end)
        return false;
    for (; p < end; ++p)
        if (hexDigitValue(static_cast<unsigned char>(*p)) < 0)
            return false;
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> parseHexBytes(QStringView text, std::optional<int64_t> maxOutputBytes,
                                                  std::optional<int64_t> maxInputCharacters)
{
    if (firstStepRefuses(maxOutputBytes, maxInputCharacters))
        return std::nullopt;
    if (!isAllAscii(text))
        return parseHexBytesUnicode(text, maxOutputBytes, maxInputCharacters);

    const int64_t length = text.size();
    if (maxInputCharacters && length > *maxInputCharacters)
        return std::nullopt;
    std::vector<uint8_t> out;
    int64_t reserve = length / 2 + length % 2;
    if (maxOutputBytes && *maxOutputBytes < reserve)
        reserve = *maxOutputBytes;
    out.reserve(static_cast<size_t>(reserve));

    HexByteScanner scanner(out, maxOutputBytes);
    const char16_t* p = text.utf16();
    for (int64_t i = 0; i < length; ++i)
        if (!scanCharacter(scanner, p[i], isAsciiSeparator))
            return std::nullopt;
    if (!scanner.finish())
        return std::nullopt;
    return out;
}

std::optional<int64_t> parseOffset(QStringView text) noexcept
{
    // 1. Trim and measure in one pass over the scalars, keeping at most 128.
    char kept[maxOffsetScalars];
    int count = 0;
    bool trailing = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = nextScalar(text, i);
        if (isUnicodeWhiteSpace(c)) {
            if (count > 0)
                trailing = true;
            continue;
        }
        if (trailing || count == maxOffsetScalars)
            return std::nullopt;
        // No non-ASCII scalar can be accepted, whatever its lowercase form.
        if (c >= 0x80)
            return std::nullopt;
        // 2. Lowercase (ASCII lowercasing gives the same result here).
        kept[count++] = (c >= 'A' && c <= 'Z') ? char(c + 0x20) : char(c);
    }
    if (count == 0)
        return std::nullopt;
    const char* begin = kept;
    const char* end = kept + count;

    // 3. "0x": the rest as signed base 16.
    if (count >= 2 && begin[0] == '0' && begin[1] == 'x')
        return convert(begin + 2, end, 16);
    // 4. Hex digits followed by "h".
    if (count >= 2 && end[-1] == 'h' && allHexDigits(begin, end - 1))
        return convert(begin, end - 1, 16);
    // 5. Hex digits only: base 16 when a letter occurs, else base 10.
    if (allHexDigits(begin, end)) {
        for (const char* p = begin; p < end; ++p)
            if (*p >= 'a')
                return convert(begin, end, 16);
        return convert(begin, end, 10);
    }
    // 6. Signed base 10.
    return convert(begin, end, 10);
}

} // namespace HexParser
