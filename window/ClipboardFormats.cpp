/*
 * Builds the clipboard texts and decodes pasted text, keeping no state between calls. A style
 * selects prefix, separator and brackets for one common hex formatter, while Base64 and JSON
 * decimals have their own paths. The hex and JSON writers fill uninitialized buffers sized
 * beforehand, so length formula and writing loop must be changed together. Pasted text is tried as
 * hex first and otherwise taken as UTF-8.
 */
#include "window/ClipboardFormats.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/HexParser.h"
#include "core/HexText.h"
#include "core/TextScalars.h"

#include <cstring>

namespace ClipboardFormats {
namespace {

// The contents are indeterminate until written, so a caller must overwrite or cut off the whole
// length before returning it.
QByteArray uninitializedText(int64_t length)
{
    return QByteArray(qsizetype(length), Qt::Uninitialized);
}

// The two digits of a value start at twice the value: 0xAF is 175, so 'a' is at 350 and 'f' at
// 351.
constexpr std::array<char, 512> makeLowercaseHexPairs() noexcept
{
    std::array<char, 512> t{};
    for (unsigned i = 0; i < 256; ++i) {
        t[2 * i] = "0123456789abcdef"[i >> 4];
        t[2 * i + 1] = "0123456789abcdef"[i & 15];
    }
    return t;
}
constexpr std::array<char, 512> lowercaseHexPairs = makeLowercaseHexPairs();

} // namespace

StandardClipboardPayload standardClipboardPayload(std::span<const uint8_t> bytes)
{
    StandardClipboardPayload payload;
    // Copies the bytes, so the payload stays valid after the storage behind the span changes.
    payload.data = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    payload.hexString = clipboardText(bytes, ClipboardTextStyle::hex);
    return payload;
}

QByteArray clipboardText(std::span<const uint8_t> bytes, ClipboardTextStyle style)
{
    using L = QLatin1StringView;
    switch (style) {
    case ClipboardTextStyle::hex:
        return formattedHexBytes(bytes, L(""), L(" "), L(""), L(""), false);
    case ClipboardTextStyle::cArray:
        return formattedHexBytes(bytes, L("0x"), L(", "), L("{ "), L(" }"), false);
    case ClipboardTextStyle::swiftArray:
        return formattedHexBytes(bytes, L("0x"), L(", "), L("["), L("]"), false);
    case ClipboardTextStyle::base64:
        // fromRawData wraps the bytes without copying them. The wrapper lasts only for this
        // statement, and toBase64 returns an array of its own.
        return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
            .toBase64();
    case ClipboardTextStyle::pythonBytes:
        return formattedHexBytes(bytes, L("\\x"), L(""), L("b\""), L("\""), true);
    case ClipboardTextStyle::jsonByteArray:
        return formattedJSONBytes(bytes);
    }
    return {};
}

QByteArray formattedHexBytes(std::span<const uint8_t> bytes, QLatin1StringView prefix, QLatin1StringView separator,
                             QLatin1StringView opening, QLatin1StringView closing, bool lowercase)
{
    const int64_t n = int64_t(bytes.size());
    // DE AD as a C array takes 2 + 2 + 2 * (2 + 2) + 1 * 2 = 14 chars, the length of "{ 0xDE, 0xAD
    // }". The test on n keeps the separator count from becoming -1 for no bytes.
    const int64_t length = opening.size() + closing.size() + n * (prefix.size() + 2)
        + (n > 0 ? n - 1 : 0) * separator.size();
    QByteArray text = uninitializedText(length);
    char* out = text.data();
    const auto& pairs = lowercase ? lowercaseHexPairs : UppercaseHexByteStrings::chars;
    auto put = [&out](const char* piece, size_t size) {
        std::memcpy(out, piece, size);
        out += size;
    };
    put(opening.data(), size_t(opening.size()));
    const uint8_t* p = bytes.data();
    const size_t prefixSize = size_t(prefix.size());
    const size_t separatorSize = size_t(separator.size());
    // The first byte stands outside the loops because a separator precedes each later one. The
    // test also keeps p[0] from being read in an empty span.
    if (n > 0) {
        put(prefix.data(), prefixSize);
        put(pairs.data() + 2 * size_t(p[0]), 2);
    }
    if (prefixSize == 0 && separatorSize == 1) {
        // The hex notation: three chars per byte, the common and largest case.
        const char sep = separator[0].toLatin1();
        for (int64_t i = 1; i < n; ++i) {
            out[0] = sep;
            std::memcpy(out + 1, pairs.data() + 2 * size_t(p[i]), 2);
            out += 3;
        }
    } else {
        for (int64_t i = 1; i < n; ++i) {
            put(separator.data(), separatorSize);
            put(prefix.data(), prefixSize);
            put(pairs.data() + 2 * size_t(p[i]), 2);
        }
    }
    put(closing.data(), size_t(closing.size()));
    Q_ASSERT(out == text.data() + text.size());
    return text;
}

QByteArray formattedJSONBytes(std::span<const uint8_t> bytes)
{
    const int64_t n = int64_t(bytes.size());
    // An upper bound: three digits and ", " per byte, where the separator missing after the last
    // byte pays for the brackets. The bytes 7 and 255 reserve 10 chars and use 8, "[7, 255]".
    QByteArray text = uninitializedText(n > 0 ? 5 * n : 2);
    char* const begin = text.data();
    char* out = begin;
    *out++ = '[';
    for (int64_t i = 0; i < n; ++i) {
        if (i > 0) {
            *out++ = ',';
            *out++ = ' ';
        }
        const unsigned v = bytes[size_t(i)];
        if (v >= 100)
            *out++ = char('0' + v / 100);
        // Tests the whole value and not the tens digit, so that the inner zero of 105 is written.
        if (v >= 10)
            *out++ = char('0' + v / 10 % 10);
        *out++ = char('0' + v % 10);
    }
    *out++ = ']';
    text.truncate(qsizetype(out - begin));
    return text;
}

std::vector<uint8_t> bytesForPastedText(QStringView text, int64_t maxOutputBytes, int64_t maxInputCharacters)
{
    // Text the parser turns down is not an error yet; it falls through to be pasted as its own
    // characters.
    if (auto hex = HexParser::parseHexBytes(text, maxOutputBytes, maxInputCharacters))
        return std::move(*hex);
    // The length is checked before the UTF-8 form is allocated.
    if (TextScalars::utf8Length(text) <= maxOutputBytes)
        return TextScalars::utf8Bytes(text);
    throw QuorvaneError::app(ErrorCode::pasteTooLarge,
                             QStringLiteral("Clipboard text expands beyond the safe paste limit of %1 bytes.")
                                 .arg(QString::number(maxOutputBytes)));
}

QString currentOffsetText(int64_t caret)
{
    return QStringLiteral("0x") + uppercaseHex(caret, 8);
}

QString selectionRangeText(HexSelection selection, int64_t caret)
{
    // Without a selection the caret is shown. The end is the last byte included: {16, 4} gives
    // start 0x00000010, end 16 + 4 - 1 = 19 or 0x00000013, and length 4.
    if (selection.length < 1)
        return QStringLiteral("Offset: 0x") + uppercaseHex(caret, 8);
    return QStringLiteral("Start: 0x") + uppercaseHex(selection.start, 8) + QStringLiteral("  End: 0x")
        + uppercaseHex(selection.start + selection.length - 1, 8) + QStringLiteral("  Length: ")
        + QString::number(selection.length);
}

} // namespace ClipboardFormats
