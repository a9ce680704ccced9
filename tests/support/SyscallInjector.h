#pragma once

#include "core/PosixCalls.h"

#include <cerrno>
#include <functional>

// Replaces POSIX calls of the file layer for the life of the object, then
// restores the table. Set any hook to intercept that call; an unset hook goes
// to the system. A hook calls real() to reach the system itself. One injector
// at a time; set the hooks before starting threads that use them.
class SyscallInjector {
public:
    SyscallInjector();
    ~SyscallInjector();
    SyscallInjector(const SyscallInjector&) = delete;
    SyscallInjector& operator=(const SyscallInjector&) = delete;

    static const PosixCalls::Table& real() { return PosixCalls::systemTable(); }

    std::function<int(const char*, int, mode_t)> open;
    std::function<ssize_t(int, void*, size_t)> read;
    std::function<ssize_t(int, const void*, size_t)> write;
    std::function<int(int, struct stat*)> fstat;
    std::function<int(int, const char*, struct stat*, int)> fstatat;
    std::function<int(int)> fsync;
    std::function<int(int, mode_t)> fchmod;
    std::function<int(int, off_t)> ftruncate;
    std::function<int(int, const char*, int, const char*, unsigned)> renameat2;
    std::function<int(const char*, const char*)> rename;
    std::function<int(const char*, const char*)> link;
    std::function<int(const char*)> unlink;
    std::function<int(int)> close;
    std::function<int(int, const char*, int, int)> faccessat;
    std::function<ssize_t(int, void*, size_t, off_t)> pread;
    std::function<int(int, uid_t, gid_t)> fchown;
    std::function<int(int, int, off_t, off_t)> fallocate;
    std::function<ssize_t(int, char*, size_t)> flistxattr;
    std::function<ssize_t(int, const char*, void*, size_t)> fgetxattr;
    std::function<int(int, const char*, const void*, size_t, int)> fsetxattr;
    std::function<ssize_t(const char*, char*, size_t)> llistxattr;
    std::function<ssize_t(const char*, const char*, void*, size_t)> lgetxattr;

private:
    PosixCalls::Table saved_;
};

// A hook body: fail with this errno.
inline int failWith(int error)
{
    errno = error;
    return -1;
}
