/*
 * Decodes the native bytes of a path into a QString meant for showing, not for opening files.
 */
#include "window/PathText.h"

#include <QFile>

namespace PathText {

QString displayName(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.filename().native()));
}

QString displayPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace PathText
