/*
 * Puts a span of bytes into one regular file in a single pass: look at the path, open it, check
 * the descriptor against that look, make room, write, sync, close. The two targets differ in when
 * the old content goes: a separate file is emptied before the first byte, a file in place is cut
 * only after the last. Failures leave as a QuorvaneError, and the FileDescriptor closes the file
 * on those paths too.
 */
#include "core/DocumentWrite.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/FileAccessErrors.h"
#include "core/FileDescriptor.h"
#include "core/FileStatus.h"
#include "core/PosixCalls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SecureFileAccess {

void writeDocumentBytes(std::span<const uint8_t> bytes, const fs::path& path, DocumentWriteTarget target)
{
    if (path.empty())
        throw notLocalDocumentOutputError();
    const QString openFailed = QStringLiteral("Could not open the document output file.");
    const QString notRegular = QStringLiteral("The document output destination must be a regular file.");
    if (!hasFileSystemRepresentation(path))
        throw QuorvaneError::posix(EINVAL, openFailed);

    // Look before opening, so that a device, a FIFO or a directory is never opened.
    struct stat seen {};
    bool existed = true;
    // Only a missing name may go on without a file; another failure, such as a folder that may not
    // be searched, ends here.
    if (PosixCalls::fstatat(AT_FDCWD, path.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            throw QuorvaneError::fromErrno(openFailed);
        existed = false;
    } else if (S_ISLNK(seen.st_mode)) {
        // ELOOP is also what open() gives for a link under O_NOFOLLOW, so a link put there after
        // this look is reported alike.
        throw QuorvaneError::posix(ELOOP, openFailed);
    } else if (!S_ISREG(seen.st_mode)) {
        throw QuorvaneError::app(ErrorCode::outputNotRegularFile, notRegular);
    }

    // O_EXCL when nothing was there: a file that appeared meanwhile is not truncated.
    const int flags = O_WRONLY | O_NONBLOCK | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (existed ? 0 : O_EXCL);
    // No O_TRUNC: the content must survive until the checks below have passed. O_NONBLOCK keeps a
    // FIFO that took the name meanwhile from blocking the open. The mode 0666, less the umask,
    // counts only for a file created here.
    FileDescriptor descriptor(PosixCalls::open(path.c_str(), flags, 0666));
    if (!descriptor.isOpen())
        throw QuorvaneError::fromErrno(openFailed);
    struct stat opened {};
    if (PosixCalls::fstat(descriptor.get(), &opened) != 0)
        throw QuorvaneError::fromErrno(QStringLiteral("Could not validate the document output file."));
    if (!S_ISREG(opened.st_mode))
        throw QuorvaneError::app(ErrorCode::outputNotRegularFile, notRegular);
    // Another device or inode means the name was given to a different file between the look and
    // the open; it is refused with its bytes untouched.
    if (existed && (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino))
        throw QuorvaneError::app(ErrorCode::outputNotRegularFile, notRegular);
    const bool inPlace = target == DocumentWriteTarget::fileInPlace;
    const int fd = descriptor.get();
    const uint8_t* data = bytes.data();
    const int64_t total = static_cast<int64_t>(bytes.size());
    // An empty document skips the reservation, since fallocate rejects a length of zero with
    // EINVAL.
    if (inPlace) {
        // Nothing is changed before the new bytes are known to fit.
        if (total > 0 && PosixCalls::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, total) != 0 && errno != EOPNOTSUPP
            && errno != ENOSYS)
            throw QuorvaneError::fromErrno(
                QStringLiteral("Could not reserve room for the new bytes. The file on disk was not changed."));
    } else if (PosixCalls::ftruncate(fd, 0) != 0) {
        throw QuorvaneError::fromErrno(QStringLiteral("Could not prepare the document output file."));
    }

    // From the first byte written in place the old file is gone: say so.
    const QString writeFailed =
        inPlace ? QStringLiteral("Could not write the document data. The file on disk is incomplete; the document "
                                 "still holds every byte. Save As can write them elsewhere.")
                : QStringLiteral("Could not write the document data.");
    // For 20,000,000 bytes the chunks are 8,388,608, 8,388,608 and 3,222,784. With no bytes the
    // loop is skipped and the file ends up empty.
    for (int64_t offset = 0; offset < total;) {
        const int64_t chunk = std::min(total - offset, writeChunkByteCount);
        // write() may take fewer bytes than asked, so the rest of the chunk is offered again from
        // where it stopped.
        for (int64_t written = 0; written < chunk;) {
            const ssize_t n = PosixCalls::write(fd, data + offset + written, static_cast<size_t>(chunk - written));
            if (n < 0)
                throw QuorvaneError::fromErrno(writeFailed);
            // A result of zero sets no errno and would repeat forever, so it becomes EIO.
            if (n == 0)
                throw QuorvaneError::posix(EIO, inPlace ? writeFailed
                                                        : QStringLiteral("The document write stopped before all data "
                                                                         "was saved."));
            written += n;
        }
        offset += chunk;
    }
    // In place, the old bytes past the new end go last.
    if (inPlace && PosixCalls::ftruncate(fd, total) != 0)
        throw QuorvaneError::fromErrno(writeFailed);
    // Comes after the cut, so that the new length is synced along with the bytes.
    if (PosixCalls::fsync(fd) != 0)
        throw QuorvaneError::fromErrno(writeFailed);
    // Called once; EINTR has released the descriptor too and counts as closed.
    if (descriptor.close() != 0 && errno != EINTR)
        throw QuorvaneError::fromErrno(writeFailed);
}

} // namespace SecureFileAccess
