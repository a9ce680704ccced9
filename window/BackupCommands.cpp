// Create Backup Copy and Save Atomic Backup: the document's bytes as they are
// in memory, written through the atomic output writer to a file the user
// picks, never over an open document. The document itself is not touched.
#include "window/BackupCommands.h"

#include "core/AtomicTextFileWriter.h"
#include "document/HexDocument.h"
#include "interaction/Interaction.h"
#include "window/BackupNames.h"
#include "window/PathText.h"
#include "window/WindowContext.h"

BackupCommands::BackupCommands(WindowContext& context) : context_(context) {}

void BackupCommands::writeBackupCopy(ByteView bytes, const std::filesystem::path& destination,
                                          const std::vector<std::filesystem::path>& protectedPaths)
{
    AtomicTextFileWriter writer(destination, protectedPaths);
    writer.writeContiguousBytes(bytes.span());
    writer.finish();
}

void BackupCommands::createBackupCopy()
{
    assertMainThread();
    const std::optional<std::filesystem::path> destination = context_.chooseFileToSave(QStringLiteral("Create Backup Copy"), BackupNames::backupCopyProposal(context_.document().filePath()));
    if (!destination)
        return;
    runBackupWrite(QStringLiteral("Creating backup copy\u2026"), *destination,
                   [](BackupCommands& self, const BackgroundResult<std::monostate>& result,
                      const std::filesystem::path& written) {
                       if (const auto* error = std::get_if<QuorvaneError>(&result)) {
                           self.context_.showError(QStringLiteral("Create Backup Copy Failed"), *error);
                           return;
                       }
                       self.context_.showMessage(QStringLiteral("Create Backup Copy"),
                                        QStringLiteral("Saved backup: ") + PathText::displayPath(written));
                   });
}

void BackupCommands::saveAtomicBackup()
{
    assertMainThread();
    const std::optional<std::filesystem::path> destination = context_.chooseFileToSave(QStringLiteral("Save Atomic Backup"), BackupNames::atomicBackupProposal(context_.document().filePath()));
    if (!destination)
        return;
    runBackupWrite(QStringLiteral("Saving atomic backup\u2026"), *destination,
                   [](BackupCommands& self, const BackgroundResult<std::monostate>& result,
                      const std::filesystem::path& written) { self.finishAtomicBackup(result, written); });
}

void BackupCommands::finishAtomicBackup(const BackgroundResult<std::monostate>& result,
                                             const std::filesystem::path& destination)
{
    assertMainThread();
    if (const auto* error = std::get_if<QuorvaneError>(&result)) {
        context_.showError(QStringLiteral("Save Backup Failed"), *error);
        return;
    }
    context_.showMessage(QStringLiteral("Save Atomic Backup"), QStringLiteral("Saved: ") + PathText::displayPath(destination));
}

void BackupCommands::runBackupWrite(const QString& statusText, const std::filesystem::path& destination, Finish finish)
{
    // Taken now, on the main thread, before the task can start.
    std::vector<std::filesystem::path> protectedPaths = context_.protectedOutputs({});
    context_.runBackgroundSnapshotTask(
        statusText, std::nullopt,
        [destination, protectedPaths = std::move(protectedPaths)](ByteView bytes) {
            writeBackupCopy(bytes, destination, protectedPaths);
        },
        [guard = QPointer<QObject>(context_.lifetime()), self = this, destination,
         finish = std::move(finish)](BackgroundResult<std::monostate> result) {
            if (guard)
                finish(*self, result, destination);
        });
}
