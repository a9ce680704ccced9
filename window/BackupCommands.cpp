// Create Backup Copy and Save Atomic Backup: the document's bytes as they are
// in memory, written through the atomic output writer to a file the user
// picks, never over an open document. The document itself is not touched.
#include "window/HexWindowController.h"

#include "core/AtomicTextFileWriter.h"
#include "document/HexDocument.h"
#include "interaction/FileDialogFolders.h"
#include "interaction/Interaction.h"
#include "window/BackupNames.h"
#include "window/OutputProtection.h"
#include "window/WindowWidgets.h"

#include <QFile>

namespace {

QString pathText(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace

std::vector<std::filesystem::path> HexWindowController::protectedOutputURLs(
    const std::vector<std::filesystem::path>& including) const
{
    assertMainThread();
    return OutputProtection::protectedOutputPaths(including, HexDocument::openDocumentURLs(nullptr),
                                                  hexDocument->filePath());
}

bool HexWindowController::hasFileURLForMenu() const
{
    return !hexDocument->filePath().empty();
}

void HexWindowController::writeBackupCopy(ByteView bytes, const std::filesystem::path& destination,
                                          const std::vector<std::filesystem::path>& protectedPaths)
{
    AtomicTextFileWriter writer(destination, protectedPaths);
    writer.writeContiguousBytes(bytes.span());
    writer.finish();
}

void HexWindowController::createBackupCopy()
{
    assertMainThread();
    FileDialogSpec dialog;
    dialog.title = QStringLiteral("Create Backup Copy");
    dialog.suggestedName = BackupNames::backupCopyProposal(hexDocument->filePath());
    dialog.directory = FileDialogFolders::forSaving(hexDocument->filePath());
    const std::optional<std::filesystem::path> destination = interaction().chooseFileToSave(window_, dialog);
    if (!destination)
        return;
    runBackupWrite(QStringLiteral("Creating backup copy\u2026"), *destination,
                   [](HexWindowController& self, const BackgroundResult<std::monostate>& result,
                      const std::filesystem::path& written) {
                       if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                           self.showError(QStringLiteral("Create Backup Copy Failed"), *error);
                           return;
                       }
                       self.showMessage(QStringLiteral("Create Backup Copy"),
                                        QStringLiteral("Saved backup: ") + pathText(written));
                   });
}

void HexWindowController::saveAtomicBackup()
{
    assertMainThread();
    FileDialogSpec dialog;
    dialog.title = QStringLiteral("Save Atomic Backup");
    dialog.suggestedName = BackupNames::atomicBackupProposal(hexDocument->filePath());
    dialog.directory = FileDialogFolders::forSaving(hexDocument->filePath());
    const std::optional<std::filesystem::path> destination = interaction().chooseFileToSave(window_, dialog);
    if (!destination)
        return;
    runBackupWrite(QStringLiteral("Saving atomic backup\u2026"), *destination,
                   [](HexWindowController& self, const BackgroundResult<std::monostate>& result,
                      const std::filesystem::path& written) { self.finishAtomicBackup(result, written); });
}

void HexWindowController::finishAtomicBackup(const BackgroundResult<std::monostate>& result,
                                             const std::filesystem::path& destination)
{
    assertMainThread();
    if (const auto* error = std::get_if<QuorvaneError>(&result)) {
        showError(QStringLiteral("Save Backup Failed"), *error);
        return;
    }
    showMessage(QStringLiteral("Save Atomic Backup"), QStringLiteral("Saved: ") + pathText(destination));
}

void HexWindowController::runBackupWrite(
    const QString& statusText, const std::filesystem::path& destination,
    std::function<void(HexWindowController&, const BackgroundResult<std::monostate>&, const std::filesystem::path&)>
        finish)
{
    // Taken now, on the main thread, before the task can start.
    std::vector<std::filesystem::path> protectedPaths = protectedOutputURLs({});
    runBackgroundSnapshotTask(
        statusText, std::nullopt,
        [destination, protectedPaths = std::move(protectedPaths)](ByteView bytes) {
            writeBackupCopy(bytes, destination, protectedPaths);
        },
        [self = QPointer<HexWindowController>(this), destination,
         finish = std::move(finish)](BackgroundResult<std::monostate> result) {
            if (self)
                finish(*self, result, destination);
        });
}
