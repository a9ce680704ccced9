#pragma once

#include "core/HexSelection.h"
#include "core/InputLimits.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// What the window puts on the clipboard and how pasted text becomes bytes.
// Every function here is pure and safe on any thread; the clipboard itself is
// touched only by the window, on the main thread. Texts are built as UTF-8
// (all ASCII here) so that a 16 MiB range never needs a UTF-16 copy.
namespace ClipboardFormats {

// The clipboard formats, in the order they are written and read.
inline constexpr QLatin1StringView privateBinaryMimeType{"application/x-com.brannoc.QuorvanePro.binary-data"};
inline constexpr QLatin1StringView genericBinaryMimeType{"application/octet-stream"};
inline constexpr QLatin1StringView plainTextMimeType{"text/plain"};

// Limits of the clipboard paths.
inline constexpr int64_t maxClipboardTextSourceBytes = 16'777'216;
inline constexpr int64_t maxPastedOutputBytes = InputLimits::maxGeneratedInputBytes;
// Pasted text that reads as hex is parsed as hex up to the whole text limit, so
// hex copied here always pastes back as bytes.
inline constexpr int64_t maxPastedHexInputCharacters = maxClipboardTextSourceBytes;

// What Copy and Cut publish: the raw bytes and the same bytes as "DE AD" text.
struct StandardClipboardPayload {
    QByteArray data;
    QByteArray hexString;
};

enum class ClipboardTextStyle { hex, cArray, swiftArray, base64, pythonBytes, jsonByteArray };

// The Copy As commands: action name, title (alerts and status), notation.
struct CopyAsCommand {
    const char* actionName;
    const char* title;
    ClipboardTextStyle style;
};
inline constexpr std::array<CopyAsCommand, 6> copyAsCommands{{
    {"copyAsHex", "Copy as Hex", ClipboardTextStyle::hex},
    {"copyAsCArray", "Copy as C Array", ClipboardTextStyle::cArray},
    {"copyAsSwiftArray", "Copy as Swift Array", ClipboardTextStyle::swiftArray},
    {"copyAsBase64", "Copy as Base64", ClipboardTextStyle::base64},
    {"copyAsPythonBytes", "Copy as Python Bytes", ClipboardTextStyle::pythonBytes},
    {"copyAsJSONByteArray", "Copy as JSON Byte Array", ClipboardTextStyle::jsonByteArray},
}};

StandardClipboardPayload standardClipboardPayload(std::span<const uint8_t> bytes);

// The notation of the style on one line, without a line break.
QByteArray clipboardText(std::span<const uint8_t> bytes, ClipboardTextStyle style);

// opening + (prefix + two hex digits per byte, joined by separator) + closing,
// written into a buffer sized exactly in advance.
QByteArray formattedHexBytes(std::span<const uint8_t> bytes, QLatin1StringView prefix, QLatin1StringView separator,
                             QLatin1StringView opening, QLatin1StringView closing, bool lowercase);

// "[" + each byte in decimal joined by ", " + "]".
QByteArray formattedJSONBytes(std::span<const uint8_t> bytes);

// Pasted text to bytes: its hex bytes when it parses as hex under both limits,
// else its UTF-8 bytes when there are at most maxOutputBytes, else error 412.
std::vector<uint8_t> bytesForPastedText(QStringView text, int64_t maxOutputBytes, int64_t maxInputCharacters);

// Copy Current Offset: "0x" + the caret in at least 8 uppercase hex digits.
QString currentOffsetText(int64_t caret);
// Copy Selection Range, given the selection normalized to the byte count.
QString selectionRangeText(HexSelection normalizedSelection, int64_t caret);

} // namespace ClipboardFormats
