// parseHexBytes against a reference written from the grammar (split
// into tokens, then judge each token), over random text and limits.
#include "FuzzText.h"
#include "core/HexParser.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Takes the whole scalar, so a fullwidth digit such as U+FF11 gives -1 and isn't mistaken for its
// ASCII twin.
int hexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

std::optional<std::vector<uint8_t>> reference(const QString& text, std::optional<int64_t> maxOut,
                                              std::optional<int64_t> maxIn)
{
    // An impossible limit refuses every text, before the text is looked at.
    if ((maxIn && *maxIn < 0) || (maxOut && *maxOut < 1))
        return std::nullopt;
    const std::u32string scalars = fuzzScalars(text);
    // One non-ASCII scalar anywhere changes the white space test for the whole text, so this must
    // be known before the first token is split off.
    bool ascii = true;
    for (const char32_t c : scalars)
        ascii = ascii && c < 0x80;
    // The input limit counts scalars, not UTF-16 units: a surrogate pair counts once. Separators
    // count too.
    if (maxIn && int64_t(scalars.size()) > *maxIn)
        return std::nullopt;
    auto isSeparator = [&](char32_t c) {
        if (c == ',' || c == '-' || c == ':' || c == ';')
            return true;
        return ascii ? (c == ' ' || (c >= 9 && c <= 13)) : HexParser::isUnicodeWhiteSpace(c);
    };
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < scalars.size()) {
        if (isSeparator(scalars[i])) {
            ++i;
            continue;
        }
        std::u32string token;
        while (i < scalars.size() && !isSeparator(scalars[i]))
            token.push_back(scalars[i++]);
        std::u32string digits = token;
        // The prefix is taken off once per token. "0x" alone leaves no digits and is refused, and
        // in "0x0x12" the second x fails the digit test.
        if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
            digits = token.substr(2);
        if (digits.empty())
            return std::nullopt;
        for (const char32_t c : digits)
            if (hexValue(c) < 0)
                return std::nullopt;
        // A single digit is a whole byte, while longer tokens need an even count: "F" gives 0F,
        // "ABCD" gives AB CD, and "ABC" is refused.
        if (digits.size() == 1) {
            out.push_back(uint8_t(hexValue(digits[0])));
        } else if (digits.size() % 2 == 0) {
            for (size_t k = 0; k < digits.size(); k += 2)
                out.push_back(uint8_t(hexValue(digits[k]) << 4 | hexValue(digits[k + 1])));
        } else {
            return std::nullopt;
        }
    }
    // Text made only of separators gets this far with no bytes and is refused like a syntax error.
    if (out.empty() || (maxOut && int64_t(out.size()) > *maxOut))
        return std::nullopt;
    return out;
}

// Codes below 128 mean no limit. Otherwise the low six bits count from -2, so that invalid limits
// are tried as well: 0x80 gives -2 and 0xC5 gives 3.
std::optional<int64_t> limitFrom(uint8_t code)
{
    if (code < 128)
        return std::nullopt;
    return int64_t(code & 0x3F) - 2; // -2 ... 61
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const bool utf16 = data[0] & 1;
    const std::optional<int64_t> maxOut = limitFrom(data[1]);
    const std::optional<int64_t> maxIn = limitFrom(data[2]);
    const QString text = fuzzText(data + 3, size - 3, utf16);
    const auto got = HexParser::parseHexBytes(text, maxOut, maxIn);
    if (got != reference(text, maxOut, maxIn))
        std::abort();
    if (got && (got->empty() || (maxOut && int64_t(got->size()) > *maxOut)))
        std::abort();
    // A part of the text (a view) parses like a copy of that part.
    const QStringView view = QStringView(text).mid(text.size() / 3);
    // The cut may fall inside a token or a surrogate pair; view and copy must still agree.
    if (HexParser::parseHexBytes(view, maxOut, maxIn) != HexParser::parseHexBytes(view.toString(), maxOut, maxIn))
        std::abort();
    return 0;
}
