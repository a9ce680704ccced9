/*
 * Turns typed text into a byte pattern and expands a pattern to a requested size.
 * evaluateBytePatternAnswer drives the input side: bytesFromInput reads the text by mode, then the
 * pattern size and the extra row are checked, and the first failure ends the evaluation.
 * repeatedBytes stands apart: it builds a prefix serially and then copies from it in parallel
 * parts.
 */
#include "window/BytePatterns.h"

#include "core/HexParser.h"
#include "window/EditRules.h"
#include "core/TextScalars.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace BytePatterns {

QStringList inputModeTitles()
{
    return {QStringLiteral("Auto"), QStringLiteral("Hex-values"), QStringLiteral("Text UTF-8")};
}

bool shouldTreatAutoInputAsHex(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.contains(QLatin1StringView("0x"), Qt::CaseInsensitive))
        return true;
    // Every White_Space character lies in the BMP, so testing UTF-16 units is exact.
    for (const QChar c : trimmed) {
        // Separators count only inside the trimmed text: "AB CD" looks like hex, while " AB " and
        // "DEADBEEF" do not and are read as text in Auto mode.
        if (c.isSpace() || c == u',' || c == u';' || c == u':' || c == u'-')
            return true;
    }
    return false;
}

std::optional<std::vector<uint8_t>> bytesFromInput(QStringView text, int modeIndex)
{
    if (TextScalars::exceedsScalarCount(text, maxTextInputCharacters))
        return std::nullopt;
    if (modeIndex == hexValuesMode)
        return HexParser::parseHexBytes(text, maxGeneratedInputBytes, maxTextInputCharacters);
    // In Auto mode the hex guess is not final: "hello world" has a space and so is tried as hex,
    // but a failed or empty parse falls through to UTF-8. A mode index other than the two named
    // ones also takes this path.
    if (modeIndex != textUTF8Mode && shouldTreatAutoInputAsHex(text)) {
        auto hex = HexParser::parseHexBytes(text, maxGeneratedInputBytes, maxTextInputCharacters);
        if (hex && !hex->empty())
            return hex;
    }
    if (TextScalars::utf8Length(text) > maxGeneratedInputBytes)
        return std::nullopt;
    return TextScalars::utf8Bytes(text);
}

std::optional<int64_t> safeProduct(int64_t a, int64_t b) noexcept
{
    if (a < 0 || b < 0)
        return std::nullopt;
    if (a == 0 || b == 0)
        return 0;
    // Dividing avoids the overflow being tested for. The zero case above has to come first, since
    // b is the divisor.
    if (std::numeric_limits<int64_t>::max() / b < a)
        return std::nullopt;
    return a * b;
}

ByteBuffer repeatedBytes(std::span<const uint8_t> pattern, int64_t count, int64_t maximumCount)
{
    if (count < 1 || count > maximumCount || pattern.empty())
        return {};
    const size_t total = size_t(count);
    ByteBuffer out(total);
    uint8_t* p = out.data();
    const size_t m = pattern.size();
    if (m == 1) {
        ByteBuffers::fill(p, pattern[0], total);
        return out;
    }
    // A prefix of a whole number of periods plus one period more, built by
    // doubling (byte i == pattern[i mod m] holds while the copied length is a
    // multiple of m, and for the last, cut-short copy).
    const size_t period = std::max<size_t>(m, (size_t(1) << 20) / m * m);
    // The extra m bytes are needed because a later copy starts up to m - 1 bytes into the prefix
    // and may read a whole period from there.
    const size_t prefix = std::min(total, period + m);
    size_t filled = std::min(prefix, m);
    std::memcpy(p, pattern.data(), filled);
    while (filled < prefix) {
        // Never more than is already filled, so source and destination do not overlap, as memcpy
        // demands. For m = 3 the filled length goes 3, 6, 12, 24.
        const size_t chunk = std::min(filled, prefix - filled);
        std::memcpy(p + filled, p, chunk);
        filled += chunk;
    }
    // The rest in parallel parts: from offset i, the prefix's bytes starting at
    // i mod m continue the pattern for a whole period.
    ByteBuffers::forEachPart(total, [=](size_t begin, size_t end) {
        // Starting no lower than prefix keeps the parts from writing the bytes they all read. A
        // part may begin in mid-pattern; i % m picks the matching phase, and a full chunk leaves
        // that phase unchanged.
        for (size_t i = std::max(begin, prefix); i < end;) {
            const size_t chunk = std::min(period, end - i);
            std::memcpy(p + i, p + i % m, chunk);
            i += chunk;
        }
    });
    return out;
}

BytePatternEvaluation evaluateBytePatternAnswer(QStringView dataText, int modeIndex, ExtraRow extraRow,
                                                QStringView extraText)
{
    BytePatternEvaluation result;
    auto pattern = bytesFromInput(dataText, modeIndex);
    if (!pattern || pattern->empty()) {
        result.refusal = QStringLiteral("Invalid or empty byte pattern.");
        return result;
    }
    if (auto refusal = EditRules::generatedByteCountRefusal(int64_t(pattern->size()))) {
        result.refusal = refusal;
        return result;
    }
    BytePatternInput input;
    if (extraRow == ExtraRow::length) {
        const auto length = HexParser::parseOffset(extraText);
        if (!length || *length < 1) {
            result.refusal = QStringLiteral("Length must be a positive number.");
            return result;
        }
        if (auto refusal = EditRules::generatedByteCountRefusal(*length)) {
            result.refusal = refusal;
            return result;
        }
        input.length = *length;
    } else if (extraRow == ExtraRow::repeatCount) {
        const auto repeat = HexParser::parseOffset(extraText);
        if (!repeat || *repeat < 1) {
            result.refusal = QStringLiteral("Repeat count must be a positive number.");
            return result;
        }
        // The limit applies to the expanded size: 4 pattern bytes repeated 3 times are tested as
        // 12, though only the repeat count is stored.
        const auto total = safeProduct(int64_t(pattern->size()), *repeat);
        if (!total)
            return result;
        if (auto refusal = EditRules::generatedByteCountRefusal(*total)) {
            result.refusal = refusal;
            return result;
        }
        input.repeatCount = *repeat;
    }
    // Moved only here, after the checks above have finished using the pattern's size.
    input.pattern = std::move(*pattern);
    result.input = std::move(input);
    return result;
}

} // namespace BytePatterns
