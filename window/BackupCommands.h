#pragma once

#include "core/ByteView.h"
#include "window/BusyRunner.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <variant>
#include <vector>

class WindowContext;

// Create Backup Copy and Save Atomic Backup: the document's bytes as they are
// in memory, written through the atomic output writer to a file the user
// picks, never over an open document. The document itself is not touched.
// Main thread only.
class BackupCommands {
public:
    explicit BackupCommands(WindowContext& context);
    BackupCommands(const BackupCommands&) = delete;
    BackupCommands& operator=(const BackupCommands&) = delete;

    void createBackupCopy();
    void saveAtomicBackup();

    // The background work (any thread): the bytes written whole or not at all.
    static void writeBackupCopy(ByteView bytes, const std::filesystem::path& destination,
                                const std::vector<std::filesystem::path>& protectedPaths);

private:
    using Finish =
        std::function<void(BackupCommands&, const BackgroundResult<std::monostate>&, const std::filesystem::path&)>;
    void runBackupWrite(const QString& statusText, const std::filesystem::path& destination, Finish finish);
    void finishAtomicBackup(const BackgroundResult<std::monostate>& result, const std::filesystem::path& destination);

    WindowContext& context_;
};
