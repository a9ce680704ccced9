#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

// The names the two backup commands propose, from the bytes of the last path
// component split at its extension (FileNames::splitExtension). Pure.
namespace BackupNames {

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
