#include "window/BackupNames.h"

#include "base/FileNames.h"

#include <QByteArray>
#include <QFile>

namespace BackupNames {
namespace {

QString decoded(const std::string& bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

} // namespace

std::string backupCopyName(std::string_view fileName)
{
    FileNames::NameParts parts = FileNames::splitExtension(fileName);
    std::string name = std::move(parts.stem) + "-backup";
    if (parts.extension)
        name += "." + *parts.extension;
    return name;
}

std::string atomicBackupName(std::string_view fileName)
{
    return std::string(fileName) + ".bak";
}

QString backupCopyProposal(const std::filesystem::path& documentPath)
{
    if (documentPath.empty())
        return QStringLiteral("Untitled-backup.bin");
    return decoded(backupCopyName(documentPath.filename().native()));
}

QString atomicBackupProposal(const std::filesystem::path& documentPath)
{
    if (documentPath.empty())
        return QStringLiteral("Untitled.bak");
    return decoded(atomicBackupName(documentPath.filename().native()));
}

QString backupCopyFolder(const std::filesystem::path& documentPath)
{
    if (documentPath.empty())
        return {};
    return decoded(documentPath.parent_path().native());
}

} // namespace BackupNames
