/*
 * Builds one QMimeData object per write and passes it to a shared publishing step, which gives it
 * to the system clipboard or, with the test flag set, discards it. Reading tries the binary
 * formats in order of preference and falls back to plain text.
 */
#include "window/ClipboardAccess.h"

#include "base/MainThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ClipboardAccess {
namespace {

// Stays as last set, so a test that turns it on also has to turn it off.
bool gWritesRefused = false;

// Owns data from here on, on both paths, so a caller must not touch it after the call.
bool publish(QMimeData* data)
{
    assertMainThread();
    if (gWritesRefused) {
        // A refused write still leaves the old contents cleared.
        delete data;
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return false;
    }
    // setMimeData replaces the contents and takes ownership.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    return true;
}

} // namespace

bool writePayload(const ClipboardFormats::StandardClipboardPayload& payload)
{
    auto* data = new QMimeData;
    data->setData(QString(ClipboardFormats::privateBinaryMimeType), payload.data);
    data->setData(QString(ClipboardFormats::genericBinaryMimeType), payload.data);
    data->setData(QString(ClipboardFormats::plainTextMimeType), payload.hexString);
    return publish(data);
}

bool writeText(const QByteArray& utf8Text)
{
    auto* data = new QMimeData;
    data->setData(QString(ClipboardFormats::plainTextMimeType), utf8Text);
    return publish(data);
}

bool writeText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    return publish(data);
}

PasteSource readPasteSource()
{
    assertMainThread();
    PasteSource source;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return source;
    for (QLatin1StringView type : {ClipboardFormats::privateBinaryMimeType, ClipboardFormats::genericBinaryMimeType}) {
        const QString name(type);
        if (!data->hasFormat(name))
            continue;
        QByteArray bytes = data->data(name);
        // An empty entry does not end the search: the next format, and after that the text, still
        // gets its turn.
        if (!bytes.isEmpty()) {
            source.rawBytes = std::move(bytes);
            return source;
        }
    }
    // Reached only without raw bytes, so at most one member of the result is set.
    if (data->hasText())
        source.text = data->text();
    return source;
}

void setWritesRefusedForTesting(bool refused)
{
    gWritesRefused = refused;
}

} // namespace ClipboardAccess
