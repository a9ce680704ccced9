// Compare With File and Export ASCII Strings: the toolbar's "Compare" and
// "Strings" actions. The work runs on the document's shared buffer in the
// background; the other file is streamed, never held whole.
#include "window/HexWindowController.h"

#include "core/AsciiStringsExporter.h"
#include "core/HexStorage.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/FileDialogFolders.h"
#include "interaction/Interaction.h"
#include "tools/FileComparison.h"
#include "window/WindowWidgets.h"

#include <QFile>

#include <algorithm>

namespace {

// The path's bytes go through QFile::decodeName, so the name is decoded the way Qt decodes file
// names.
QString displayName(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.filename().string()));
}

QString displayPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

} // namespace

// Asks for a second file, compares it with a snapshot of the document in the background, then
// moves the caret to the first difference before showing the summary. Cancelling the file dialog
// ends the command with nothing changed.
void HexWindowController::compareWithFile()
{
    assertMainThread();
    FileDialogSpec dialog;
    dialog.title = QStringLiteral("Compare With File");
    dialog.directory = FileDialogFolders::forOpening(hexDocument->filePath());
    const std::optional<std::filesystem::path> other = interaction().chooseFileToOpen(window_, dialog);
    if (!other)
        return;
    const QString name = displayName(*other);
    // The window may be closed while the comparison runs. QPointer turns null when the controller
    // is destroyed, and the completion tests it before touching a member.
    QPointer<HexWindowController> self(this);
    runBackgroundSnapshotTask(
        QStringLiteral("Comparing files…"), std::nullopt,
        [path = *other](ByteView bytes) { return FileComparison::compareWithFile(bytes.span(), path); },
        [self, name](BackgroundResult<FileComparison::Summary> result) {
            if (!self)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                self->showError(QStringLiteral("Compare With File Failed"), *error);
                return;
            }
            const FileComparison::Summary& summary = std::get<0>(result);
            if (summary.firstMismatch) {
                // The length is read at delivery, not when the task began, so the caret is clamped
                // to the document as it is now. With 100 bytes, a mismatch at 40 gives caret 40
                // and selection {40, 1}; a mismatch at 100 gives caret 100 and selection {100, 0},
                // as there is no byte there to select.
                const int64_t count = self->storage().count();
                const int64_t caret = std::min(*summary.firstMismatch, count);
                self->editor->recalcMetrics();
                self->editor->setCaretOffset(caret);
                self->editor->setSelection({caret, *summary.firstMismatch < count ? 1 : 0});
                self->editor->redrawVisibleArea();
            }
            self->showMessage(QStringLiteral("Compare With File"), FileComparison::summaryText(summary, name));
        });
}

// Both prompts come before the task, and leaving either without an answer stops the command before
// a file is written.
void HexWindowController::exportASCIIStrings()
{
    assertMainThread();
    const QString title = QStringLiteral("Export ASCII Strings");
    const std::optional<int64_t> minimumLength =
        promptPositiveInteger(title, QStringLiteral("Minimum printable ASCII string length."), 4);
    if (!minimumLength)
        return;
    FileDialogSpec dialog;
    dialog.title = title;
    dialog.suggestedName = QStringLiteral("ASCII-Strings.txt");
    dialog.directory = FileDialogFolders::forSaving(hexDocument->filePath());
    const std::optional<std::filesystem::path> destination = interaction().chooseFileToSave(window_, dialog);
    if (!destination)
        return;
    // Gathered here on the main thread and moved into the worker, which hands the list to the
    // exporter next to the destination.
    std::vector<std::filesystem::path> protectedPaths = protectedOutputURLs({});
    QPointer<HexWindowController> self(this);
    runBackgroundSnapshotTask(
        QStringLiteral("Exporting ASCII strings…"), std::nullopt,
        [length = *minimumLength, path = *destination, protectedPaths = std::move(protectedPaths)](ByteView bytes) {
            ASCIIStringsExporter::write(bytes.span(), length, path, protectedPaths);
        },
        [self, title, path = *destination](BackgroundResult<std::monostate> result) {
            if (!self)
                return;
            if (const auto* error = std::get_if<QuorvaneError>(&result))
                self->showError(title + QStringLiteral(" Failed"), *error);
            else
                self->showMessage(title, QStringLiteral("Saved: ") + displayPath(path));
        });
}
