/*
 * Builds the status line and the inspector line as plain text from the values passed in, keeping
 * no state between calls. Both put the same separator between their parts. The inspector line
 * grows with the bytes left after the offset, so near the end the wider readings drop out.
 */
#include "window/StatusText.h"

#include "core/HexText.h"

#include <QStringList>

namespace StatusText {

namespace {
const QString separator = QStringLiteral("  |  ");
}

QString statusLine(int64_t byteCount, int64_t caretOffset, bool insertMode, int64_t selectionLength)
{
    return QStringLiteral("Size: ") + QString::number(byteCount) + QStringLiteral(" bytes") + separator
        + QStringLiteral("Offset: 0x") + uppercaseHex(caretOffset, 8) + separator + QStringLiteral("Mode: ")
        + (insertMode ? QStringLiteral("Insert") : QStringLiteral("Overwrite")) + separator
        + QStringLiteral("Selection: ") + QString::number(selectionLength);
}

QString inspectorText(std::span<const uint8_t> bytes, int64_t offset)
{
    const auto count = static_cast<int64_t>(bytes.size());
    // An offset equal to the count, such as a caret behind the last byte, also gives EOF, and so
    // does every offset into an empty span.
    if (offset < 0 || offset >= count)
        return QStringLiteral("EOF");
    // Widened to unsigned long long so that a high byte shifted by 24 cannot reach a sign bit, and
    // to match the %llX formats.
    const auto at = [&](int64_t i) { return static_cast<unsigned long long>(bytes[static_cast<size_t>(offset + i)]); };
    const uint8_t b = bytes[static_cast<size_t>(offset)];
    QStringList parts;
    parts << QStringLiteral("UInt8: ") + QString::number(b)
          << QStringLiteral("Int8: ") + QString::number(static_cast<int8_t>(b))
          << QStringLiteral("Hex: 0x") + uppercaseHexByteStrings[b];
    // asprintf formats in the C locale: no group separators.
    if (count - offset >= 2) {
        // Bytes 34 12 read as 0x1234 in U16LE and 0x3412 in U16BE.
        parts << QString::asprintf("U16LE: 0x%04llX", at(0) | at(1) << 8)
              << QString::asprintf("U16BE: 0x%04llX", at(0) << 8 | at(1));
    }
    if (count - offset >= 4) {
        parts << QString::asprintf("U32LE: 0x%08llX", at(0) | at(1) << 8 | at(2) << 16 | at(3) << 24)
              << QString::asprintf("U32BE: 0x%08llX", at(0) << 24 | at(1) << 16 | at(2) << 8 | at(3));
    }
    return parts.join(separator);
}

} // namespace StatusText
