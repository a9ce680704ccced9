/*
 * Turns the bytes from a caret offset into labelled text lines: one-byte views first, then wider
 * integers in both byte orders, then the little-endian floats. Values are put together from bytes
 * by shifting, so neither the alignment of the caret nor the host's byte order matters. The floats
 * reuse the same assembled integers, reinterpreted bit for bit, and pass through the floatText
 * overloads, which differ only in type and in the bound where fixed notation ends.
 */
#include "tools/DataInspector.h"

#include "core/HexText.h"

#include <QStringList>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>

namespace DataInspector {

namespace {

// fixedLimit is exclusive: a Float32 of 16777215 prints as "16777215.0", while 16777216 goes to
// scientific notation. The bounds on fixed notation also keep the text well inside the 64
// characters.
template <typename T>
QString shortestText(T value, T fixedLimit)
{
    std::array<char, 64> buffer;
    char* const first = buffer.data();
    char* const last = first + buffer.size();
    // Zero lies below 1e-4 and would otherwise come out in scientific notation; -0.0 == 0.0, so
    // only signbit tells the two apart.
    if (value == T(0))
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    const T magnitude = std::fabs(value);
    // NaN and the infinities take the scientific branch, where to_chars writes them as words and
    // no ".0" is added.
    const bool fixed = std::isfinite(value) && magnitude >= T(1e-4) && magnitude < fixedLimit;
    const auto result = fixed ? std::to_chars(first, last, value, std::chars_format::fixed)
                              : std::to_chars(first, last, value, std::chars_format::scientific);
    QString text = QString::fromLatin1(first, qsizetype(result.ptr - first));
    if (fixed && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

uint64_t littleEndian(const uint8_t* p, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

uint64_t bigEndian(const uint8_t* p, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Hex is padded to two digits a byte: 0x12 at width 2 gives "0x0012 / 18".
QString integerLine(const char* name, uint64_t value, int width)
{
    return QString::fromLatin1(name) + QStringLiteral(": 0x")
        + QString::asprintf("%0*llX", width * 2, static_cast<unsigned long long>(value)) + QStringLiteral(" / ")
        + QString::number(qulonglong(value));
}

} // namespace

QString floatText(float value)
{
    return shortestText<float>(value, 16'777'216.0f);
}

QString floatText(double value)
{
    return shortestText<double>(value, 9'007'199'254'740'992.0);
}

QString dataInspectorReport(std::span<const uint8_t> bytes, int64_t caret)
{
    const auto count = int64_t(bytes.size());
    // Checked before the pointer is formed; an empty span has no valid caret, so it ends here too.
    if (caret < 0 || caret >= count)
        return {};
    const uint8_t* p = bytes.data() + caret;
    const int64_t left = count - caret;
    QStringList lines;
    lines << QStringLiteral("Offset: 0x") + uppercaseHex(caret, 8) << QStringLiteral("UInt8: ") + QString::number(*p)
          << QStringLiteral("Int8: ") + QString::number(int(static_cast<int8_t>(*p)))
          << QStringLiteral("Hex: 0x") + uppercaseHexByteStrings[*p];
    if (left >= 2)
        lines << integerLine("UInt16 LE", littleEndian(p, 2), 2) << integerLine("UInt16 BE", bigEndian(p, 2), 2);
    if (left >= 4)
        lines << integerLine("UInt32 LE", littleEndian(p, 4), 4) << integerLine("UInt32 BE", bigEndian(p, 4), 4);
    if (left >= 8)
        lines << integerLine("UInt64 LE", littleEndian(p, 8), 8) << integerLine("UInt64 BE", bigEndian(p, 8), 8);
    // bit_cast needs equal sizes, hence the narrowing to 32 bits first.
    if (left >= 4)
        lines << QStringLiteral("Float32 LE: ") + floatText(std::bit_cast<float>(uint32_t(littleEndian(p, 4))));
    if (left >= 8)
        lines << QStringLiteral("Float64 LE: ") + floatText(std::bit_cast<double>(littleEndian(p, 8)));
    return lines.join(QLatin1Char('\n'));
}

} // namespace DataInspector
