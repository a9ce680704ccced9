/*
 * Runs the four document tools, which share one shape. On the main thread a command gathers what
 * it needs, including any answers from the user, and starts a background task with two lambdas.
 * The first computes from the bytes it is handed and captures only values of its own; the second
 * receives either an error or the result and shows it. That second lambda checks a guard on the
 * window's lifetime object before it touches the context, because the window may be gone by then.
 */
#include "window/ToolCommands.h"

#include "core/AsciiStringsExporter.h"
#include "document/HexDocument.h"
#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "tools/ByteFrequencyReport.h"
#include "tools/ChecksumReport.h"
#include "tools/FileComparison.h"
#include "window/FrequencyWindowController.h"
#include "window/ReportWindows.h"
#include "window/WindowContext.h"
#include "window/PathText.h"
#include "window/WindowPrompts.h"


#include <algorithm>

using PathText::displayName;
using PathText::displayPath;

ToolCommands::ToolCommands(WindowContext& context) : context_(context) {}

void ToolCommands::showChecksums()
{
    assertMainThread();
    const int64_t count = context_.storage().count();
    const HexSelection selection = context_.editor().selection();
    // The scope and its description come from the same selection and count, read before the task
    // starts, so the heading matches the bytes summed even if the selection moves meanwhile.
    const HexSelection scope = ChecksumReport::scope(selection, count);
    QString line = ChecksumReport::scopeLine(selection, count);
    // The lambdas capture this pointer instead of this, so the callback does not depend on the
    // ToolCommands object.
    WindowContext* context = &context_;
    context_.runBackgroundSelectionSnapshotTask(
        QStringLiteral("Calculating checksums…"), scope,
        [line = std::move(line)](ByteView bytes) { return ChecksumReport::report(line, bytes.span()); },
        [context, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<QString> result) {
            // The context pointer does not keep its target alive; the QPointer turns null once the
            // lifetime object is destroyed, so this test must precede any use of context.
            if (!guard)
                return;
            // The error is looked for first because std::get throws when the variant holds the
            // other alternative.
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                context->showError(QStringLiteral("Checksums Failed"), *error);
            else
                context->showMessage(QStringLiteral("Checksums"), std::get<QString>(result));
        });
}

void ToolCommands::showByteFrequency()
{
    assertMainThread();
    WindowContext* context = &context_;
    context_.runBackgroundSnapshotTask(
        QStringLiteral("Calculating byte frequency…"), std::nullopt,
        [](ByteView bytes) { return ByteFrequencyReport::report(bytes.span()); },
        [context, guard = QPointer<QObject>(context_.lifetime())](BackgroundResult<QString> result) {
            if (!guard)
                return;
            // A failure ends in an alert and returns, so a report window is made only from a
            // finished report.
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                context->showError(QStringLiteral("Byte Frequency Failed"), *error);
                return;
            }
            context->reports().show(
                std::make_unique<FrequencyWindowController>(std::get<QString>(result), context->window()));
        });
}

void ToolCommands::compareWithFile()
{
    assertMainThread();
    const std::optional<std::filesystem::path> other = context_.chooseFileToOpen(QStringLiteral("Compare With File"));
    // No file chosen: nothing has been started, so there is nothing to undo.
    if (!other)
        return;
    // Made here and copied into the callback, which runs after this function's locals are gone.
    const QString name = displayName(*other);
    WindowContext* context = &context_;
    // The worker gets its own copy of the path and opens no dialog; the comparison comes back as a
    // summary, and its text is made in the callback.
    context_.runBackgroundSnapshotTask(
        QStringLiteral("Comparing files…"), std::nullopt,
        [path = *other](ByteView bytes) { return FileComparison::compareWithFile(bytes.span(), path); },
        [context, guard = QPointer<QObject>(context_.lifetime()), name](BackgroundResult<FileComparison::Summary> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                context->showError(QStringLiteral("Compare With File Failed"), *error);
                return;
            }
            const FileComparison::Summary& summary = std::get<0>(result);
            if (summary.firstMismatch) {
                HexEditorView& editor = context->editor();
                const int64_t count = context->storage().count();
                // The mismatch can lie at or past the end of the document, so the caret is held to
                // the count. With 100 bytes, a mismatch at 40 selects one byte there, while one at
                // 100 puts the caret at 100 with an empty selection.
                const int64_t caret = std::min(*summary.firstMismatch, count);
                editor.recalcMetrics();
                editor.setCaretOffset(caret);
                editor.setSelection({caret, *summary.firstMismatch < count ? 1 : 0});
                editor.redrawVisibleArea();
            }
            // Shown whether or not there was a mismatch, and after the editor has moved, so the
            // difference is already selected when the message appears.
            context->showMessage(QStringLiteral("Compare With File"), FileComparison::summaryText(summary, name));
        });
}

void ToolCommands::exportASCIIStrings()
{
    assertMainThread();
    const QString title = QStringLiteral("Export ASCII Strings");
    // The length is asked for before the destination, and cancelling either question ends the
    // command before any task starts.
    const std::optional<int64_t> minimumLength =
        context_.prompts().promptPositiveInteger(title, QStringLiteral("Minimum printable ASCII string length."), 4);
    if (!minimumLength)
        return;
    const std::optional<std::filesystem::path> destination =
        context_.chooseFileToSave(title, QStringLiteral("ASCII-Strings.txt"));
    if (!destination)
        return;
    // Collected on the main thread before the task starts, then moved into the worker, which
    // passes the list to the exporter along with the destination.
    std::vector<std::filesystem::path> protectedPaths = context_.protectedOutputs({});
    WindowContext* context = &context_;
    // The worker returns nothing, so success arrives as std::monostate and the callback needs its
    // own copy of the path to name the saved file.
    context_.runBackgroundSnapshotTask(
        QStringLiteral("Exporting ASCII strings…"), std::nullopt,
        [length = *minimumLength, path = *destination, protectedPaths = std::move(protectedPaths)](ByteView bytes) {
            ASCIIStringsExporter::write(bytes.span(), length, path, protectedPaths);
        },
        [context, guard = QPointer<QObject>(context_.lifetime()), title,
         path = *destination](BackgroundResult<std::monostate> result) {
            if (!guard)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                context->showError(title + QStringLiteral(" Failed"), *error);
            else
                context->showMessage(title, QStringLiteral("Saved: ") + displayPath(path));
        });
}
