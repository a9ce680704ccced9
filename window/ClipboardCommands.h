#pragma once

#include "core/HexSelection.h"
#include "window/ClipboardFormats.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

class WindowContext;

// The clipboard commands of a document window: copy and cut in the standard
// formats, copy as text notations, and paste of bytes or text. Main thread only.
class ClipboardCommands {
public:
    explicit ClipboardCommands(WindowContext& context);
    ClipboardCommands(const ClipboardCommands&) = delete;
    ClipboardCommands& operator=(const ClipboardCommands&) = delete;

    void copy();
    void cut();
    void copyAsHex();
    void copyAsCArray();
    void copyAsSwiftArray();
    void copyAsBase64();
    void copyAsPythonBytes();
    void copyAsJSONByteArray();
    void paste();

private:
    void copySelectionToPasteboard(bool deleteAfterCopy);
    std::optional<HexSelection> selectedRangeForClipboard(const QString& title, bool textConversion);
    // Writes the three formats; with a cut range, then deletes exactly that range.
    void publishStandardClipboardPayload(const ClipboardFormats::StandardClipboardPayload& payload,
                                         std::optional<HexSelection> cutRange);
    void copySelectionAsText(const QString& title, ClipboardFormats::ClipboardTextStyle style);
    void publishClipboardText(const QString& title, const QByteArray& text);
    // The clipboard's text and its UTF-8 length, or none (after the too-large alert).
    std::optional<std::pair<QString, int64_t>> boundedPasteboardString(const std::optional<QString>& text);
    void pastePreparedBytes(std::span<const uint8_t> bytes);

    WindowContext& context_;
};
