/*
 * Carries out a window's editing commands: fills, pattern operations, byte swaps, insertions,
 * crops, and value and bit edits. A typical command refuses while the window is busy, asks for
 * input, checks the counts against the limits, builds the new bytes, and hands them to the edit
 * route as one undoable edit. Prompts run an event loop and larger work finishes later in a
 * completion, so positions are clamped or read again before they are used. Completions test a
 * lifetime guard before they touch the window. Deletion is left to the editor view, and undo and
 * redo to the document's undo manager.
 */
#include "window/EditingCommands.h"

#include "base/ErrorCodes.h"
#include "core/HexStorage.h"
#include "core/InputLimits.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SecureFileAccess.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/EditRoute.h"
#include "window/EditRules.h"
#include "window/SelectionTransforms.h"
#include "window/ValueEditing.h"
#include "window/WindowContext.h"
#include "window/WindowPrompts.h"

#include <algorithm>
#include <limits>

namespace {

// The fill, insert and crop titles serve both as alert titles and as the names of the undo steps,
// so changing one changes both texts.
const QString fillTitle = QStringLiteral("Fill Selection");
const QString insertBytesTitle = QStringLiteral("Insert Bytes");
const QString cropTitle = QStringLiteral("Crop to Selection");
const QString editValueTitle = QStringLiteral("Edit Current Value");
const QString bitEditorTitle = QStringLiteral("Bit Editor");
const QString patternOperationMessage =
    QStringLiteral("Enter a byte pattern. The pattern is repeated across the active selection.");
const QString caretAtEndText = QStringLiteral("Caret is at EOF.");

// One past the last byte of the range. A sum too large for int64_t is held at the maximum, so a
// comparison with the byte count still sees a range that reaches the end instead of a wrapped
// negative number.
int64_t saturatingEnd(HexSelection range)
{
    int64_t end = 0;
    if (__builtin_add_overflow(range.start, range.length, &end))
        return std::numeric_limits<int64_t>::max();
    return end;
}

} // namespace

// The context is held by reference and must outlive this object.
EditingCommands::EditingCommands(WindowContext& context) : context_(context) {}

// ---- Undo ---------------------------------------------------------------------------

void EditingCommands::runUndoManagerStep(bool undo)
{
    assertMainThread();
    // A restore changes the bytes, so it may not run while other work is in progress. Unlike the
    // other commands, this one answers with a beep and no alert.
    if (context_.isBusy()) {
        context_.interaction().beep();
        return;
    }
    // A handler that cannot allocate its inverse leaves the document and the
    // history as they were; it must not escape the event loop.
    const QString title = undo ? QStringLiteral("Undo Failed") : QStringLiteral("Redo Failed");
    try {
        if (undo)
            context_.document().undoManager().undo();
        else
            context_.document().undoManager().redo();
    } catch (const QuorvaneError& error) {
        context_.showError(title, error);
    } catch (const std::bad_alloc&) {
        // An allocation failure is turned into a QuorvaneError so that both kinds of failure are
        // shown in the same way under the same title.
        context_.showError(title, QuorvaneError::outOfMemory());
    }
}

void EditingCommands::performUndo()
{
    runUndoManagerStep(true);
}

void EditingCommands::performRedo()
{
    runUndoManagerStep(false);
}

// ---- Fills ------------------------------------------------------------------------

void EditingCommands::fillSelection()
{
    assertMainThread();
    if (context_.refuseWhileBusy(fillTitle))
        return;
    // The selection decides the whole command: with one, the pattern overwrites it; with none, the
    // prompt also asks for a length and the bytes are inserted at the caret.
    const HexSelection selection = context_.editor().selection().normalized(context_.storage().count());
    const bool inserting = selection.length < 1;
    const auto input = inserting
        ? context_.prompts().promptBytePattern(fillTitle,
                            QStringLiteral("No selection is active. Enter a pattern and length to insert filled "
                                           "bytes at the current offset."),
                            QStringLiteral("Length"), std::nullopt)
        : context_.prompts().promptBytePattern(fillTitle, QStringLiteral("Enter a pattern to repeat across the selected bytes."),
                            std::nullopt, std::nullopt);
    if (!input)
        return;
    // A missing or negative length becomes 0 and is refused just below. When a selection is
    // filled, n is its length, so the document keeps its size.
    const int64_t n = inserting ? std::max<int64_t>(input->length.value_or(0), 0) : selection.length;
    if (n < 1) {
        context_.showMessage(fillTitle, QStringLiteral("Length must be greater than zero."));
        return;
    }
    // The second check is told how many bytes go away as well as how many arrive. Filling 16
    // selected bytes removes 16 and adds 16, so the size stands; inserting 16 removes 0 and the
    // document must have room for all of them.
    if (!context_.prompts().validateGeneratedByteCount(n, fillTitle)
        || !context_.prompts().validateResultingDocumentByteCount(std::max<int64_t>(selection.length, 0), n, fillTitle))
        return;
    const int64_t offset = std::clamp<int64_t>(context_.editor().caretOffset(), 0, context_.storage().count());
    // The completion may run after the window has gone. QPointer turns null when the object it
    // watches is destroyed, while self is a plain pointer that gives no such sign, so guard has to
    // be tested before self is used.
    QPointer<QObject> guard(context_.lifetime());
    EditingCommands* self = this;
    context_.prompts().generateRepeatedBytes(
        input->pattern, n, QStringLiteral("Generating fill bytes…"),
        [guard, self, inserting, offset, selection, n](BackgroundResult<ByteBuffer> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->context_.showError(fillTitle + QStringLiteral(" Failed"), *error);
                return;
            }
            const ByteBuffer& bytes = std::get<0>(result);
            if (inserting) {
                // The document may be shorter than when the offset was taken. With offset 100 and
                // 80 bytes left, the fill goes in at 80, the caret lands at 80 + n and the
                // inserted bytes are selected.
                const int64_t at = std::min(offset, self->context_.storage().count());
                self->context_.edits().replace(at, 0, bytes, fillTitle, at + n, {at, n});
                return;
            }
            // Filling with bytes that already stand there records no undo step. The caret goes to
            // the end of the filled range.
            self->context_.edits().replaceIfChanged(selection.start, selection.length, bytes, fillTitle,
                                                    selection.start + n, {selection.start, n});
        });
}

void EditingCommands::fillCurrentSelection(uint8_t pattern, const QString& title)
{
    assertMainThread();
    const auto selection = context_.prompts().activeSelectionOrAlert(title);
    // Only the generated count needs checking: as many bytes come in as go out, so the document
    // cannot grow past its limit here.
    if (!selection || !context_.prompts().validateGeneratedByteCount(selection->length, title))
        return;
    const HexSelection range = *selection;
    QPointer<QObject> guard(context_.lifetime());
    EditingCommands* self = this;
    // The single byte is passed as a one-byte pattern and repeated over the range. Unlike
    // fillSelection(), the completion leaves the caret at the start of the range.
    context_.prompts().generateRepeatedBytes({pattern}, range.length, QStringLiteral("Filling selection…"),
                          [guard, self, range, title](BackgroundResult<ByteBuffer> result) {
                              if (!guard)
                                  return;
                              if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                                  self->context_.showError(title + QStringLiteral(" Failed"), *error);
                                  return;
                              }
                              const ByteBuffer& bytes = std::get<0>(result);
                              const int64_t n = static_cast<int64_t>(bytes.size());
                              self->context_.edits().replaceIfChanged(range.start, range.length, bytes, title,
                                                                      range.start, {range.start, n});
                          });
}

void EditingCommands::fillSelectionWithZero()
{
    fillCurrentSelection(0x00, QStringLiteral("Fill Selection with 00"));
}

void EditingCommands::fillSelectionWithFF()
{
    fillCurrentSelection(0xFF, QStringLiteral("Fill Selection with FF"));
}

// ---- Transforms ---------------------------------------------------------------------

void EditingCommands::runSelectionTransform(const QString& title, const QString& statusText,
                                                HexSelection selection,
                                                std::function<void(ByteBuffer&)> work,
                                                std::function<void(bool applied)> afterwards)
{
    QPointer<QObject> guard(context_.lifetime());
    EditingCommands* self = this;
    // Shared path of the pattern, invert, reverse and swap commands. The work changes a copy of
    // the selected bytes, and the completion writes that copy back over the same range, so the
    // same selection must be given to both calls.
    context_.edits().runSelectionMutation(
        statusText, selection, std::move(work),
        [guard, self, selection, title, afterwards = std::move(afterwards)](BackgroundResult<ByteBuffer> result) {
            if (!guard)
                return;
            const bool applied = self->context_.edits().applyCompletedSelectionMutation(result, selection, title);
            // The follow-up is optional, and calling an empty std::function would throw. It also
            // runs when nothing was applied, so it has to look at its argument.
            if (afterwards)
                afterwards(applied);
        });
}

void EditingCommands::applyPatternOperationToSelection(const QString& title, const QString& message,
                                                           SelectionTransforms::PatternOperation operation,
                                                           const QString& statusText)
{
    assertMainThread();
    // The selection is settled before the prompt, so nobody is asked for a pattern that has
    // nothing to work on.
    const auto selection = context_.prompts().activeSelectionOrAlert(title);
    if (!selection)
        return;
    auto input = context_.prompts().promptBytePattern(title, message, std::nullopt, std::nullopt);
    if (!input)
        return;
    // The pattern is moved into the closure, which then owns it: for a large selection the work
    // can run after this method has returned, when a reference to the local input would dangle.
    runSelectionTransform(title, statusText, *selection,
                          [pattern = std::move(input->pattern), operation](ByteBuffer& bytes) {
                              SelectionTransforms::applyPattern(bytes, pattern, operation);
                          });
}

void EditingCommands::xorSelection()
{
    applyPatternOperationToSelection(QStringLiteral("XOR Selection"), patternOperationMessage,
                                     SelectionTransforms::PatternOperation::xorBytes, QStringLiteral("Applying XOR…"));
}

void EditingCommands::andSelection()
{
    applyPatternOperationToSelection(QStringLiteral("AND Selection"), patternOperationMessage,
                                     SelectionTransforms::PatternOperation::andBytes,
                                     QStringLiteral("Processing selection…"));
}

void EditingCommands::orSelection()
{
    applyPatternOperationToSelection(QStringLiteral("OR Selection"), patternOperationMessage,
                                     SelectionTransforms::PatternOperation::orBytes,
                                     QStringLiteral("Processing selection…"));
}

void EditingCommands::invertSelection()
{
    assertMainThread();
    const QString title = QStringLiteral("Invert Selection");
    // The work captures nothing and touches only the buffer it is given, so it does not matter on
    // which thread it runs.
    if (const auto selection = context_.prompts().activeSelectionOrAlert(title))
        runSelectionTransform(title, QStringLiteral("Inverting selection…"), *selection,
                              [](ByteBuffer& bytes) { SelectionTransforms::invert(bytes); });
}

void EditingCommands::reverseSelection()
{
    assertMainThread();
    const QString title = QStringLiteral("Reverse Selection");
    if (const auto selection = context_.prompts().activeSelectionOrAlert(title))
        runSelectionTransform(title, QStringLiteral("Reversing selection…"), *selection,
                              [](ByteBuffer& bytes) { SelectionTransforms::reverse(bytes); });
}

void EditingCommands::swapSelectionBytes(int64_t groupSize, const QString& title)
{
    assertMainThread();
    // A group of one byte has nothing to swap. This also keeps 0 from reaching the remainder
    // below, where it would divide by zero.
    if (groupSize < 2)
        return;
    const auto selection = context_.prompts().activeSelectionOrAlert(title);
    if (!selection)
        return;
    if (selection->length < groupSize) {
        context_.showMessage(title, SelectionTransforms::swapTooShortText(groupSize));
        return;
    }
    // Bytes left over after the last whole group: a selection of 10 in groups of 4 gives 10 % 4 =
    // 2. The number is worked out now and carried to the follow-up, which reports it once the swap
    // is done.
    const int64_t trailing = selection->length % groupSize;
    QPointer<QObject> guard(context_.lifetime());
    EditingCommands* self = this;
    runSelectionTransform(
        title, QStringLiteral("Swapping selection bytes…"), *selection,
        [groupSize](ByteBuffer& bytes) { SelectionTransforms::swapGroups(bytes, groupSize); },
        [guard, self, title, trailing, groupSize](bool applied) {
            // The note is shown only if the swap changed the bytes; after a failure or an
            // unchanged result it would describe a swap that did not take place.
            if (guard && applied && trailing > 0)
                self->context_.showMessage(title, SelectionTransforms::swapTrailingNote(trailing, groupSize));
        });
}

void EditingCommands::swapSelection16()
{
    swapSelectionBytes(2, QStringLiteral("Swap Selection 16-bit Endian"));
}

void EditingCommands::swapSelection32()
{
    swapSelectionBytes(4, QStringLiteral("Swap Selection 32-bit Endian"));
}

// ---- Insert, delete, crop -------------------------------------------------------------

void EditingCommands::insertBytes()
{
    assertMainThread();
    if (context_.refuseWhileBusy(insertBytesTitle))
        return;
    auto input = context_.prompts().promptBytePattern(insertBytesTitle, QStringLiteral("Enter bytes to insert at the current offset."),
                                   std::nullopt, QStringLiteral("Repeat count"));
    if (!input)
        return;
    // A missing count, 1, 0 and negative counts all mean once; only 2 and above repeat. A 3-byte
    // pattern with count 4 gives a total of 12, and with count 0 it gives 3.
    const int64_t repeat = input->repeatCount.value_or(1) >= 2 ? *input->repeatCount : 1;
    const auto total = BytePatterns::safeProduct(static_cast<int64_t>(input->pattern.size()), repeat);
    if (!total)
        return;
    const int64_t n = *total;
    // Nothing is removed by an insertion, so the document must have room for all n bytes.
    if (!context_.prompts().validateGeneratedByteCount(n, insertBytesTitle) || !context_.prompts().validateResultingDocumentByteCount(0, n, insertBytesTitle))
        return;
    // Unlike the value and bit editors, an insertion accepts a caret equal to the byte count: the
    // bytes are then added at the end.
    const int64_t offset = std::clamp<int64_t>(context_.editor().caretOffset(), 0, context_.storage().count());
    QPointer<QObject> guard(context_.lifetime());
    EditingCommands* self = this;
    // Always an insertion, in overwrite mode too.
    context_.prompts().generateRepeatedBytes(std::move(input->pattern), n, QStringLiteral("Generating bytes…"),
                          [guard, self, offset](BackgroundResult<ByteBuffer> result) {
                              if (!guard)
                                  return;
                              if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                                  self->context_.showError(insertBytesTitle + QStringLiteral(" Failed"), *error);
                                  return;
                              }
                              const ByteBuffer& bytes = std::get<0>(result);
                              if (bytes.empty()) {
                                  self->context_.showMessage(insertBytesTitle, QStringLiteral("No bytes were generated."));
                                  return;
                              }
                              // The length comes from the bytes that arrived, not from the number
                              // asked for, so the caret and the selection match what is really
                              // inserted.
                              const int64_t n = static_cast<int64_t>(bytes.size());
                              const int64_t at = std::min(offset, self->context_.storage().count());
                              self->context_.edits().replace(at, 0, bytes, insertBytesTitle, at + n, {at, n});
                          });
}

void EditingCommands::deleteSelection()
{
    assertMainThread();
    if (context_.refuseWhileBusy(QStringLiteral("Delete")))
        return;
    // What gets removed is left to the view, which knows its caret and selection; no range is
    // worked out here and the edit route is not called directly.
    context_.editor().deleteSelectionOrByte(false);
}

void EditingCommands::insertFileAtOffset()
{
    insertFileContents(false);
}

void EditingCommands::appendFileToEnd()
{
    insertFileContents(true);
}

void EditingCommands::insertFileContents(bool append)
{
    // One path for both file commands. The flag picks the offset, the texts and where the caret
    // ends up; the reading and the checks are the same.
    assertMainThread();
    const QString title = append ? QStringLiteral("Append File to End") : QStringLiteral("Insert File at Offset");
    if (context_.refuseWhileBusy(title))
        return;
    const auto path = context_.chooseFileToOpen(title);
    if (!path)
        return;
    // Read now, after the dialog.
    const int64_t count = context_.storage().count();
    const int64_t offset = append ? count : std::clamp<int64_t>(context_.editor().caretOffset(), 0, count);
    // The limit is fixed before reading, so a file that could not fit is refused by the reader
    // instead of being loaded whole first. With no room for even one byte, the file is not opened
    // at all.
    const auto readLimit = EditRules::fileReadLimit(count, QuorvaneResourceLimits::maximumDocumentByteCount());
    if (!readLimit) {
        context_.showMessage(title, EditRules::documentLimitReachedText);
        return;
    }
    const int64_t limit = *readLimit;
    QPointer<QObject> guard(context_.lifetime());
    EditingCommands* self = this;
    context_.runBackgroundTask(
        append ? QStringLiteral("Reading file to append…") : QStringLiteral("Reading file to insert…"),
        [path = *path, limit, append]() -> ByteBuffer {
            try {
                return std::move(SecureFileAccess::readSnapshot(path, limit).bytes);
            } catch (const QuorvaneError& error) {
                // Only the too-large error is reworded, to say which command failed. The bare
                // throw passes every other QuorvaneError on unchanged, with its own code and text.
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
        [guard, self, title, offset, append](BackgroundResult<ByteBuffer> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->context_.showError(append ? QStringLiteral("Append File Failed") : QStringLiteral("Insert File Failed"),
                                *error);
                return;
            }
            const ByteBuffer& bytes = std::get<0>(result);
            if (bytes.empty()) {
                self->context_.showMessage(title, append ? QStringLiteral("The selected file is empty. No bytes were appended.")
                                                : QStringLiteral("The selected file is empty. No bytes were inserted."));
                return;
            }
            const int64_t n = static_cast<int64_t>(bytes.size());
            // The read limit was based on the size before the read, so the result is checked
            // against the present one. With a limit of 1000 and 900 bytes at the start, up to 100
            // are read; if the document holds 950 by now, 1050 is refused.
            if (!self->context_.prompts().validateGeneratedByteCount(n, title) || !self->context_.prompts().validateResultingDocumentByteCount(0, n, title))
                return;
            // Keeps the position inside the document should it have become shorter during the
            // read.
            const int64_t at = std::min(offset, self->context_.storage().count());
            // Both commands select the new bytes. Appending puts the caret on the first of them,
            // inserting puts it just after the last.
            self->context_.edits().replace(at, 0, bytes, append ? QStringLiteral("Append File") : QStringLiteral("Insert File"),
                                 append ? at : at + n, {at, n});
        });
}

void EditingCommands::cropToSelection()
{
    assertMainThread();
    const auto selection = context_.prompts().activeSelectionOrAlert(cropTitle);
    if (!selection)
        return;
    // Nothing lies outside a selection that starts at 0 and reaches the end, so the command stops
    // before it asks for confirmation.
    if (selection->start == 0 && saturatingEnd(*selection) >= context_.storage().count()) {
        context_.showMessage(cropTitle,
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
    // Button 0 is Crop, the first in the list above; the order of the buttons must stay in step
    // with this test.
    if (context_.interaction().runAlert(context_.window(), confirmation) != 0)
        return;
    // Read again: the confirmation ran an event loop.
    const HexSelection range = selection->normalized(context_.storage().count());
    // A small range is copied on the spot, without a background task. The subspan needs a range
    // inside the buffer, which is why it is taken from the freshly normalized selection.
    if (range.length < InputLimits::backgroundThresholdBytes) {
        try {
            const auto kept = context_.storage().bytes().subspan(static_cast<size_t>(range.start),
                                                        static_cast<size_t>(range.length));
            // The kept bytes are a view into the storage that the crop is about to replace, so
            // they are copied into a buffer of their own first. The handler below covers both this
            // copy and the crop itself.
            applyCropToSelection(ByteBuffer(kept.begin(), kept.end()), range);
        } catch (const std::bad_alloc&) {
            context_.showError(cropTitle + QStringLiteral(" Failed"), QuorvaneError::outOfMemory());
        }
        return;
    }
    QPointer<QObject> guard(context_.lifetime());
    EditingCommands* self = this;
    context_.runBackgroundSnapshotTask(
        QStringLiteral("Cropping to selection…"), range,
        // The work's view is the task's own copy of the range; the buffer is
        // built here, off the main thread, and moved into the document.
        [](ByteView kept) { return ByteBuffer(kept.data(), kept.data() + kept.size()); },
        [guard, self, range](BackgroundResult<ByteBuffer> result) {
            if (!guard)
                return;
            if (auto* error = std::get_if<QuorvaneError>(&result)) {
                self->context_.showError(cropTitle + QStringLiteral(" Failed"), *error);
                return;
            }
            // The range passed on is the one the bytes were cut from, so the bookmarks are moved
            // by the same start as the bytes.
            self->applyCropToSelection(std::move(std::get<0>(result)), range);
        });
}

void EditingCommands::applyCropToSelection(ByteBuffer kept, HexSelection originalSelection)
{
    assertMainThread();
    // The confirmation's event loop may have started other work (see EditRoute::replace).
    if (context_.refuseWhileBusy(cropTitle))
        return;
    // The size is taken before the buffer is moved away below, since a moved-from buffer no longer
    // has a size to rely on.
    const int64_t n = static_cast<int64_t>(kept.size());
    const int64_t oldCount = context_.storage().count();
    // Worked out before replaceAll(), while the storage and the bookmarks still describe the old
    // document. Cropping 100 bytes to {20, 30} moves a bookmark at 25 to 5 and drops one at 60;
    // the 30 kept bytes end up selected with the caret at 0.
    std::vector<int64_t> croppedBookmarks =
        EditRules::croppedBookmarks(context_.bookmarks(), originalSelection.normalized(oldCount), oldCount, n);
    context_.edits().replaceAll(std::move(kept), std::move(croppedBookmarks), cropTitle, 0, {0, n});
}

// ---- Value and bit editing --------------------------------------------------------------

void EditingCommands::editCurrentValue()
{
    assertMainThread();
    if (context_.refuseWhileBusy(editValueTitle))
        return;
    if (context_.editor().caretOffset() >= context_.storage().count()) {
        context_.showMessage(editValueTitle, caretAtEndText);
        return;
    }
    FormSpec form;
    form.messageText = editValueTitle;
    form.informativeText = QStringLiteral("Select a type and enter a value.");
    // The answer is read back by position, type from field 0 and value from field 1, so reordering
    // these fields means changing the indexes below.
    form.fields = {FormField::choice(QStringLiteral("Type:"), ValueEditing::inspectorEditTypeTitles(), 0),
                   FormField::textField(QStringLiteral("Value:"), QString(), QStringLiteral("Value"))};
    form.buttons = {QStringLiteral("Apply"), QStringLiteral("Cancel")};
    form.width = 420;
    const FormAnswer answer = context_.interaction().runForm(context_.window(), form);
    if (answer.button != 0)
        return;
    const auto bytes = ValueEditing::bytesForInspectorEdit(answer.choiceIndex(0), answer.text(1));
    if (!bytes) {
        context_.showMessage(editValueTitle, QStringLiteral("Invalid value for selected type."));
        return;
    }
    // Read again after the prompt.
    const int64_t caret = context_.editor().caretOffset();
    const int64_t count = context_.storage().count();
    const int64_t n = static_cast<int64_t>(bytes->size());
    // The edit overwrites and may not lengthen the document. Comparing n with the room left avoids
    // a sum that could overflow, and the tests before it make sure that room is not negative. With
    // 10 bytes and the caret at 8, a 4-byte value is refused (4 > 2) and a 2-byte one fits.
    if (caret < 0 || caret > count || n > count - caret) {
        context_.showMessage(editValueTitle, QStringLiteral("Selected type does not fit before EOF."));
        return;
    }
    context_.edits().replaceIfChanged(caret, n, *bytes, QStringLiteral("Edit Value"), caret, {caret, n});
}

void EditingCommands::bitEditor()
{
    assertMainThread();
    if (context_.refuseWhileBusy(bitEditorTitle))
        return;
    const int64_t caret = context_.editor().caretOffset();
    // Has to come before the prompt, because the byte at the caret is read to fill in its starting
    // text.
    if (caret < 0 || caret >= context_.storage().count()) {
        context_.showMessage(bitEditorTitle, caretAtEndText);
        return;
    }
    const auto text = context_.prompts().promptSingleText(bitEditorTitle, QStringLiteral("Enter 8 bits for the current byte."),
                                       ValueEditing::bitString(context_.storage().at(caret)));
    if (!text)
        return;
    const ValueEditing::BitStringResult result = ValueEditing::parseBitString(*text);
    // The parser supplies the reason along with the missing value, so its text is shown as it is.
    if (!result.value) {
        context_.showMessage(bitEditorTitle, result.refusal);
        return;
    }
    // Read again after the prompt; the byte compared is the one written.
    const int64_t at = context_.editor().caretOffset();
    if (at < 0 || at >= context_.storage().count()) {
        context_.showMessage(bitEditorTitle, caretAtEndText);
        return;
    }
    // An unchanged byte only refreshes the status; going on to replace() would record an undo step
    // that changes nothing.
    if (context_.storage().at(at) == *result.value) {
        context_.refreshStatus();
        return;
    }
    const uint8_t value = *result.value;
    // The span points at the local value, which stays alive until the call returns.
    context_.edits().replace(at, 1, std::span<const uint8_t>(&value, 1), QStringLiteral("Bit Edit"), at, {at, 1});
}
