#include "core/FileAttributeCopy.h"

#include "core/FileAccessErrors.h"
#include "core/FileDescriptor.h"
#include "core/PosixCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace SecureFileAccess;

namespace FileAttributeCopy {
namespace {

const QString kPermissionsFailed = QStringLiteral("Could not preserve the existing output file permissions.");
const QString kOwnerFailed = QStringLiteral("Could not preserve the existing output file owner.");
const QString kAclFailed = QStringLiteral("Could not preserve the existing output file access control list.");

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The original as the copy reads it: through a descriptor of the very file seen,
// or, when it may not be opened for reading (a write-only file), by its path
// without following a link; its identity is checked either way.
class Original {
public:
    Original(const fs::path& path, const FileIdentity& expected) : path_(path)
    {
        descriptor_ = FileDescriptor(
            PosixCalls::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        const int result = descriptor_.isOpen() ? PosixCalls::fstat(descriptor_.get(), &status_)
                                                : PosixCalls::fstatat(AT_FDCWD, path.c_str(), &status_,
                                                                      AT_SYMLINK_NOFOLLOW);
        if (result != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                throw outputChangedDuringWriteError();
            throw QuorvaneError::fromErrno(kPermissionsFailed);
        }
        if (!S_ISREG(status_.st_mode) || static_cast<uint64_t>(status_.st_dev) != expected.device
            || static_cast<uint64_t>(status_.st_ino) != expected.inode)
            throw outputChangedDuringWriteError();
    }

    const struct stat& status() const { return status_; }

    // The attribute names, or nothing when they cannot be listed.
    std::optional<std::vector<std::string>> names() const
    {
        std::vector<char> buffer;
        for (;;) {
            const ssize_t size = list(nullptr, 0);
            if (size < 0)
                return std::nullopt;
            if (size == 0)
                return std::vector<std::string>{};
            buffer.resize(static_cast<size_t>(size));
            const ssize_t got = list(buffer.data(), buffer.size());
            if (got >= 0) {
                buffer.resize(static_cast<size_t>(got));
                break;
            }
            if (errno != ERANGE)
                return std::nullopt;
        }
        std::vector<std::string> result;
        for (size_t at = 0; at < buffer.size();) {
            const size_t length = strnlen(buffer.data() + at, buffer.size() - at);
            if (length > 0)
                result.emplace_back(buffer.data() + at, length);
            at += length + 1;
        }
        return result;
    }

    // The value; nothing with errno set when it cannot be read.
    std::optional<std::vector<char>> value(const char* name) const
    {
        std::vector<char> buffer;
        for (;;) {
            const ssize_t size = get(name, nullptr, 0);
            if (size < 0)
                return std::nullopt;
            buffer.resize(static_cast<size_t>(size));
            if (size == 0)
                return buffer;
            const ssize_t got = get(name, buffer.data(), buffer.size());
            if (got >= 0) {
                buffer.resize(static_cast<size_t>(got));
                return buffer;
            }
            if (errno != ERANGE)
                return std::nullopt;
        }
    }

private:
    ssize_t list(char* names, size_t size) const
    {
        return descriptor_.isOpen() ? PosixCalls::flistxattr(descriptor_.get(), names, size)
                                    : PosixCalls::llistxattr(path_.c_str(), names, size);
    }
    ssize_t get(const char* name, void* value, size_t size) const
    {
        return descriptor_.isOpen() ? PosixCalls::fgetxattr(descriptor_.get(), name, value, size)
                                    : PosixCalls::lgetxattr(path_.c_str(), name, value, size);
    }

    fs::path path_;
    FileDescriptor descriptor_;
    struct stat status_ {};
};

bool isRefusal(int error)
{
    // EINVAL: an id this user namespace cannot map.
    return error == EPERM || error == EINVAL;
}

void copyOwnerAndGroup(const struct stat& original, int fd)
{
    struct stat temporary {};
    if (PosixCalls::fstat(fd, &temporary) != 0)
        throw QuorvaneError::fromErrno(kOwnerFailed);
    if (temporary.st_uid == original.st_uid && temporary.st_gid == original.st_gid)
        return;
    if (PosixCalls::fchown(fd, original.st_uid, original.st_gid) == 0)
        return;
    if (!isRefusal(errno))
        throw QuorvaneError::fromErrno(kOwnerFailed);
    // Not allowed to give the file away: at least the group, which any member may set.
    if (temporary.st_gid != original.st_gid && PosixCalls::fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0
        && !isRefusal(errno))
        throw QuorvaneError::fromErrno(kOwnerFailed);
}

void copyAccessControlList(const Original& original, int fd)
{
    const std::optional<std::vector<char>> acl = original.value(kAccessAcl);
    if (!acl) {
        // None, or none on this file system: nothing grants more than the mode.
        if (errno == ENODATA || errno == ENOTSUP)
            return;
        throw QuorvaneError::fromErrno(kAclFailed);
    }
    if (PosixCalls::fsetxattr(fd, kAccessAcl, acl->data(), acl->size(), 0) != 0)
        throw QuorvaneError::fromErrno(kAclFailed);
}

} // namespace

mode_t newFileMode()
{
    // /proc tells the mask without changing it; umask() would, for every thread at once.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        constexpr std::string_view key = "Umask:";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        try {
            const unsigned long mask = std::stoul(line.substr(key.size()), nullptr, 8);
            return static_cast<mode_t>(0666 & ~mask);
        } catch (const std::exception&) {
            break;
        }
    }
    return 0600;
}

void applyNewFileMode(int temporaryDescriptor)
{
    if (PosixCalls::fchmod(temporaryDescriptor, newFileMode()) != 0)
        throw QuorvaneError::fromErrno(kPermissionsFailed);
}

void copyFromOriginal(const fs::path& originalPath, const FileIdentity& identity, int fd)
{
    const Original original(originalPath, identity);
    // The owner first: a change of owner may clear mode bits, which the mode then sets.
    copyOwnerAndGroup(original.status(), fd);
    if (PosixCalls::fchmod(fd, original.status().st_mode & 0777) != 0)
        throw QuorvaneError::fromErrno(kPermissionsFailed);

    // The access control list last: it sets the group bits from its mask, and
    // nothing after it may widen them again.
    bool hasAcl = false;
    if (const auto names = original.names()) {
        for (const std::string& name : *names) {
            if (name == kAccessAcl) {
                hasAcl = true;
                continue;
            }
            const auto value = original.value(name.c_str());
            // An attribute this user may not read or the file system may not
            // take (a security label, another's trusted data) is not copied.
            if (value)
                PosixCalls::fsetxattr(fd, name.c_str(), value->data(), value->size(), 0);
        }
    } else {
        // Unlisted attributes: the access control list is still looked for by name.
        hasAcl = true;
    }
    if (hasAcl)
        copyAccessControlList(original, fd);
}

} // namespace FileAttributeCopy
