/*
 * Routes the file layer's system calls through gTable, which starts as a copy of the real calls in
 * kSystem. The wrappers share one retry loop for EINTR, while closeOnce goes straight to the
 * table. Replacing an entry through table() affects every later call in the process that uses it,
 * and no lock guards the table. writeAll and readFully are built on the write and read wrappers,
 * so they inherit both the retry and any replaced entry.
 */
#include "core/PosixCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace PosixCalls {
namespace {

// The C library declares open and openat with variable arguments, so their addresses do not fit
// the table's pointer types; these adapters have the exact signature.
int sysOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int sysOpenat(int dirfd, const char* path, int flags, mode_t mode) { return ::openat(dirfd, path, flags, mode); }
int sysRenameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags)
{
#ifdef SYS_renameat2
    // Calling the kernel by number works even where the C library offers no renameat2 function.
    return static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
#else
    (void)olddirfd; (void)oldpath; (void)newdirfd; (void)newpath; (void)flags;
    // Reported as a kernel without the call would, so installTemporaryFileWithoutReplacing moves
    // on to its hard link.
    errno = ENOSYS;
    return -1;
#endif
}

// The entries are matched to Table by position. Neighbours such as rename and link have the same
// type, so swapping them would still compile; keep the order equal to the struct's.
const Table kSystem = {
    sysOpen, sysOpenat, ::read, ::pread, ::write, ::fstat, ::fstatat, ::fsync, ::fchmod, ::ftruncate,
    sysRenameat2, ::rename, ::link, ::unlink, ::close, ::faccessat, ::fchown, ::fallocate,
    ::flistxattr, ::fgetxattr, ::fsetxattr, ::llistxattr, ::lgetxattr,
};

Table gTable = kSystem;

// The result type follows the call, so int and ssize_t functions share the loop. errno is read
// straight after the call, before anything else can change it.
template <typename F>
auto retrying(F&& call)
{
    for (;;) {
        auto result = call();
        if (result == -1 && errno == EINTR)
            continue;
        return result;
    }
}

} // namespace

// Hands out the live table for modification, not a copy; systemTable() supplies the values to
// restore.
Table& table() noexcept { return gTable; }
const Table& systemTable() noexcept { return kSystem; }

int open(const char* path, int flags, mode_t mode) { return retrying([&] { return gTable.open(path, flags, mode); }); }
int openat(int dirfd, const char* path, int flags, mode_t mode)
{
    return retrying([&] { return gTable.openat(dirfd, path, flags, mode); });
}
ssize_t read(int fd, void* buffer, size_t count) { return retrying([&] { return gTable.read(fd, buffer, count); }); }
ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    return retrying([&] { return gTable.pread(fd, buffer, count, offset); });
}
ssize_t write(int fd, const void* buffer, size_t count) { return retrying([&] { return gTable.write(fd, buffer, count); }); }
int fstat(int fd, struct stat* st) { return retrying([&] { return gTable.fstat(fd, st); }); }
int fstatat(int dirfd, const char* path, struct stat* st, int flags)
{
    return retrying([&] { return gTable.fstatat(dirfd, path, st, flags); });
}
int fsync(int fd) { return retrying([&] { return gTable.fsync(fd); }); }
int fchmod(int fd, mode_t mode) { return retrying([&] { return gTable.fchmod(fd, mode); }); }
int ftruncate(int fd, off_t length) { return retrying([&] { return gTable.ftruncate(fd, length); }); }
int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags)
{
    return retrying([&] { return gTable.renameat2(olddirfd, oldpath, newdirfd, newpath, flags); });
}
int rename(const char* oldpath, const char* newpath) { return retrying([&] { return gTable.rename(oldpath, newpath); }); }
int link(const char* oldpath, const char* newpath) { return retrying([&] { return gTable.link(oldpath, newpath); }); }
int unlink(const char* path) { return retrying([&] { return gTable.unlink(path); }); }
int faccessat(int dirfd, const char* path, int mode, int flags)
{
    return retrying([&] { return gTable.faccessat(dirfd, path, mode, flags); });
}
int fchown(int fd, uid_t owner, gid_t group) { return retrying([&] { return gTable.fchown(fd, owner, group); }); }
int fallocate(int fd, int mode, off_t offset, off_t length)
{
    return retrying([&] { return gTable.fallocate(fd, mode, offset, length); });
}
ssize_t flistxattr(int fd, char* names, size_t size) { return retrying([&] { return gTable.flistxattr(fd, names, size); }); }
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size)
{
    return retrying([&] { return gTable.fgetxattr(fd, name, value, size); });
}
int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    return retrying([&] { return gTable.fsetxattr(fd, name, value, size, flags); });
}
ssize_t llistxattr(const char* path, char* names, size_t size)
{
    return retrying([&] { return gTable.llistxattr(path, names, size); });
}
ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size)
{
    return retrying([&] { return gTable.lgetxattr(path, name, value, size); });
}
// A repeated close could hit a descriptor number that another thread has been given in the
// meantime.
int closeOnce(int fd) noexcept { return gTable.close(fd); }

// With 10 bytes to write and a first call that takes 4, the next call starts at byte 4 with 6
// left. A count of 0 succeeds without any call.
bool writeAll(int fd, const void* buffer, size_t count)
{
    auto* p = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t written = write(fd, p, count);
        if (written < 0)
            return false;
        if (written == 0) {
            // A write that takes nothing sets no errno and could repeat forever, so it is turned
            // into an error the caller can report.
            errno = EIO;
            return false;
        }
        p += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

int64_t readFully(int fd, void* buffer, size_t count)
{
    auto* p = static_cast<unsigned char*>(buffer);
    size_t total = 0;
    while (total < count) {
        const ssize_t got = read(fd, p + total, count - total);
        // An error discards the count of bytes already read, although they are in the buffer.
        if (got < 0)
            return -1;
        // End of file is not an error: asking for 100 bytes of a 30-byte file answers 30, so
        // callers must compare the result with count.
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(total);
}

} // namespace PosixCalls
