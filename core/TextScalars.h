#pragma once

#include <QByteArray>
#include <QChar>
#include <QStringView>

#include <cstdint>
#include <vector>

// Text measures that count Unicode scalars and UTF-8 bytes, never UTF-16 units.
// A lone surrogate counts as one scalar and encodes as U+FFFD (EF BF BD), so the
// measures and the encoding always agree. Pure; any thread.
namespace TextScalars {

// Calls visit(scalar) for each scalar of the text in order, a lone surrogate
// visiting U+FFFD; visit answers false to stop.
template <typename Visit>
inline void forEachScalar(QStringView text, Visit&& visit)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0xD800 || u > 0xDFFF) {
            if (!visit(char32_t(u)))
                return;
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            if (!visit(QChar::surrogateToUcs4(u, p[i + 1])))
                return;
            ++i;
            continue;
        }
        if (!visit(char32_t(0xFFFD)))
            return;
    }
}

// The number of Unicode scalars (a surrogate pair is one, a lone surrogate one).
int64_t scalarCount(QStringView text) noexcept;

// Whether the text holds more than limit scalars; stops counting at the limit.
bool exceedsScalarCount(QStringView text, int64_t limit) noexcept;

// The length of the text's UTF-8 form, counted without building it.
int64_t utf8Length(QStringView text) noexcept;

// The UTF-8 form (lone surrogates as U+FFFD). May throw std::bad_alloc.
std::vector<uint8_t> utf8Bytes(QStringView text);

} // namespace TextScalars
