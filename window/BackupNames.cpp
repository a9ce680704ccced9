#include "window/BackupNames.h"

#include <QByteArray>
#include <QFile>

namespace BackupNames {
namespace {

QString decoded(const std::string& bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

} // namespace

NameParts splitExtension(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == fileName.size())
        return {std::string(fileName), std::nullopt};
    return {std::string(fileName.substr(0, dot)), std::string(fileName.substr(dot + 1))};
}

std::string backupCopyName(std::string_view fileName)
{
    NameParts parts = splitExtension(fileName);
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
