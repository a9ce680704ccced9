/*
 * Each command here runs on the main thread, settles what to export and where, and hands a writer
 * function to runExport, which does the rest in the background. The two selection commands first
 * resolve a range through exportRange, while the others pass no range and export the whole
 * document. Backing out of a file dialog ends the command before any task starts. The writer gets
 * the bytes, the destination and the list of paths it must not overwrite, and the outcome comes
 * back as a message or an error on the context.
 */
#include "window/ExportCommands.h"

#include "core/AtomicTextFileWriter.h"
#include "core/DifferenceReportExporter.h"
#include "core/HexDumpExporter.h"
#include "core/HexStorage.h"
#include "core/IntelHexExporter.h"
#include "editor_view/HexEditorView.h"
#include "interaction/Interaction.h"
#include "window/PathText.h"
#include "window/WindowContext.h"

namespace fs = std::filesystem;

ExportCommands::ExportCommands(WindowContext& context) : context_(context) {}

// Normalizes the selection against the current byte count and falls back to one byte at the caret
// when nothing is selected. With 16 bytes and no selection, a caret at 15 gives a one-byte range,
// while a caret at 16, just past the end, gets the message and no range. An empty document always
// ends in the message.
std::optional<HexSelection> ExportCommands::exportRange(const QString& title)
{
    const int64_t count = context_.storage().count();
    const HexSelection selection = context_.editor().selection().normalized(count);
    if (selection.length > 0)
        return selection;
    const int64_t caret = context_.editor().caretOffset();
    if (caret >= 0 && caret < count)
        return HexSelection{caret, 1};
    context_.showMessage(title, QStringLiteral("There is no byte at the current offset to export."));
    return std::nullopt;
}

// The template is defined in this source file, so only code here can instantiate it. The write
// callable is called from a lambda that is not mutable, so it must be callable as const and take
// the span, the destination and the protected paths in that order.
template <typename Write>
void ExportCommands::runExport(const QString& title, const QString& failureTitle, const QString& statusText,
                               std::optional<HexSelection> range, const fs::path& destination,
                               std::vector<fs::path> protectedPaths, Write write)
{
    // A plain pointer, because the completion outlives this call; it may be used only after the
    // guard below has been checked.
    WindowContext* context = &context_;
    // Everything the work needs is captured by value, since the caller's locals are gone by the
    // time the task runs.
    auto work = [write = std::move(write), destination, protectedPaths = std::move(protectedPaths)](ByteView bytes) {
        write(bytes.span(), destination, protectedPaths);
    };
    auto completion = [context, guard = QPointer<QObject>(context_.lifetime()), title, failureTitle,
                       destination](BackgroundResult<std::monostate> result) {
        // The window may have closed while the export ran. The file work is finished by then, and
        // only the report is dropped.
        if (!guard)
            return;
        if (const auto* error = std::get_if<QuorvaneError>(&result))
            context->showError(failureTitle, *error);
        else
            context->showMessage(title, QStringLiteral("Saved: ") + PathText::displayPath(destination));
    };
    // With a range the task sees only those bytes, so offset 0 in the writer is the first selected
    // byte.
    if (range)
        context_.runBackgroundSelectionSnapshotTask(statusText, *range, std::move(work), std::move(completion));
    else
        context_.runBackgroundSnapshotTask(statusText, std::nullopt, std::move(work), std::move(completion));
}

void ExportCommands::exportSelection()
{
    assertMainThread();
    const QString title = QStringLiteral("Export Selection");
    // Resolved before the save dialog opens, so a window with nothing to export never asks for a
    // file, and the range stays the one read at this moment.
    const std::optional<HexSelection> range = exportRange(title);
    if (!range)
        return;
    const std::optional<fs::path> destination = context_.chooseFileToSave(title, QStringLiteral("Selection.bin"));
    if (!destination)
        return;
    runExport(title, title + QStringLiteral(" Failed"), QStringLiteral("Exporting selection…"), range, *destination,
              context_.protectedOutputs({}),
              [](std::span<const uint8_t> bytes, const fs::path& path, const std::vector<fs::path>& protectedPaths) {
                  // The order matters: finish() comes last and is reached only if the write did
                  // not throw, so a failed write never gets as far as completing the file.
                  AtomicTextFileWriter writer(path, protectedPaths);
                  writer.writeContiguousBytes(bytes);
                  writer.finish();
              });
}

void ExportCommands::exportSelectionHexDump()
{
    assertMainThread();
    const QString title = QStringLiteral("Export Selection Hex Dump");
    const std::optional<HexSelection> range = exportRange(title);
    if (!range)
        return;
    const std::optional<fs::path> destination = context_.chooseFileToSave(title, QStringLiteral("Selection-HexDump.txt"));
    if (!destination)
        return;
    // The view alone: the dump's offsets count from the selection's first byte.
    runExport(title, title + QStringLiteral(" Failed"), QStringLiteral("Exporting selection hex dump…"), range,
              *destination, context_.protectedOutputs({}), &HexDumpExporter::write);
}

void ExportCommands::exportIntelHex()
{
    assertMainThread();
    const QString title = QStringLiteral("Export Intel HEX");
    const std::optional<fs::path> destination = context_.chooseFileToSave(title, QStringLiteral("Export.hex"));
    if (!destination)
        return;
    runExport(title, QStringLiteral("Intel HEX Export Failed"), QStringLiteral("Exporting Intel HEX…"), std::nullopt,
              *destination, context_.protectedOutputs({}), &IntelHexExporter::write);
}

void ExportCommands::exportHexDump()
{
    assertMainThread();
    const QString title = QStringLiteral("Export Hex Dump");
    const std::optional<fs::path> destination = context_.chooseFileToSave(title, QStringLiteral("HexDump.txt"));
    if (!destination)
        return;
    runExport(title, title + QStringLiteral(" Failed"), QStringLiteral("Exporting hex dump…"), std::nullopt,
              *destination, context_.protectedOutputs({}), &HexDumpExporter::write);
}

void ExportCommands::exportDifferenceReport()
{
    assertMainThread();
    const QString title = QStringLiteral("Export Difference Report");
    // The file to compare is asked for first; cancelling either dialog ends the command with
    // nothing written.
    const std::optional<fs::path> compared = context_.chooseFileToOpen(title);
    if (!compared)
        return;
    const std::optional<fs::path> destination = context_.chooseFileToSave(title, QStringLiteral("Difference-Report.txt"));
    if (!destination)
        return;
    // The compared file is an input: it may not be the destination either.
    runExport(title, title + QStringLiteral(" Failed"), QStringLiteral("Exporting difference report…"), std::nullopt,
              *destination, context_.protectedOutputs({*compared}),
              [compared = *compared](std::span<const uint8_t> bytes, const fs::path& path,
                                     const std::vector<fs::path>& protectedPaths) {
                  // The lambda holds its own copy of the path because the optional above dies when
                  // this function returns. The last path component goes along separately, for
                  // example old.bin for /data/old.bin.
                  DifferenceReportExporter::write(bytes, compared, compared.filename().native(), path, protectedPaths);
              });
}
