/*
 * Turns typed offsets, ranges and counts into checked numbers, and builds the texts a prompt
 * starts with. Offsets go through HexParser::parseOffset, while parsePositiveInteger reads its
 * decimal digits itself. The rules that take a byte count clip to it; parseRange checks just the
 * signs, so its result may reach past a document's end.
 */
#include "window/NavigationRules.h"

#include "core/HexParser.h"
#include "core/HexText.h"
#include "window/BytePatterns.h"
#include "core/TextScalars.h"

#include <algorithm>
#include <limits>

namespace NavigationRules {

std::optional<int64_t> goToOffsetCaret(QStringView offsetText, int64_t byteCount)
{
    const auto offset = HexParser::parseOffset(offsetText);
    if (!offset || *offset < 0)
        return std::nullopt;
    // A negative byte count is treated as 0, so the caret can't fall below zero.
    return std::min(*offset, std::max<int64_t>(byteCount, 0));
}

QString hexOffsetDefault(int64_t offset)
{
    return QStringLiteral("0x") + uppercaseHex(offset);
}

std::pair<QString, QString> selectRangeDefaults(int64_t caret, int64_t selectionLength)
{
    return {hexOffsetDefault(caret), selectionLength >= 1 ? QString::number(selectionLength) : QStringLiteral("1")};
}

std::optional<HexSelection> selectRangeSelection(QStringView startText, QStringView lengthText, int64_t byteCount)
{
    const auto start = HexParser::parseOffset(startText);
    if (!start)
        return std::nullopt;
    const auto length = HexParser::parseOffset(lengthText);
    if (!length || *start < 0 || *length < 1)
        return std::nullopt;
    const int64_t n = std::max<int64_t>(byteCount, 0);
    // In 100 bytes, start 90 and length 20 give s 90, rest 10 and the selection {90, 10}. Clipping
    // against rest avoids adding start and length, which could overflow. Start 100 leaves rest 0
    // and is refused.
    const int64_t s = std::min(*start, n);
    const int64_t rest = n - s;
    if (rest == 0)
        return std::nullopt;
    return HexSelection{s, std::min(*length, rest)};
}

PositiveIntegerResult parsePositiveInteger(QStringView text)
{
    PositiveIntegerResult result;
    if (TextScalars::exceedsScalarCount(text, BytePatterns::maxTextInputCharacters)) {
        result.refusal = QStringLiteral("Input is too large.");
        return result;
    }
    const QStringView trimmed = text.trimmed();
    // An optional sign, then ASCII digits only, within int64 (written here:
    // from_chars refuses "+", strtoll skips spaces and follows the locale).
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-')) {
        negative = trimmed[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign has no digit left here and is refused.
    bool valid = i < trimmed.size();
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t(1) << 63 : uint64_t(std::numeric_limits<int64_t>::max());
    for (; valid && i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c < u'0' || c > u'9') {
            valid = false;
            break;
        }
        const unsigned digit = unsigned(c - u'0');
        // Tested before multiplying, so magnitude never passes limit. Without a minus sign, at
        // 922337203685477580 a next digit 7 still fits and reaches the int64 maximum, while 8 is
        // refused.
        if (magnitude > (limit - digit) / 10) {
            valid = false;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // A minus sign is parsed but refused, so -5 and 0 end the same way while +5 gives 5.
    if (!valid || negative || magnitude == 0) {
        result.refusal = QStringLiteral("Value must be a positive decimal number.");
        return result;
    }
    result.value = int64_t(magnitude);
    return result;
}

RangeResult parseRange(QStringView startText, QStringView lengthText)
{
    RangeResult result;
    const auto start = HexParser::parseOffset(startText);
    const auto length = HexParser::parseOffset(lengthText);
    if (!start || !length)
        return result;
    if (*start < 0 || *length < 0) {
        result.refusal = QStringLiteral("Start offset and length must be non-negative values.");
        return result;
    }
    result.range = std::make_pair(*start, *length);
    return result;
}

} // namespace NavigationRules
