// The commands that edit bytes: fills and transforms of the selection, inserts,
// delete and crop, and the value and bit editors at the caret.
#include "window/HexWindowController.h"
#include "window/EditRoute.h"
#include "window/WindowPrompts.h"

#include "base/ErrorCodes.h"
#include "core/HexStorage.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SecureFileAccess.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/FileDialogFolders.h"
#include "interaction/Interaction.h"
#include "window/EditRules.h"
#include "window/SelectionTransforms.h"
#include "window/ValueEditing.h"
#include "window/WindowWidgets.h"

#include <algorithm>
#include <limits>

namespace {

// The fill, insert and crop titles do more than head dialogs: the same string is handed to the
// edit route as the name of the change, and the failure alert appends " Failed" to it. Rewording
// one therefore changes all of these together.
const QString fillTitle = QStringLiteral("Fill Selection");
const QString insertBytesTitle = QStringLiteral("Insert Bytes");
const QString cropTitle = QStringLiteral("Crop to Selection");
const QString editValueTitle = QStringLiteral("Edit Current Value");
const QString bitEditorTitle = QStringLiteral("Bit Editor");
// Shared by the XOR, AND and OR commands, so the wording has to stay true for all three.
const QString patternOperationMessage =
    QStringLiteral("Enter a byte pattern. The pattern is repeated across the active selection.");
const QString caretAtEndText = QStringLiteral("Caret is at EOF.");

// Exclusive end of a range, pinned to the largest int64_t when start plus length does not fit,
// because signed overflow is undefined behavior in C++. A range {4, 6} gives 10; a start of 5 with
// a length of the int64_t maximum gives the maximum, so a "reaches the end" comparison still comes
// out true.
int64_t saturatingEnd(HexSelection range)
{
    int64_t end = 0;
    if (__builtin_add_overflow(range.start, range.length, &end))
        return std::numeric_limits<int64_t>::max();
    return end;
}

} // namespace

// ---- Fills ------------------------------------------------------------------------

void HexWindowController::fillSelection()
{
    assertMainThread();
    if (refuseWhileBusy(fillTitle))
        return;
    const HexSelection selection = editor->selection().normalized(storage().count());
    // An empty range after normalizing to the document size means insertion. Only then does the
    // prompt ask for a length; with a selection the length is already fixed by the selection.
    const bool inserting = selection.length < 1;
    const auto input = inserting
        ? context_->prompts().promptBytePattern(fillTitle,
                            QStringLiteral("No selection is active. Enter a pattern and length to insert filled "
                                           "bytes at the current offset."),
                            QStringLiteral("Length"), std::nullopt)
        : context_->prompts().promptBytePattern(fillTitle, QStringLiteral("Enter a pattern to repeat across the selected bytes."),
                            std::nullopt, std::nullopt);
    if (!input)
        return;
    // A missing or negative length becomes 0 and falls into the refusal below, so code past that
    // point can rely on n being at least 1.
    const int64_t n = inserting ? std::max<int64_t>(input->length.value_or(0), 0) : selection.length;
    if (n < 1) {
        showMessage(fillTitle, QStringLiteral("Length must be greater than zero."));
        return;
    }
    // Both limits are checked before any bytes are generated. The second call receives the bytes
    // removed and the bytes added: a 16-byte selection passes 16 and 16, while an insertion of 16
    // passes 0 and 16.
    if (!context_->prompts().validateGeneratedByteCount(n, fillTitle)
        || !context_->prompts().validateResultingDocumentByteCount(std::max<int64_t>(selection.length, 0), n, fillTitle))
        return;
    const int64_t offset = std::clamp<int64_t>(editor->caretOffset(), 0, storage().count());
    // The completion runs later, when the controller may already be destroyed. QPointer turns null
    // in that case, which is why each callback tests it before touching any member.
    QPointer<HexWindowController> self(this);
    context_->prompts().generateRepeatedBytes(
        input->pattern, n, QStringLiteral("Generating fill bytes…"),
        [self, inserting, offset, selection, n](BackgroundResult<ByteBuffer> result) {
            if (!self)
                return;
            // The result holds either an error or the bytes. The error branch has to return first,
            // since std::get<0> on a result holding the error would throw.
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->showError(fillTitle + QStringLiteral(" Failed"), *error);
                return;
            }
            const ByteBuffer& bytes = std::get<0>(result);
            if (inserting) {
                // The document may have become shorter since the offset was taken. With an offset
                // of 100 and a document now 80 bytes long, the insertion goes to 80 instead of
                // past the end.
                const int64_t at = std::min(offset, self->storage().count());
                self->context_->edits().replace(at, 0, bytes, fillTitle, at + n, {at, n});
                return;
            }
            // When the selection already holds exactly these bytes, no replacement is made; only
            // the status is refreshed.
            if (self->storage().bytesEqual(selection, bytes)) {
                self->updateStatus();
                return;
            }
            self->context_->edits().replace(selection.start, selection.length, bytes, fillTitle, selection.start + n,
                                 {selection.start, n});
        });
}

// Overwrites the active selection with one repeated byte value and no prompt. The length cannot
// change, so only the generated size is checked and not the resulting document size. Unlike
// fillSelection, the position passed with the edit is the start of the range, not its end.
void HexWindowController::fillCurrentSelection(uint8_t pattern, const QString& title)
{
    assertMainThread();
    const auto selection = context_->prompts().activeSelectionOrAlert(title);
    if (!selection || !context_->prompts().validateGeneratedByteCount(selection->length, title))
        return;
    // Copied out of the optional so that the callback owns its own range after this method has
    // returned.
    const HexSelection range = *selection;
    QPointer<HexWindowController> self(this);
    context_->prompts().generateRepeatedBytes({pattern}, range.length, QStringLiteral("Filling selection…"),
                          [self, range, title](BackgroundResult<ByteBuffer> result) {
                              if (!self)
                                  return;
                              if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                                  self->showError(title + QStringLiteral(" Failed"), *error);
                                  return;
                              }
                              const ByteBuffer& bytes = std::get<0>(result);
                              if (self->storage().bytesEqual(range, bytes)) {
                                  self->updateStatus();
                                  return;
                              }
                              const int64_t n = static_cast<int64_t>(bytes.size());
                              self->context_->edits().replace(range.start, range.length, bytes, title, range.start,
                                                   {range.start, n});
                          });
}

void HexWindowController::fillSelectionWithZero()
{
    fillCurrentSelection(0x00, QStringLiteral("Fill Selection with 00"));
}

void HexWindowController::fillSelectionWithFF()
{
    fillCurrentSelection(0xFF, QStringLiteral("Fill Selection with FF"));
}

// ---- Transforms ---------------------------------------------------------------------

void HexWindowController::runSelectionTransform(const QString& title, const QString& statusText,
                                                HexSelection selection,
                                                std::function<void(ByteBuffer&)> work,
                                                std::function<void(bool applied)> afterwards)
{
    // Common path of the selection transforms. `work` receives the byte buffer and changes it in
    // place; the completion then hands the result, error or bytes, to
    // applyCompletedSelectionMutation, whose return value tells `afterwards` whether the change
    // was applied. If the controller is gone by then, neither step runs.
    QPointer<HexWindowController> self(this);
    context_->edits().runSelectionMutation(
        statusText, selection, std::move(work),
        [self, selection, title, afterwards = std::move(afterwards)](BackgroundResult<ByteBuffer> result) {
            if (!self)
                return;
            const bool applied = self->context_->edits().applyCompletedSelectionMutation(result, selection, title);
            // Most callers pass no follow-up, and calling an empty std::function would throw
            // std::bad_function_call.
            if (afterwards)
                afterwards(applied);
        });
}

// Checks for a selection before prompting, so nobody types a pattern that has nothing to act on.
// Either an absent selection or a cancelled prompt ends the command with the document untouched.
void HexWindowController::applyPatternOperationToSelection(const QString& title, const QString& message,
                                                           SelectionTransforms::PatternOperation operation,
                                                           const QString& statusText)
{
    assertMainThread();
    const auto selection = context_->prompts().activeSelectionOrAlert(title);
    if (!selection)
        return;
    auto input = context_->prompts().promptBytePattern(title, message, std::nullopt, std::nullopt);
    if (!input)
        return;
    // The pattern is moved into the closure, which makes the work independent of this method's
    // locals; they are gone by the time a deferred task runs.
    runSelectionTransform(title, statusText, *selection,
                          [pattern = std::move(input->pattern), operation](ByteBuffer& bytes) {
                              SelectionTransforms::applyPattern(bytes, pattern, operation);
                          });
}

// XOR, AND and OR differ only in title, status text and the operation value; selection check,
// prompt and application are shared in applyPatternOperationToSelection.
void HexWindowController::xorSelection()
{
    applyPatternOperationToSelection(QStringLiteral("XOR Selection"), patternOperationMessage,
                                     SelectionTransforms::PatternOperation::xorBytes, QStringLiteral("Applying XOR…"));
}

void HexWindowController::andSelection()
{
    applyPatternOperationToSelection(QStringLiteral("AND Selection"), patternOperationMessage,
                                     SelectionTransforms::PatternOperation::andBytes,
                                     QStringLiteral("Processing selection…"));
}

void HexWindowController::orSelection()
{
    applyPatternOperationToSelection(QStringLiteral("OR Selection"), patternOperationMessage,
                                     SelectionTransforms::PatternOperation::orBytes,
                                     QStringLiteral("Processing selection…"));
}

// Needs no pattern, so it goes from the selection check directly to the shared transform path,
// without a follow-up callback.
void HexWindowController::invertSelection()
{
    assertMainThread();
    const QString title = QStringLiteral("Invert Selection");
    if (const auto selection = context_->prompts().activeSelectionOrAlert(title))
        runSelectionTransform(title, QStringLiteral("Inverting selection…"), *selection,
                              [](ByteBuffer& bytes) { SelectionTransforms::invert(bytes); });
}

void HexWindowController::reverseSelection()
{
    assertMainThread();
    const QString title = QStringLiteral("Reverse Selection");
    if (const auto selection = context_->prompts().activeSelectionOrAlert(title))
        runSelectionTransform(title, QStringLiteral("Reversing selection…"), *selection,
                              [](ByteBuffer& bytes) { SelectionTransforms::reverse(bytes); });
}

// Swaps byte order inside consecutive groups of groupSize bytes. A selection shorter than one
// group is refused, and a selection that is not a multiple of the group size is still processed,
// with a note about the remainder afterwards.
void HexWindowController::swapSelectionBytes(int64_t groupSize, const QString& title)
{
    assertMainThread();
    // A group of one byte has nothing to swap, and the check also keeps zero away from the modulo
    // below, where it would be undefined.
    if (groupSize < 2)
        return;
    const auto selection = context_->prompts().activeSelectionOrAlert(title);
    if (!selection)
        return;
    if (selection->length < groupSize) {
        showMessage(title, SelectionTransforms::swapTooShortText(groupSize));
        return;
    }
    // Bytes left over after the last whole group: 10 selected bytes in groups of 4 leave 2, while
    // 8 leave 0 and produce no note.
    const int64_t trailing = selection->length % groupSize;
    QPointer<HexWindowController> self(this);
    runSelectionTransform(
        title, QStringLiteral("Swapping selection bytes…"), *selection,
        [groupSize](ByteBuffer& bytes) { SelectionTransforms::swapGroups(bytes, groupSize); },
        [self, title, trailing, groupSize](bool applied) {
            // The note waits for a successful application, so a failed swap does not also report
            // leftover bytes. The pointer is tested again because applying the result ran between
            // the check in runSelectionTransform and this one.
            if (self && applied && trailing > 0)
                self->showMessage(title, SelectionTransforms::swapTrailingNote(trailing, groupSize));
        });
}

// Group sizes are in bytes, not bits: 2 for 16-bit values here and 4 for the 32-bit command.
void HexWindowController::swapSelection16()
{
    swapSelectionBytes(2, QStringLiteral("Swap Selection 16-bit Endian"));
}

void HexWindowController::swapSelection32()
{
    swapSelectionBytes(4, QStringLiteral("Swap Selection 32-bit Endian"));
}

// ---- Insert, delete, crop -------------------------------------------------------------

void HexWindowController::insertBytes()
{
    assertMainThread();
    if (refuseWhileBusy(insertBytesTitle))
        return;
    auto input = context_->prompts().promptBytePattern(insertBytesTitle, QStringLiteral("Enter bytes to insert at the current offset."),
                                   std::nullopt, QStringLiteral("Repeat count"));
    if (!input)
        return;
    // A missing, zero, negative or single repeat count all mean one copy. The dereference is
    // reached only when value_or gave 2 or more, which proves that a value is present.
    const int64_t repeat = input->repeatCount.value_or(1) >= 2 ? *input->repeatCount : 1;
    // The product comes back as an optional, and an empty one ends the command before any size
    // check. A 4-byte pattern repeated 3 times gives 12.
    const auto total = BytePatterns::safeProduct(static_cast<int64_t>(input->pattern.size()), repeat);
    if (!total)
        return;
    const int64_t n = *total;
    if (!context_->prompts().validateGeneratedByteCount(n, insertBytesTitle) || !context_->prompts().validateResultingDocumentByteCount(0, n, insertBytesTitle))
        return;
    const int64_t offset = std::clamp<int64_t>(editor->caretOffset(), 0, storage().count());
    QPointer<HexWindowController> self(this);
    // Always an insertion, in overwrite mode too.
    context_->prompts().generateRepeatedBytes(std::move(input->pattern), n, QStringLiteral("Generating bytes…"),
                          [self, offset](BackgroundResult<ByteBuffer> result) {
                              if (!self)
                                  return;
                              if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                                  self->showError(insertBytesTitle + QStringLiteral(" Failed"), *error);
                                  return;
                              }
                              const ByteBuffer& bytes = std::get<0>(result);
                              if (bytes.empty()) {
                                  self->showMessage(insertBytesTitle, QStringLiteral("No bytes were generated."));
                                  return;
                              }
                              // Measured from the bytes actually delivered, so the range passed
                              // with the edit matches what is inserted. Inserting 12 bytes at 100
                              // passes position 112 and the range {100, 12}.
                              const int64_t n = static_cast<int64_t>(bytes.size());
                              const int64_t at = std::min(offset, self->storage().count());
                              self->context_->edits().replace(at, 0, bytes, insertBytesTitle, at + n, {at, n});
                          });
}

// The editor view carries out the deletion itself; this command only adds the busy check in front
// of it.
void HexWindowController::deleteSelection()
{
    assertMainThread();
    if (refuseWhileBusy(QStringLiteral("Delete")))
        return;
    editor->deleteSelectionOrByte(false);
}

void HexWindowController::insertFileAtOffset()
{
    insertFileContents(false);
}

void HexWindowController::appendFileToEnd()
{
    insertFileContents(true);
}

// Reads a chosen file in the background and inserts its bytes at the caret, or at the document's
// end when `append` is set. The flag also selects the texts, the error codes and the position
// passed with the edit.
void HexWindowController::insertFileContents(bool append)
{
    assertMainThread();
    const QString title = append ? QStringLiteral("Append File to End") : QStringLiteral("Insert File at Offset");
    if (refuseWhileBusy(title))
        return;
    FileDialogSpec dialog;
    dialog.title = title;
    dialog.directory = FileDialogFolders::forOpening(hexDocument->filePath());
    const auto path = interaction().chooseFileToOpen(window(), dialog);
    if (!path)
        return;
    // Read now, after the dialog.
    const int64_t count = storage().count();
    const int64_t offset = append ? count : std::clamp<int64_t>(editor->caretOffset(), 0, count);
    // Limits how much the reader may load, given the current document size and the maximum. An
    // empty result means there is no room left, and the command stops before opening the file.
    const auto readLimit = EditRules::fileReadLimit(count, QuorvaneResourceLimits::maximumDocumentByteCount());
    if (!readLimit) {
        showMessage(title, EditRules::documentLimitReachedText);
        return;
    }
    const int64_t limit = *readLimit;
    QPointer<HexWindowController> self(this);
    runBackgroundTask(
        append ? QStringLiteral("Reading file to append…") : QStringLiteral("Reading file to insert…"),
        [path = *path, limit, append]() -> ByteBuffer {
            // Only the "too large" error is translated, into a code and text that name the append
            // or the insert. The bare `throw` passes other errors on unchanged. Whatever is thrown
            // here is meant for the completion, which shows it under its own title.
            try {
                return std::move(SecureFileAccess::readSnapshot(path, limit).bytes);
            } catch (const QuorvaneError& error) {
                if (!error.is(QuorvaneError::appDomain, ErrorCode::fileTooLarge))
                    throw;
                throw append ? QuorvaneError::app(ErrorCode::appendTooLarge,
                                                  QStringLiteral("The selected file is too large to append safely in "
                                                                 "one operation."))
                             : QuorvaneError::app(ErrorCode::insertTooLarge,
                                                  QStringLiteral("The selected file is too large to insert safely in "
                                                                 "one operation."));
            }
        },
        [self, title, offset, append](BackgroundResult<ByteBuffer> result) {
            if (!self)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->showError(append ? QStringLiteral("Append File Failed") : QStringLiteral("Insert File Failed"),
                                *error);
                return;
            }
            const ByteBuffer& bytes = std::get<0>(result);
            if (bytes.empty()) {
                self->showMessage(title, append ? QStringLiteral("The selected file is empty. No bytes were appended.")
                                                : QStringLiteral("The selected file is empty. No bytes were inserted."));
                return;
            }
            const int64_t n = static_cast<int64_t>(bytes.size());
            // The sizes are checked again with the real byte count, because the document may have
            // grown while the file was being read.
            if (!self->context_->prompts().validateGeneratedByteCount(n, title) || !self->context_->prompts().validateResultingDocumentByteCount(0, n, title))
                return;
            const int64_t at = std::min(offset, self->storage().count());
            // An insertion passes the position behind the new bytes, an append the position where
            // they begin. For 10 bytes at offset 100 that is 110 or 100.
            self->context_->edits().replace(at, 0, bytes, append ? QStringLiteral("Append File") : QStringLiteral("Insert File"),
                                 append ? at : at + n, {at, n});
        });
}

// Keeps the selected bytes and drops the rest of the document buffer. After confirmation, a small
// range is copied right here and a large one in a background task; both end in
// applyCropToSelection.
void HexWindowController::cropToSelection()
{
    assertMainThread();
    const auto selection = context_->prompts().activeSelectionOrAlert(cropTitle);
    if (!selection)
        return;
    // Starting at 0 and reaching the end means nothing would be removed: {0, 16} in a 16-byte
    // document stops here, {0, 15} goes on to the confirmation.
    if (selection->start == 0 && saturatingEnd(*selection) >= storage().count()) {
        showMessage(cropTitle,
                    QStringLiteral("The selection already covers the entire document. No bytes were changed."));
        return;
    }
    AlertSpec confirmation;
    confirmation.messageText = cropTitle;
    confirmation.informativeText = QStringLiteral("This removes every byte outside the current selection in the "
                                                  "opened document buffer. It does not change the file on disk "
                                                  "until you save.");
    confirmation.buttons = {QStringLiteral("Crop"), QStringLiteral("Cancel")};
    confirmation.style = AlertSpec::Style::Warning;
    // The answer is the index into the buttons list, so "Crop" has to stay first; any other result
    // leaves the document unchanged.
    if (interaction().runAlert(window(), confirmation) != 0)
        return;
    // Read again: the confirmation ran an event loop.
    const HexSelection range = selection->normalized(storage().count());
    // Ranges below the threshold are copied on the main thread. The `try` turns a failed
    // allocation into an error message instead of letting the exception leave the command.
    if (range.length < InputLimits::backgroundThresholdBytes) {
        try {
            const auto kept = storage().bytes().subspan(static_cast<size_t>(range.start),
                                                        static_cast<size_t>(range.length));
            applyCropToSelection(ByteBuffer(kept.begin(), kept.end()), range);
        } catch (const std::bad_alloc&) {
            showError(cropTitle + QStringLiteral(" Failed"), QuorvaneError::outOfMemory());
        }
        return;
    }
    QPointer<HexWindowController> self(this);
    runBackgroundSnapshotTask(
        QStringLiteral("Cropping to selection…"), range,
        // The work's view is the task's own copy of the range; the buffer is
        // built here, off the main thread, and moved into the document.
        [](ByteView kept) { return ByteBuffer(kept.data(), kept.data() + kept.size()); },
        [self, range](BackgroundResult<ByteBuffer> result) {
            if (!self)
                return;
            if (auto* error = std::get_if<QuorvaneError>(&result)) {
                self->showError(cropTitle + QStringLiteral(" Failed"), *error);
                return;
            }
            self->applyCropToSelection(std::move(std::get<0>(result)), range);
        });
}

// Last step of both crop paths. It takes ownership of the kept bytes and replaces the whole
// document content together with the bookmarks.
void HexWindowController::applyCropToSelection(ByteBuffer kept, HexSelection originalSelection)
{
    assertMainThread();
    // The confirmation's event loop may have started other work (see EditRoute::replace).
    if (refuseWhileBusy(cropTitle))
        return;
    // Size and old document length are taken before the replacement: `kept` is moved away in the
    // call below, and the bookmark calculation needs the layout from before the crop.
    const int64_t n = static_cast<int64_t>(kept.size());
    const int64_t oldCount = storage().count();
    std::vector<int64_t> croppedBookmarks =
        EditRules::croppedBookmarks(context_->bookmarks(), originalSelection.normalized(oldCount), oldCount, n);
    // Bytes and recalculated bookmarks go in through one call. The selection {0, n} covers the
    // whole cropped document, with the position at its start.
    context_->edits().replaceAll(std::move(kept), std::move(croppedBookmarks), cropTitle, 0, {0, n});
}

// ---- Value and bit editing --------------------------------------------------------------

void HexWindowController::editCurrentValue()
{
    assertMainThread();
    if (refuseWhileBusy(editValueTitle))
        return;
    if (editor->caretOffset() >= storage().count()) {
        showMessage(editValueTitle, caretAtEndText);
        return;
    }
    FormSpec form;
    form.messageText = editValueTitle;
    form.informativeText = QStringLiteral("Select a type and enter a value.");
    form.fields = {FormField::choice(QStringLiteral("Type:"), ValueEditing::inspectorEditTypeTitles(), 0),
                   FormField::textField(QStringLiteral("Value:"), QString(), QStringLiteral("Value"))};
    form.buttons = {QStringLiteral("Apply"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = interaction().runForm(window(), form);
    if (answer.button != 0)
        return;
    // The indexes follow the order of form.fields: 0 is the type choice and 1 the value text.
    // Reordering the fields requires changing them here too.
    const auto bytes = ValueEditing::bytesForInspectorEdit(answer.choiceIndex(0), answer.text(1));
    if (!bytes) {
        showMessage(editValueTitle, QStringLiteral("Invalid value for selected type."));
        return;
    }
    // Read again after the prompt.
    const int64_t caret = editor->caretOffset();
    const int64_t count = storage().count();
    const int64_t n = static_cast<int64_t>(bytes->size());
    // Compares n with the remaining space instead of adding it to the caret, which cannot overflow
    // once the caret is known to lie between 0 and count. With 10 bytes and the caret at 8, a
    // 2-byte value fits and a 4-byte value is refused.
    if (caret < 0 || caret > count || n > count - caret) {
        showMessage(editValueTitle, QStringLiteral("Selected type does not fit before EOF."));
        return;
    }
    if (storage().bytesEqual({caret, n}, *bytes)) {
        updateStatus();
        return;
    }
    context_->edits().replace(caret, n, *bytes, QStringLiteral("Edit Value"), caret, {caret, n});
}

// Shows the byte at the caret as bits, parses the edited text and writes the byte back if it
// differs. The caret is validated both before the prompt, to read the initial value, and after it,
// to choose the byte to write.
void HexWindowController::bitEditor()
{
    assertMainThread();
    if (refuseWhileBusy(bitEditorTitle))
        return;
    const int64_t caret = editor->caretOffset();
    if (caret < 0 || caret >= storage().count()) {
        showMessage(bitEditorTitle, caretAtEndText);
        return;
    }
    const auto text = context_->prompts().promptSingleText(bitEditorTitle, QStringLiteral("Enter 8 bits for the current byte."),
                                       ValueEditing::bitString(storage().at(caret)));
    if (!text)
        return;
    const ValueEditing::BitStringResult result = ValueEditing::parseBitString(*text);
    // A missing value means the text was rejected, and `refusal` then carries the message to show.
    if (!result.value) {
        showMessage(bitEditorTitle, result.refusal);
        return;
    }
    // Read again after the prompt; the byte compared is the one written.
    const int64_t at = editor->caretOffset();
    if (at < 0 || at >= storage().count()) {
        showMessage(bitEditorTitle, caretAtEndText);
        return;
    }
    if (storage().at(at) == *result.value) {
        updateStatus();
        return;
    }
    // The one-byte span below points at this local, so it stays valid only until this method
    // returns.
    const uint8_t value = *result.value;
    context_->edits().replace(at, 1, std::span<const uint8_t>(&value, 1), QStringLiteral("Bit Edit"), at, {at, 1});
}
