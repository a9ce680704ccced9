#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The names the two backup commands propose. The extension rule works on the
// bytes of the last path component: the extension is what follows the last
// ".", but only when that dot is neither the name's first nor its last
// character, so ".bashrc" and "name." have none. Pure.
namespace BackupNames {

struct NameParts {
    std::string stem;
    // Without its dot; none when the name has no extension.
    std::optional<std::string> extension;
};
NameParts splitExtension(std::string_view fileName);

// "fw.bin" → "fw-backup.bin", "README" → "README-backup" (bytes).
std::string backupCopyName(std::string_view fileName);
// "fw.bin" → "fw.bin.bak" (bytes).
std::string atomicBackupName(std::string_view fileName);

// The proposals for a document's file; an empty path is an untitled document,
// which gets "Untitled-backup.bin" and "Untitled.bak" whatever its title.
QString backupCopyProposal(const std::filesystem::path& documentPath);
QString atomicBackupProposal(const std::filesystem::path& documentPath);
// The folder Create Backup Copy opens in: the file's folder, or empty (the dialog's choice).
QString backupCopyFolder(const std::filesystem::path& documentPath);

} // namespace BackupNames
