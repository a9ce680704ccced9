#include "core/SafeSave.h"

#include "base/ErrorCodes.h"
#include "core/FileAttributeCopy.h"
#include "core/FileDescriptor.h"
#include "core/PosixCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace SecureFileAccess;

namespace SafeSave {
namespace {

const QString kOpenFailed = QStringLiteral("Could not open the document output file.");
const QString kNotRegular = QStringLiteral("The document output destination must be a regular file.");
const QString kCreateFailed = QStringLiteral("Could not create the temporary output file securely.");
const QString kSyncFailed = QStringLiteral("Could not write the document data.");

bool hasNulByte(const std::string& s)
{
    return s.find('\0') != std::string::npos;
}

// The destination as the in-place write would see it: absent, or a regular
// file (anything else is refused before anything is created).
std::optional<struct stat> destinationStatus(const fs::path& destination)
{
    if (destination.empty() || hasNulByte(destination.native()))
        throw QuorvaneError::posix(EINVAL, kOpenFailed);
    struct stat st {};
    if (PosixCalls::fstatat(AT_FDCWD, destination.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw QuorvaneError::fromErrno(kOpenFailed);
    }
    if (S_ISLNK(st.st_mode))
        throw QuorvaneError::posix(ELOOP, kOpenFailed);
    if (!S_ISREG(st.st_mode))
        throw QuorvaneError::app(ErrorCode::outputNotRegularFile, kNotRegular);
    // A rename must not replace a file the user may not write.
    if (PosixCalls::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0)
        throw QuorvaneError::fromErrno(kOpenFailed);
    return st;
}

// Still the file seen at the start: a regular file with the same device, inode,
// size and modification time.
void validateDestinationUnchanged(const fs::path& destination, const struct stat& seen)
{
    struct stat now {};
    if (PosixCalls::fstatat(AT_FDCWD, destination.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode)
        || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino || now.st_size != seen.st_size
        || now.st_mtim.tv_sec != seen.st_mtim.tv_sec || now.st_mtim.tv_nsec != seen.st_mtim.tv_nsec)
        throw outputChangedDuringWriteError();
}

// The destination found now is the one the caller saw before (for a document's
// own file, the one shown at the changed-on-disk question).
void validateDestinationAsLastSeen(const std::optional<struct stat>& seen, const LastSeenDestination& lastSeen)
{
    if (!lastSeen.file) {
        if (seen)
            throw outputAppearedDuringWriteError();
        return;
    }
    if (!seen || !FileVersion::fromStat(*seen).isSameVersionAs(*lastSeen.file))
        throw outputChangedDuringWriteError();
}

} // namespace

bool folderRefusesNewNames(const QuorvaneError& creationError) noexcept
{
    if (!creationError.isPosix() || creationError.description() != kCreateFailed)
        return false;
    const int64_t code = creationError.code();
    return code == EACCES || code == EPERM || code == ENAMETOOLONG;
}

bool needsConsentToRewriteInPlace(const QuorvaneError& error) noexcept
{
    return error.is(QuorvaneError::appDomain, ErrorCode::inPlaceRewriteNeedsConsent);
}

namespace {

FileVersion save(const fs::path& destination, const WriteDocument& writeDocument,
                 const std::optional<LastSeenDestination>& lastSeen, InPlaceRewrite inPlace)
{
    const std::optional<struct stat> seen = destinationStatus(destination);
    if (lastSeen)
        validateDestinationAsLastSeen(seen, *lastSeen);

    std::optional<TemporaryOutputFile> temporary;
    try {
        // Readable by its owner alone until it has the original's attributes.
        temporary.emplace(createTemporaryOutputFile(destination, 0600));
    } catch (const QuorvaneError& error) {
        if (!folderRefusesNewNames(error))
            throw;
    }
    if (!temporary) {
        // The folder takes no new name: the only case where the user's file is
        // written in place, only with the user's consent and only while it is
        // still the file seen. Where nothing is there, nothing can be damaged.
        if (seen) {
            if (inPlace != InPlaceRewrite::allowed)
                throw QuorvaneError::app(ErrorCode::inPlaceRewriteNeedsConsent,
                                         QStringLiteral("Its folder does not allow a temporary file."));
            validateDestinationUnchanged(destination, *seen);
        }
        writeDocument(destination, DocumentWriteTarget::fileInPlace);
        return fileStatus(destination, true);
    }

    const fs::path& temporaryPath = temporary->path;
    const FileIdentity identity = temporary->identity;
    const int fd = temporary->descriptor.get();
    try {
        writeDocument(temporaryPath, DocumentWriteTarget::separateFile);
        if (seen)
            FileAttributeCopy::copyFromOriginal(
                destination, {static_cast<uint64_t>(seen->st_dev), static_cast<uint64_t>(seen->st_ino)}, fd);
        else
            FileAttributeCopy::applyNewFileMode(fd);
        if (PosixCalls::fsync(fd) != 0)
            throw QuorvaneError::fromErrno(kSyncFailed);
        validateTemporaryPathOwnership(temporaryPath, identity);
        if (seen) {
            validateDestinationUnchanged(destination, *seen);
            replaceDestinationWithTemporaryFile(temporaryPath, destination);
        } else {
            installTemporaryFileWithoutReplacing(temporaryPath, destination);
        }
    } catch (...) {
        removeTemporaryPathIfStillOwned(temporaryPath, identity);
        throw;
    }

    flushFolder(destination.has_parent_path() ? destination.parent_path() : fs::path("."));
    // The saved file is the temporary one under its new name: record its status,
    // so that the next save does not take the new inode for someone else's change.
    FileVersion status = fileStatus(fd);
    temporary->descriptor.close();
    return status;
}

} // namespace

FileVersion saveDocument(const fs::path& destination, const WriteDocument& writeDocument,
                         const std::optional<LastSeenDestination>& lastSeen, InPlaceRewrite inPlace)
{
    try {
        return save(destination, writeDocument, lastSeen, inPlace);
    } catch (const QuorvaneError& error) {
        // A failed save says why in the system's words.
        throw error.withSystemReason();
    }
}

} // namespace SafeSave
