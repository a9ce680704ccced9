#pragma once

#include <QString>

#include <filesystem>
#include <optional>

// Where file dialogs start. Dialogs that write start in the document's own folder; dialogs that read
// start where the user last chose a file in this run. Empty paths mean "untitled" / "none".
namespace FileDialogFolders {

// The document's folder; untitled: the folder last used by a file dialog of this run, else home.
QString forSaving(const std::filesystem::path& documentPath);
// The folder last used by a file dialog of this run, else the document's folder, else the working folder.
QString forOpening(const std::filesystem::path& documentPath);

// The same rules as pure functions of what they look at.
std::filesystem::path savingFolder(const std::filesystem::path& documentPath,
                                   const std::optional<std::filesystem::path>& lastUsed,
                                   const std::filesystem::path& home);
std::filesystem::path openingFolder(const std::filesystem::path& documentPath,
                                    const std::optional<std::filesystem::path>& lastUsed,
                                    const std::filesystem::path& workingFolder);

// Every file dialog that answers a file notes its folder.
void noteChosenFile(const std::filesystem::path& chosen);
std::optional<std::filesystem::path> lastUsedFolder();
void forgetLastUsedFolder();

} // namespace FileDialogFolders
