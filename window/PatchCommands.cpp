/*
 * Runs JSON presets and hex patches against the window's document. Each command asks for its file
 * on the main thread, leaves the reading or writing to a background task, and handles the outcome
 * in a completion. Only there is the document edited, through the context's edits(), so a failed
 * task leaves it untouched. The completions hold a plain context pointer and test a QPointer on
 * its lifetime object before using it.
 */
#include "window/PatchCommands.h"

#include "core/HexStorage.h"
#include "core/InputLimits.h"
#include "core/QuorvaneResourceLimits.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "tools/JSONPatchPreset.h"
#include "tools/JSONPresetApplication.h"
#include "tools/QuorvanePatch.h"
#include "window/EditRoute.h"
#include "window/PathText.h"
#include "window/WindowContext.h"
#include "window/WindowPrompts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

PatchCommands::PatchCommands(WindowContext& context) : context_(context) {}

// Both commands share the whole path up to the completion: a dry run computes the same result and
// shows its report, and apply decides whether that result is installed.
void PatchCommands::runJSONPreset(bool apply)
{
    assertMainThread();
    const QString title = apply ? u"Apply JSON Preset"_s : u"Dry Run JSON Preset"_s;
    if (context_.refuseWhileBusy(title))
        return;
    const std::optional<std::filesystem::path> path = context_.chooseFileToOpen(title);
    if (!path)
        return;

    // What the rules carry along, as it is after the dialog.
    const int64_t caret = context_.editor().caretOffset();
    const HexSelection selection = context_.editor().selection();
    std::vector<int64_t> bookmarks = context_.bookmarks();
    // Worked out from the present length, the largest allowed document and the limit for generated
    // input; foldRules receives the result along with the bytes.
    const int64_t growth = JSONPresetApplication::growthAllowance(context_.storage().count(),
        QuorvaneResourceLimits::maximumDocumentByteCount(), InputLimits::maxGeneratedInputBytes);

    WindowContext* context = &context_;
    context_.runBackgroundSnapshotTask(
        apply ? u"Applying JSON preset…"_s : u"Dry running JSON preset…"_s, std::nullopt,
        [path = *path, bookmarks = std::move(bookmarks), caret, selection, growth](ByteView bytes) {
            const JSONPatchPreset preset = readJSONPatchPreset(path, JSONPatchPreset::maxFileBytes);
            return JSONPresetApplication::foldRules(preset, bytes.span(), bookmarks, caret, selection, growth);
        },
        [context, title, apply, guard = QPointer<QObject>(context_.lifetime())](
            BackgroundResult<JSONPresetApplication::RunResult> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                context->showError(title + u" Failed"_s, *error);
                return;
            }
            // A non-const reference, since the bytes and bookmarks are moved out of the result
            // rather than copied. run.bytes is dereferenced only when changed is set.
            auto& run = std::get<JSONPresetApplication::RunResult>(result);
            // Rules that changed nothing leave the caret, selection and bookmarks as they are.
            if (apply && run.changed)
                context->edits().replaceAll(std::move(*run.bytes), std::move(run.bookmarks), u"JSON Preset"_s,
                    run.caret, run.selection);
            // Shown for a dry run, for an applied preset and for one that changed nothing.
            context->showMessage(title, run.report);
        });
}

void PatchCommands::exportHexPatch()
{
    assertMainThread();
    const QString title = u"Export Hex Patch"_s;
    const std::optional<HexSelection> selection = context_.prompts().activeSelectionOrAlert(title);
    if (!selection)
        return;
    // Checked before the save dialog, so an oversized range is refused without asking for a file
    // name.
    if (selection->length > QuorvanePatch::maxPatchDataBytes) {
        context_.showMessage(title,
            u"The selected range is too large to export as one text patch safely. Export the raw selection or split the patch into smaller ranges."_s);
        return;
    }
    const std::optional<std::filesystem::path> path = context_.chooseFileToSave(title, u"Patch.hexpatch"_s);
    if (!path)
        return;
    std::vector<std::filesystem::path> protectedPaths = context_.protectedOutputs({});
    WindowContext* context = &context_;
    // A window closed meanwhile still gets its file; only the message is dropped.
    context_.runBackgroundSelectionSnapshotTask(
        u"Exporting hex patch…"_s, *selection,
        [path = *path, protectedPaths = std::move(protectedPaths)](ByteView range) {
            // The offset is passed with the bytes, because applying a patch needs its position in
            // the document.
            return writeHexPatch(range.span(), range.offset(), path, protectedPaths);
        },
        [context, title, path = *path, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<qint64> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                context->showError(u"Export Hex Patch Failed"_s, *error);
            else
                context->showMessage(title, u"Exported "_s + QString::number(std::get<qint64>(result)) + u" byte(s) to "_s
                        + PathText::displayPath(path) + u"."_s);
        });
}

void PatchCommands::applyHexPatch()
{
    assertMainThread();
    const QString title = u"Apply Hex Patch"_s;
    if (context_.refuseWhileBusy(title))
        return;
    const std::optional<std::filesystem::path> path = context_.chooseFileToOpen(title);
    if (!path)
        return;
    WindowContext* context = &context_;
    // The task just reads the patch file and takes no snapshot; the checks against the document
    // wait for the completion.
    context_.runBackgroundTask(
        u"Reading hex patch…"_s,
        [path = *path] {
            return readQuorvanePatch(path, QuorvanePatch::maxPatchImportBytes, QuorvanePatch::maxPatchDataBytes);
        },
        [context, title, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<QuorvanePatch> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                context->showError(u"Apply Hex Patch Failed"_s, *error);
                return;
            }
            const QuorvanePatch& patch = std::get<QuorvanePatch>(result);
            // The document as it is now; a patch reaching past its end extends it.
            const int64_t count = context->storage().count();
            const int64_t offset = patch.offset;
            const auto n = int64_t(patch.data.size());
            // An offset equal to count is allowed and appends: with 100 bytes, 100 passes and 101
            // is refused.
            if (offset < 0 || offset > count) {
                context->showMessage(title, u"Patch offset is outside the file."_s);
                return;
            }
            if (!context->prompts().validateGeneratedByteCount(n, title))
                return;
            int64_t end = 0;
            // Two valid int64 values can still add up to more than int64 holds, so end is used
            // only after this test.
            if (__builtin_add_overflow(offset, n, &end)) {
                context->showMessage(title, u"Patch range is too large."_s);
                return;
            }
            // Just the existing bytes under the patch are removed. With 100 bytes, 16 patch bytes
            // at 90 give end 106, remove 10 and insert 16, so the document grows to 106.
            const int64_t removed = std::min(end, count) - offset;
            if (!context->prompts().validateResultingDocumentByteCount(removed, n, title))
                return;
            // When the bytes already match there is nothing to edit, so no undo step is made.
            // removed == n also rules out a patch that extends the document, keeping the compared
            // range inside it.
            if (removed == n && context->storage().bytesEqual({offset, n}, patch.data)) {
                context->refreshStatus();
                return;
            }
            // Leaves the caret at the patch start with the written bytes selected.
            context->edits().replace(offset, removed, patch.data, u"Apply Patch"_s, offset, {offset, n});
        });
}
