/*
 * Picks the folder a file dialog starts in from three candidates: the document's folder, a folder
 * remembered in one process-wide slot, and a fallback. The two QString entry points gather the
 * live values and hand them to savingFolder() and openingFolder(), which read no shared state and
 * differ in the order they try the candidates. noteChosenFile() fills the slot that later calls
 * read.
 */
#include "interaction/FileDialogFolders.h"

#include "base/MainThread.h"

#include <QDir>
#include <QFile>

namespace fs = std::filesystem;

namespace FileDialogFolders {
namespace {

std::optional<fs::path>& lastUsed()
{
    static std::optional<fs::path> folder;
    return folder;
}

QString text(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

fs::path folderOf(const fs::path& documentPath)
{
    // A relative path counts as having no folder, so the callers move on to their next candidate;
    // /a/b.txt gives /a.
    if (documentPath.empty() || !documentPath.is_absolute())
        return {};
    return documentPath.parent_path();
}

} // namespace

fs::path savingFolder(const fs::path& documentPath, const std::optional<fs::path>& lastUsedFolder,
                      const fs::path& home)
{
    if (fs::path folder = folderOf(documentPath); !folder.empty())
        return folder;
    if (lastUsedFolder && !lastUsedFolder->empty())
        return *lastUsedFolder;
    return home;
}

fs::path openingFolder(const fs::path& documentPath, const std::optional<fs::path>& lastUsedFolder,
                       const fs::path& workingFolder)
{
    if (lastUsedFolder && !lastUsedFolder->empty())
        return *lastUsedFolder;
    if (fs::path folder = folderOf(documentPath); !folder.empty())
        return folder;
    return workingFolder;
}

QString forSaving(const fs::path& documentPath)
{
    assertMainThread();
    return text(savingFolder(documentPath, lastUsed(), QFile::encodeName(QDir::homePath()).toStdString()));
}

QString forOpening(const fs::path& documentPath)
{
    assertMainThread();
    std::error_code error;
    const fs::path working = fs::current_path(error);
    // A failed current_path() sets error instead of throwing, and the result is then an empty
    // path, not a stale one.
    return text(openingFolder(documentPath, lastUsed(), error ? fs::path() : working));
}

void noteChosenFile(const fs::path& chosen)
{
    assertMainThread();
    if (fs::path folder = folderOf(chosen); !folder.empty())
        lastUsed() = folder;
}

std::optional<fs::path> lastUsedFolder()
{
    return lastUsed();
}

void forgetLastUsedFolder()
{
    lastUsed().reset();
}

} // namespace FileDialogFolders
