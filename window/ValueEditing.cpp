/*
 * Turns typed text into bytes and a byte into its binary digits, refusing input that does not fit
 * exactly. The inspector edit signals refusal by an absent value alone, while the bit string also
 * carries a message to show.
 */
#include "window/ValueEditing.h"

#include "core/HexParser.h"
#include "window/BytePatterns.h"
#include "core/TextScalars.h"

namespace ValueEditing {

QStringList inspectorEditTypeTitles()
{
    return {QStringLiteral("UInt8"),     QStringLiteral("UInt16 LE"), QStringLiteral("UInt16 BE"),
            QStringLiteral("UInt32 LE"), QStringLiteral("UInt32 BE"), QStringLiteral("ASCII Character")};
}

std::optional<std::vector<uint8_t>> bytesForInspectorEdit(int typeIndex, QStringView text)
{
    if (typeIndex == 5) {
        // One UTF-16 unit below 0x80 is required, so empty text and surrogate pairs are refused,
        // while a single space is accepted.
        if (text.size() == 1 && text[0].unicode() < 0x80)
            return std::vector<uint8_t>{uint8_t(text[0].unicode())};
        return std::nullopt;
    }
    if (typeIndex < 0 || typeIndex > 4)
        return std::nullopt;
    const auto parsed = HexParser::parseOffset(text);
    if (!parsed || *parsed < 0)
        return std::nullopt;
    const uint64_t value = uint64_t(*parsed);
    static constexpr int widths[] = {1, 2, 2, 4, 4};
    static constexpr bool bigEndian[] = {false, false, true, false, true};
    const int width = widths[typeIndex];
    // The largest value for the width: 255 for one byte, 65535 for two. The 64-bit shift keeps the
    // four-byte case in range.
    if (value > (uint64_t(1) << (8 * width)) - 1)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(width));
    for (int k = 0; k < width; ++k) {
        const uint8_t b = uint8_t(value >> (8 * k));
        // The low byte comes first: 0x1234 is stored as 34 12 in little endian and 12 34 in big
        // endian.
        bytes[size_t(bigEndian[typeIndex] ? width - 1 - k : k)] = b;
    }
    return bytes;
}

QString bitString(uint8_t value)
{
    QString text(8, QLatin1Char('0'));
    for (int bit = 0; bit < 8; ++bit)
        if (value & (0x80 >> bit))
            text[bit] = QLatin1Char('1');
    return text;
}

BitStringResult parseBitString(QStringView text)
{
    BitStringResult result;
    if (TextScalars::exceedsScalarCount(text, BytePatterns::maxTextInputCharacters)) {
        result.refusal = QStringLiteral("Input is too large.");
        return result;
    }
    unsigned value = 0;
    int digits = 0;
    bool valid = true;
    // Every White_Space character is in the BMP, so UTF-16 units can be tested one by one.
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        // The digit count rises only for a 0 or 1, and a ninth digit stops the scan, so value
        // stays within one byte.
        if ((c != u'0' && c != u'1') || ++digits > 8) {
            valid = false;
            break;
        }
        value = (value << 1) | unsigned(c == u'1');
    }
    // Catches too few digits as well, including empty or blank text; "0000 0101" passes and gives
    // 5.
    if (!valid || digits != 8) {
        result.refusal = QStringLiteral("Invalid bit string. Enter exactly 8 bits.");
        return result;
    }
    result.value = uint8_t(value);
    return result;
}

} // namespace ValueEditing
