/*
 * Puts new contents at an output path by way of a temporary file in the same folder, which is then
 * renamed over or linked to the destination. The device and inode recorded when the temporary file
 * is created tie the later steps together: ownership checks and cleanup compare the path against
 * them before relying on the name. Snapshots do the same for the destination, so that a change
 * between two looks at it is noticed. The folder flush belongs after the install, since it is the
 * new directory entry that it makes durable.
 */
#include "core/OutputDestination.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/FileAccessErrors.h"
#include "core/FileStatus.h"
#include "core/PosixCalls.h"

#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
// Supplies the kernel's flag value where the C library headers do not define the name.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace SecureFileAccess {

namespace {

fs::path parentFolder(const fs::path& path)
{
    fs::path parent = path.parent_path();
    // A bare name such as "out.hex" has an empty parent, which cannot be opened or examined as a
    // folder; "." names the current directory instead.
    return parent.empty() ? fs::path(".") : parent;
}

} // namespace

void validateOutputDestinationKind(const fs::path& destination)
{
    if (destination.empty())
        throw notLocalOutputDestinationError();
    // The link itself is examined, so a link whose target is missing is refused too. An absent
    // destination passes.
    if (const auto status = fileStatusIfExists(destination, false)) {
        if (status->isSymbolicLink())
            throw QuorvaneError::app(ErrorCode::outputIsSymbolicLink,
                                     QStringLiteral("The output destination cannot be a symbolic link. Choose the real "
                                                    "file or a different destination."));
        if (!status->isRegularFile())
            throw QuorvaneError::app(ErrorCode::outputNotRegularFile,
                                     QStringLiteral("The output destination must be a regular file."));
    }
    // Links are followed here: a folder reached through a symbolic link is accepted, unlike a
    // destination that is one.
    if (!fileStatus(parentFolder(destination), true).isDirectory())
        throw QuorvaneError::app(ErrorCode::outputFolderMissing,
                                 QStringLiteral("The output destination directory is not available."));
}

std::optional<FileVersion> outputDestinationSnapshot(const fs::path& path)
{
    auto status = fileStatusIfExists(path, false);
    // A symbolic link is not a regular file here, so a path swapped for a link reads as absent and
    // fails the checks built on this snapshot.
    if (!status || !status->isRegularFile())
        return std::nullopt;
    return status;
}

void validateOutputDestinationSnapshot(const fs::path& path, const FileVersion& expected)
{
    const auto current = outputDestinationSnapshot(path);
    if (!current || *current != expected)
        throw outputChangedDuringWriteError();
}

fs::path temporaryOutputPath(const fs::path& destination)
{
    // Without braces the UUID has 36 characters, so the additions come to 1 + 10 + 36 + 4 = 51
    // bytes. Where names may have 255 bytes, the destination's own name can use 204.
    const QByteArray uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    std::string name = ".";
    name += destination.filename().native();
    name += ".quorvane.";
    name.append(uuid.constData(), static_cast<size_t>(uuid.size()));
    name += ".tmp";
    return parentFolder(destination) / name;
}

TemporaryOutputFile createTemporaryOutputFile(const fs::path& destination, mode_t creationMode)
{
    TemporaryOutputFile file;
    file.path = temporaryOutputPath(destination);
    // O_EXCL makes the call fail if the name exists in any form, a link included, so the
    // descriptor refers to a file made by this very call. O_CLOEXEC keeps it out of programs
    // started meanwhile.
    file.descriptor = FileDescriptor(
        PosixCalls::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creationMode));
    if (!file.descriptor.isOpen())
        throw QuorvaneError::fromErrno(QStringLiteral("Could not create the temporary output file securely."));
    // The name was created a moment ago with O_EXCL, so removing it by name is safe here.
    struct stat st {};
    if (PosixCalls::fstat(file.descriptor.get(), &st) != 0) {
        // Saved first, because the unlink and the close may overwrite errno before the error is
        // built.
        const int error = errno;
        PosixCalls::unlink(file.path.c_str());
        file.descriptor.close();
        throw QuorvaneError::posix(error, QStringLiteral("Could not validate the temporary output file."));
    }
    if (!S_ISREG(st.st_mode)) {
        PosixCalls::unlink(file.path.c_str());
        file.descriptor.close();
        throw QuorvaneError::app(ErrorCode::temporaryOutputReplaced,
                                 QStringLiteral("The temporary output is not a regular file."));
    }
    // Device and inode together identify the file whatever its name, and writing to it does not
    // change them.
    file.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return file;
}

void validateTemporaryPathOwnership(const fs::path& temporaryPath, const FileIdentity& identity)
{
    const auto snapshot = outputDestinationSnapshot(temporaryPath);
    // Just the identity is compared, not the whole version: writing the contents changes the size
    // and times of a file that is still ours.
    if (!snapshot || snapshot->identity() != identity)
        throw temporaryOutputReplacedError();
}

void removeTemporaryPathIfStillOwned(const fs::path& temporaryPath, const FileIdentity& identity) noexcept
{
    // The snapshot can raise, and an exception leaving a noexcept function would end the process.
    try {
        const auto snapshot = outputDestinationSnapshot(temporaryPath);
        if (snapshot && snapshot->identity() == identity)
            PosixCalls::unlink(temporaryPath.c_str());
    } catch (...) {
        // A path we cannot inspect is not ours to remove.
    }
}

void replaceDestinationWithTemporaryFile(const fs::path& temporaryPath, const fs::path& destination)
{
    // The rename swaps the entry in one step, so other processes find either the old file or the
    // new one. Both names must be on one file system, which the shared folder provides.
    if (PosixCalls::rename(temporaryPath.c_str(), destination.c_str()) != 0)
        throw atomicInstallError(errno);
}

void installTemporaryFileWithoutReplacing(const fs::path& temporaryPath, const fs::path& destination)
{
    if (PosixCalls::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // Kept because the comparisons below need the error of the rename, whatever is called
    // afterwards.
    const int renameError = errno;
    if (renameError == EEXIST)
        throw outputAppearedDuringWriteError();
    // These three errors mean that the flag or the call is not supported, and lead to the hard
    // link; other errors are final.
    if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP)
        throw atomicInstallError(renameError);
    // No exclusive rename on this file system: a hard link is just as exclusive.
    if (PosixCalls::link(temporaryPath.c_str(), destination.c_str()) != 0) {
        if (errno == EEXIST)
            throw outputAppearedDuringWriteError();
        throw atomicInstallError(errno);
    }
    // Both names refer to the same file after the link, so dropping the temporary one leaves the
    // destination complete.
    PosixCalls::unlink(temporaryPath.c_str());
}

void flushFolder(const fs::path& folder)
{
    // A folder we may write but not read cannot be opened; its entry is still made.
    FileDescriptor descriptor(PosixCalls::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen())
        return;
    // EINVAL is how a file system reports that it cannot sync a directory, so it does not count as
    // a failed flush.
    if (PosixCalls::fsync(descriptor.get()) != 0 && errno != EINVAL)
        throw QuorvaneError::fromErrno(QStringLiteral("Could not flush the output folder to storage."));
}

} // namespace SecureFileAccess
