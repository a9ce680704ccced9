/*
 * Finds out what a path or descriptor refers to and whether two paths mean one file. Status
 * queries go through fileStatus, which throws on failure; two wrappers turn some of those failures
 * into an empty result. Sameness is decided by canonical path first and by identity second, which
 * catches hard links.
 */
#include "core/FileStatus.h"

#include "base/CanonicalPath.h"
#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/FileAccessErrors.h"
#include "core/PosixCalls.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace SecureFileAccess {

bool hasFileSystemRepresentation(const fs::path& path)
{
    const auto& text = path.native();
    // A C string ends at its first NUL, so a path holding "a", NUL, "b" would otherwise query the
    // file "a".
    return !text.empty() && text.find('\0') == std::string::npos;
}

std::optional<FileIdentity> identityIfReadable(const fs::path& path)
{
    try {
        return fileStatus(path, true).identity();
    } catch (const QuorvaneError&) {
        // Covers every status error, not just a missing file, so an empty result means unknown
        // rather than absent.
        return std::nullopt;
    }
}

QString displayName(const fs::path& path)
{
    std::string text = path.native();
    // "/tmp/a//" becomes "/tmp/a" and shows as "a". The root keeps its slash, has no filename, and
    // so falls back to "/" below.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const fs::path trimmed(text);
    std::string name = trimmed.filename().native();
    if (name.empty())
        name = text;
    return QFile::decodeName(QByteArray::fromStdString(name));
}

fs::path canonicalPath(const fs::path& path)
{
    return canonicalFilePath(path);
}

FileVersion fileStatus(const fs::path& path, bool followSymlinks)
{
    if (!hasFileSystemRepresentation(path))
        throw QuorvaneError::posix(EINVAL);
    struct stat st {};
    if (PosixCalls::fstatat(AT_FDCWD, path.c_str(), &st, followSymlinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        throw QuorvaneError::fromErrno();
    return FileVersion::fromStat(st);
}

FileVersion fileStatus(int descriptor)
{
    struct stat st {};
    if (PosixCalls::fstat(descriptor, &st) != 0)
        throw QuorvaneError::fromErrno();
    return FileVersion::fromStat(st);
}

std::optional<FileVersion> fileStatusIfExists(const fs::path& path, bool followSymlinks)
{
    try {
        return fileStatus(path, followSymlinks);
    } catch (const QuorvaneError& error) {
        // Other errors, such as EACCES, still reach the caller. When links are followed, a
        // dangling link also counts as missing.
        if (error.is(QuorvaneError::posixDomain, ENOENT))
            return std::nullopt;
        throw;
    }
}

bool urlsReferToSameFile(const fs::path& first, const fs::path& second) noexcept
{
    try {
        if (first.empty() || second.empty())
            return false;
        if (canonicalPath(first).native() == canonicalPath(second).native())
            return true;
        const auto a = identityIfReadable(first);
        const auto b = identityIfReadable(second);
        // Two unknown identities are not a match.
        return a && b && *a == *b;
    } catch (...) {
        // So false can also mean that the comparison failed.
        return false;
    }
}

void validateDistinctOutputURL(const fs::path& destination, const std::vector<fs::path>& protectedPaths)
{
    if (destination.empty())
        throw notLocalOutputDestinationError();
    const std::string destinationPath = canonicalPath(destination).native();
    const std::optional<FileIdentity> destinationIdentity = identityIfReadable(destination);
    for (const auto& protectedPath : protectedPaths) {
        if (protectedPath.empty())
            continue;
        bool matches = canonicalPath(protectedPath).native() == destinationPath;
        // Without a destination identity, as for a new file, only the path comparison counts.
        if (!matches && destinationIdentity) {
            const auto identity = identityIfReadable(protectedPath);
            matches = identity && *identity == *destinationIdentity;
        }
        if (matches)
            throw QuorvaneError::app(ErrorCode::outputIsProtected,
                                     QStringLiteral("Choose a different output destination. Writing to ")
                                         + displayName(destination)
                                         + QStringLiteral(" would overwrite an open document or another input file."));
    }
}

} // namespace SecureFileAccess
