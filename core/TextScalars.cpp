/*
 * Measures UTF-16 text in Unicode scalars and UTF-8 bytes, and encodes it. Both UTF-8 functions
 * walk the text through the header's forEachScalar, so they see the same scalars; scalarCount has
 * its own loop with the same pairing rule. exceedsScalarCount walks only when the length alone
 * cannot decide.
 */
#include "core/TextScalars.h"

#include <QChar>

namespace TextScalars {
namespace {

constexpr int utf8Width(char32_t c) noexcept
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

int64_t scalarCount(QStringView text) noexcept
{
    int64_t count = 0;
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // The low half of a valid pair is not counted again.
        if (QChar::isLowSurrogate(p[i]) && i > 0 && QChar::isHighSurrogate(p[i - 1]))
            continue;
        ++count;
    }
    return count;
}

bool exceedsScalarCount(QStringView text, int64_t limit) noexcept
{
    // Quick answers from the UTF-16 length: n units hold between n/2 and n scalars.
    const int64_t units = text.size();
    if (units <= limit)
        return false;
    // Seven units hold at least four scalars, so a limit of 3 is exceeded without a walk, while a
    // limit of 4 needs the count. A negative limit is exceeded even by empty text.
    if (limit < 0 || (units + 1) / 2 > limit)
        return true;
    int64_t count = 0;
    bool exceeded = false;
    forEachScalar(text, [&](char32_t) {
        exceeded = ++count > limit;
        return !exceeded;
    });
    return exceeded;
}

int64_t utf8Length(QStringView text) noexcept
{
    int64_t length = 0;
    forEachScalar(text, [&](char32_t c) {
        length += utf8Width(c);
        return true;
    });
    return length;
}

std::vector<uint8_t> utf8Bytes(QStringView text)
{
    std::vector<uint8_t> out;
    // Reserving the exact length spares the push_backs a reallocation, as long as utf8Width and
    // the branches below keep the same boundaries.
    out.reserve(static_cast<size_t>(utf8Length(text)));
    forEachScalar(text, [&](char32_t c) {
        if (c < 0x80) {
            out.push_back(uint8_t(c));
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the top bits go in the lead byte, the low six in the
            // continuation byte.
            out.push_back(uint8_t(0xC0 | (c >> 6)));
            out.push_back(uint8_t(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(uint8_t(0xE0 | (c >> 12)));
            out.push_back(uint8_t(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(uint8_t(0x80 | (c & 0x3F)));
        } else {
            out.push_back(uint8_t(0xF0 | (c >> 18)));
            out.push_back(uint8_t(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(uint8_t(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(uint8_t(0x80 | (c & 0x3F)));
        }
        return true;
    });
    return out;
}

} // namespace TextScalars
