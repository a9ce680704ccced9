/*
 * Turns the selection, or the byte at the caret, into clipboard contents, and clipboard contents
 * into an edit. A copy first settles its range, then converts it directly or, from the background
 * threshold up, in a background task, and ends in a publish step. Cut follows the path of Copy and
 * deletes after a successful write. Paste prefers raw bytes over text, and both end in the same
 * size checks before the editor is changed. Completions of background work test a lifetime guard
 * before they touch the object.
 */
#include "window/ClipboardCommands.h"

#include "core/HexStorage.h"
#include "core/InputLimits.h"
#include "core/TextScalars.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/ClipboardAccess.h"
#include "window/ClipboardFormats.h"
#include "window/EditRules.h"
#include "window/WindowContext.h"
#include "window/WindowPrompts.h"

namespace {

const QString copyTitle = QStringLiteral("Copy");
const QString cutTitle = QStringLiteral("Cut");
const QString pasteTitle = QStringLiteral("Paste");

// The range must lie within the storage, since subspan with a larger offset or length is
// undefined. The span borrows the current buffer and is meant to be used up at once.
std::span<const uint8_t> rangeOf(const HexStorage& storage, HexSelection range)
{
    return storage.bytes().subspan(static_cast<size_t>(range.start), static_cast<size_t>(range.length));
}

} // namespace

ClipboardCommands::ClipboardCommands(WindowContext& context) : context_(context) {}

void ClipboardCommands::copy()
{
    assertMainThread();
    if (context_.refuseWhileBusy(copyTitle))
        return;
    copySelectionToPasteboard(false);
}

void ClipboardCommands::cut()
{
    assertMainThread();
    if (context_.refuseWhileBusy(cutTitle))
        return;
    copySelectionToPasteboard(true);
}

// Without a selection the byte at the caret is taken: caret 5 in a document of 10 bytes gives {5,
// 1}. Caret 10 has no byte under it, so the command ends silently. An alert appears only for a
// range over the limit, and textConversion merely chooses its wording.
std::optional<HexSelection> ClipboardCommands::selectedRangeForClipboard(const QString& title,
                                                                           bool textConversion)
{
    const int64_t count = context_.storage().count();
    HexSelection range = context_.editor().selection().normalized(count);
    if (range.length < 1) {
        const int64_t caret = context_.editor().caretOffset();
        if (caret < 0 || caret >= count)
            return std::nullopt;
        range = {caret, 1};
    }
    // Exactly 16,777,216 bytes still pass; one more is refused before any conversion is started.
    if (range.length > ClipboardFormats::maxClipboardTextSourceBytes) {
        context_.showMessage(title, textConversion
                               ? QStringLiteral("The selected range is too large to convert into clipboard text "
                                                "safely. Export the range to a file instead.")
                               : QStringLiteral("The selected range is too large to place on the pasteboard safely. "
                                                "Export the selection to a file instead."));
        return std::nullopt;
    }
    return range;
}

void ClipboardCommands::copySelectionToPasteboard(bool deleteAfterCopy)
{
    // The title is "Copy" for Cut as well.
    const auto range = selectedRangeForClipboard(copyTitle, false);
    if (!range)
        return;
    // A small range is converted and published within this call, so the document cannot change
    // between copy and delete, and no pinned buffer is needed.
    if (range->length < InputLimits::backgroundThresholdBytes) {
        ClipboardFormats::StandardClipboardPayload payload;
        // The direct path does not go through the task runner, so a failed allocation is turned
        // into the error alert here. Nothing has been published or deleted at this point.
        try {
            payload = ClipboardFormats::standardClipboardPayload(rangeOf(context_.storage(), *range));
        } catch (const std::bad_alloc&) {
            context_.showError((deleteAfterCopy ? cutTitle : copyTitle) + QStringLiteral(" Failed"),
                      QuorvaneError::outOfMemory());
            return;
        }
        publishStandardClipboardPayload(payload, deleteAfterCopy ? std::optional<HexSelection>(*range) : std::nullopt);
        return;
    }
    // A Cut deletes exactly the range it copied, and only from the document it
    // copied it from. Holding a view of the copy-on-write buffer makes any
    // change of the bytes (an edit, undo, redo) or of the storage (a load)
    // install another buffer, so "same buffer" means "unchanged".
    auto pinned = std::make_shared<ByteView>(deleteAfterCopy ? context_.storageSnapshot() : ByteView());
    // Kept by value, because the Cut must name the range that was copied even if the selection
    // differs when the completion runs.
    const HexSelection copied = *range;
    const int64_t countAtStart = context_.storage().count();
    // Becomes null when the lifetime object is destroyed. The raw self pointer may be used only
    // after this guard has been tested.
    QPointer<QObject> guard(context_.lifetime());
    ClipboardCommands* self = this;
    context_.runBackgroundSelectionSnapshotTask(
        deleteAfterCopy ? QStringLiteral("Preparing cut…") : QStringLiteral("Preparing copy…"), copied,
        [](ByteView bytes) { return ClipboardFormats::standardClipboardPayload(bytes.span()); },
        [guard, self, deleteAfterCopy, copied, countAtStart,
         pinned](BackgroundResult<ClipboardFormats::StandardClipboardPayload> result) {
            // Taken out of the shared holder, which lives on in the closure, so that the view can
            // be dropped before the delete below.
            ByteView pin = std::move(*pinned);
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->context_.showError((deleteAfterCopy ? cutTitle : copyTitle) + QStringLiteral(" Failed"), *error);
                return;
            }
            if (deleteAfterCopy) {
                // Count and buffer must both match. For a plain Copy the pin is an empty view, so
                // the comparison makes sense for Cut alone.
                const bool unchanged =
                    self->context_.storage().count() == countAtStart && self->context_.storageSnapshot().buffer() == pin.buffer();
                if (!unchanged) {
                    // Nothing is published either: a refused Cut has no side effects.
                    self->context_.showError(cutTitle, BusyRunner::selectionChangedError());
                    return;
                }
            }
            // Released before the delete, which would otherwise copy the whole buffer.
            pin = ByteView();
            // The error alternative has returned above, so index 0, the payload, is what the
            // result holds.
            self->publishStandardClipboardPayload(std::get<0>(result),
                                                  deleteAfterCopy ? std::optional<HexSelection>(copied)
                                                                  : std::nullopt);
        });
}

// A refused write returns before the cut range is looked at, so bytes leave the document only
// after the clipboard write was reported as accepted.
void ClipboardCommands::publishStandardClipboardPayload(const ClipboardFormats::StandardClipboardPayload& payload,
                                                          std::optional<HexSelection> cutRange)
{
    if (!ClipboardAccess::writePayload(payload)) {
        context_.showMessage(copyTitle, QStringLiteral("The pasteboard rejected the selected data. Nothing was removed."));
        return;
    }
    if (!cutRange)
        return;
    // Exactly the copied range, whatever is selected now. When the editor's own
    // deletion already targets it, caret and selection stay as they are, so that
    // undo brings them back.
    const HexSelection current = context_.editor().selection().normalized(context_.storage().count());
    // An empty selection matches only a one-byte cut at the caret. For the cut {5, 1}, caret 5
    // leaves the editor as it is, while caret 9 has the range selected first.
    const bool targetsRange = current.length >= 1
        ? current == *cutRange
        : cutRange->length == 1 && context_.editor().caretOffset() == cutRange->start;
    if (!targetsRange) {
        context_.editor().recalcMetrics();
        context_.editor().setCaretOffset(cutRange->start);
        context_.editor().setSelection(*cutRange);
    }
    context_.editor().deleteSelectionOrByte(false);
}

// Splits by size like the standard copy, but deletes nothing. It therefore needs no test for a
// changed document and publishes whatever the conversion returned.
void ClipboardCommands::copySelectionAsText(const QString& title, ClipboardFormats::ClipboardTextStyle style)
{
    assertMainThread();
    if (context_.refuseWhileBusy(title))
        return;
    const auto range = selectedRangeForClipboard(title, true);
    if (!range)
        return;
    if (range->length < InputLimits::backgroundThresholdBytes) {
        QByteArray text;
        try {
            text = ClipboardFormats::clipboardText(rangeOf(context_.storage(), *range), style);
        } catch (const std::bad_alloc&) {
            context_.showError(title + QStringLiteral(" Failed"), QuorvaneError::outOfMemory());
            return;
        }
        publishClipboardText(title, text);
        return;
    }
    // The closures below take their own copies of title and style, because the caller's title is a
    // temporary that is gone when the completion runs.
    QPointer<QObject> guard(context_.lifetime());
    ClipboardCommands* self = this;
    context_.runBackgroundSelectionSnapshotTask(
        QStringLiteral("Preparing ") + title.toLower() + QStringLiteral("…"), *range,
        [style](ByteView bytes) { return ClipboardFormats::clipboardText(bytes.span(), style); },
        [guard, self, title](BackgroundResult<QByteArray> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->context_.showError(title + QStringLiteral(" Failed"), *error);
                return;
            }
            self->publishClipboardText(title, std::get<0>(result));
        });
}

// Success is silent; a refused write is reported under the title of the command that ran.
void ClipboardCommands::publishClipboardText(const QString& title, const QByteArray& text)
{
    if (!ClipboardAccess::writeText(text))
        context_.showMessage(title, QStringLiteral("The pasteboard rejected the converted text."));
}

// The title also forms the failure title, "Copy as Hex Failed", and in lower case the busy status,
// "Preparing copy as hex…".
void ClipboardCommands::copyAsHex()
{
    copySelectionAsText(QStringLiteral("Copy as Hex"), ClipboardFormats::ClipboardTextStyle::hex);
}

void ClipboardCommands::copyAsCArray()
{
    copySelectionAsText(QStringLiteral("Copy as C Array"), ClipboardFormats::ClipboardTextStyle::cArray);
}

void ClipboardCommands::copyAsSwiftArray()
{
    copySelectionAsText(QStringLiteral("Copy as Swift Array"), ClipboardFormats::ClipboardTextStyle::swiftArray);
}

void ClipboardCommands::copyAsBase64()
{
    copySelectionAsText(QStringLiteral("Copy as Base64"), ClipboardFormats::ClipboardTextStyle::base64);
}

void ClipboardCommands::copyAsPythonBytes()
{
    copySelectionAsText(QStringLiteral("Copy as Python Bytes"), ClipboardFormats::ClipboardTextStyle::pythonBytes);
}

void ClipboardCommands::copyAsJSONByteArray()
{
    copySelectionAsText(QStringLiteral("Copy as JSON Byte Array"),
                        ClipboardFormats::ClipboardTextStyle::jsonByteArray);
}

// The limit counts UTF-8 bytes, not characters: 10,000,000 times "é" make 20,000,000 bytes and are
// refused. The length is returned with the text so that paste can choose between the direct and
// the background path without measuring again.
std::optional<std::pair<QString, int64_t>> ClipboardCommands::boundedPasteboardString(
    const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const int64_t length = TextScalars::utf8Length(*text);
    if (length > ClipboardFormats::maxClipboardTextSourceBytes) {
        context_.showMessage(pasteTitle, QStringLiteral("Clipboard text is too large to paste safely. The text source limit "
                                               "is %1 bytes.")
                                    .arg(QString::number(ClipboardFormats::maxClipboardTextSourceBytes)));
        return std::nullopt;
    }
    return std::make_pair(*text, length);
}

void ClipboardCommands::paste()
{
    assertMainThread();
    if (context_.refuseWhileBusy(pasteTitle))
        return;
    // Copied out at once: the clipboard's data lives only until it changes.
    ClipboardAccess::PasteSource source = ClipboardAccess::readPasteSource();
    // Raw bytes need no conversion and skip the text limit; their size is judged in
    // pastePreparedBytes.
    if (source.rawBytes) {
        const QByteArray& raw = *source.rawBytes;
        // The span borrows from source, which lives until this function returns.
        pastePreparedBytes({reinterpret_cast<const uint8_t*>(raw.constData()), static_cast<size_t>(raw.size())});
        return;
    }
    // A clipboard without text ends here without a message, and so does text that was too large,
    // whose alert has been shown.
    const auto text = boundedPasteboardString(source.text);
    if (!text)
        return;
    // A copy for the closure, which on the background path outlives this function.
    const QString pastedText = text->first;
    const int64_t sourceByteCount = text->second;
    // Hex-shaped text is read as hex up to the whole text limit.
    auto convert = [pastedText] {
        return ClipboardFormats::bytesForPastedText(pastedText, InputLimits::maxGeneratedInputBytes,
                                                    ClipboardFormats::maxPastedHexInputCharacters);
    };
    // The size of the text decides, since the size of the result is not known before the
    // conversion.
    if (sourceByteCount < InputLimits::backgroundThresholdBytes) {
        // Gives the direct path the same result type as the background task, so the too-large
        // error thrown by the conversion arrives as a value on both.
        BackgroundResult<std::vector<uint8_t>> result = BusyRunner::runCatching(convert);
        if (const auto* error = std::get_if<QuorvaneError>(&result)) {
            context_.showError(pasteTitle + QStringLiteral(" Failed"), *error);
            return;
        }
        pastePreparedBytes(std::get<0>(result));
        return;
    }
    QPointer<QObject> guard(context_.lifetime());
    ClipboardCommands* self = this;
    context_.runBackgroundTask(QStringLiteral("Preparing paste…"), std::move(convert),
                      [guard, self](BackgroundResult<std::vector<uint8_t>> result) {
                          if (!guard)
                              return;
                          if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                              self->context_.showError(pasteTitle + QStringLiteral(" Failed"), *error);
                              return;
                          }
                          self->pastePreparedBytes(std::get<0>(result));
                      });
}

// Where each paste path ends. Both size checks come before the editor is touched, so a refused
// paste leaves the document as it was. Empty input is dropped silently.
void ClipboardCommands::pastePreparedBytes(std::span<const uint8_t> bytes)
{
    const int64_t n = static_cast<int64_t>(bytes.size());
    if (n == 0)
        return;
    if (!context_.prompts().validateGeneratedByteCount(n, pasteTitle))
        return;
    // The count, selection, mode and caret are read only now, after any background conversion, so
    // that the check fits the document about to be edited.
    const int64_t count = context_.storage().count();
    const int64_t removed = EditRules::pasteRemovedCount(context_.editor().selection().normalized(count), context_.editor().insertMode(),
                                                         context_.editor().caretOffset(), count, n);
    if (!context_.prompts().validateResultingDocumentByteCount(removed, n, pasteTitle))
        return;
    context_.editor().paste(bytes);
}
