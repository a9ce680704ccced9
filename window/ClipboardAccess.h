#pragma once

#include "window/ClipboardFormats.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The window's only door to the system clipboard (QClipboard, mode Clipboard;
// the X11 primary selection is left alone). Main thread only: QMimeData is a
// QObject. Each write replaces the whole contents and answers whether the
// clipboard accepted it; Qt reports nothing, so a write counts as accepted.
namespace ClipboardAccess {

// Copy and Cut: the raw bytes under the private and the generic format (one
// shared QByteArray), then the hex text as text/plain.
bool writePayload(const ClipboardFormats::StandardClipboardPayload& payload);
// Copy As: text/plain only, from UTF-8 bytes (no UTF-16 copy of large texts).
bool writeText(const QByteArray& utf8Text);
// Copy Current Offset, Copy Selection Range.
bool writeText(const QString& text);

// What Paste reads, copied out at once (the clipboard's QMimeData lives only
// until the clipboard changes, and an alert's event loop may change it).
struct PasteSource {
    // Non-empty raw bytes, the private format winning over the generic one.
    std::optional<QByteArray> rawBytes;
    // Otherwise the plain text, when there is one.
    std::optional<QString> text;
};
PasteSource readPasteSource();

// Tests: makes every write report a refusal (and write nothing), to reach the
// refusal paths that the real clipboard never takes.
void setWritesRefusedForTesting(bool refused);

} // namespace ClipboardAccess
