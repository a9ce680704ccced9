/*
 * Formats a double through std::to_chars, which ignores the locale, and pads the text with spaces
 * on the left; text longer than the width is kept whole.
 */
#include "core/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace NumberText {

QString fixed(double value, int decimals, int width)
{
    if (std::isnan(value))
        return QStringLiteral("nan").rightJustified(width, QLatin1Char(' '));
    if (std::isinf(value))
        return QString::fromLatin1(value < 0 ? "-inf" : "inf").rightJustified(width, QLatin1Char(' '));
    // 309 integer digits at most for a double, plus sign, point and the requested decimals.
    std::array<char, 400> buffer;
    // At 60 decimals the longest text is 309 + 1 + 1 + 60 = 371 characters, which fits the
    // 400-character buffer.
    const int precision = std::clamp(decimals, 0, 60);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    const QString text = QString::fromLatin1(buffer.data(), qsizetype(result.ptr - buffer.data()));
    return text.rightJustified(width, QLatin1Char(' '));
}

} // namespace NumberText
