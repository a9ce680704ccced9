#include "window/SessionOffsets.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

namespace SessionOffsets {
namespace {

QSettings userDefaults()
{
    return QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"));
}

} // namespace

std::optional<QString> key(const std::filesystem::path& path)
{
    if (path.empty())
        return std::nullopt;
    const std::string& bytes = path.native();
    // Only A-Z, a-z, 0-9 and "-._~" stay; every other byte becomes %XX.
    const QByteArray encoded = QByteArray(bytes.data(), qsizetype(bytes.size())).toPercentEncoding();
    return keyPrefix + QString::fromLatin1(encoded);
}

void store(const std::optional<QString>& key, int64_t offset)
{
    if (!key)
        return;
    userDefaults().setValue(*key, qint64(offset));
}

Lookup lookup(const std::optional<QString>& key, int64_t byteCount)
{
    if (!key)
        return {Lookup::Outcome::noFile, 0, QStringLiteral("Current document has no file path.")};
    const QSettings settings = userDefaults();
    if (!settings.contains(*key))
        return {Lookup::Outcome::noEntry, 0, QStringLiteral("No saved offset for this file.")};
    bool ok = false;
    const qint64 value = settings.value(*key).toLongLong(&ok);
    // A value that is not an integer is as unusable as one outside the file.
    if (!ok || value < 0 || value > byteCount)
        return {Lookup::Outcome::outside, 0, QStringLiteral("The saved offset is outside the current file.")};
    return {Lookup::Outcome::found, value, {}};
}

} // namespace SessionOffsets
