#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Thin wrappers over the POSIX calls the file layer uses. Each repeats a call
// interrupted by EINTR (close excepted) and leaves errno as the call set it.
// Every call goes through one table of function pointers so that tests can
// inject failures; production code only pays an indirect call.
namespace PosixCalls {

struct Table {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*openat)(int dirfd, const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*fstat)(int fd, struct stat* st);
    int (*fstatat)(int dirfd, const char* path, struct stat* st, int flags);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*ftruncate)(int fd, off_t length);
    int (*renameat2)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags);
    int (*rename)(const char* oldpath, const char* newpath);
    int (*link)(const char* oldpath, const char* newpath);
    int (*unlink)(const char* path);
    int (*close)(int fd);
    int (*faccessat)(int dirfd, const char* path, int mode, int flags);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    ssize_t (*flistxattr)(int fd, char* names, size_t size);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    ssize_t (*llistxattr)(const char* path, char* names, size_t size);
    ssize_t (*lgetxattr)(const char* path, const char* name, void* value, size_t size);
};

// The table in force; tests replace entries and restore the original afterwards.
Table& table() noexcept;
const Table& systemTable() noexcept;

int open(const char* path, int flags, mode_t mode = 0);
int openat(int dirfd, const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t write(int fd, const void* buffer, size_t count);
int fstat(int fd, struct stat* st);
int fstatat(int dirfd, const char* path, struct stat* st, int flags);
int fsync(int fd);
int fchmod(int fd, mode_t mode);
int ftruncate(int fd, off_t length);
int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags);
int rename(const char* oldpath, const char* newpath);
int link(const char* oldpath, const char* newpath);
int unlink(const char* path);
int faccessat(int dirfd, const char* path, int mode, int flags);
int fchown(int fd, uid_t owner, gid_t group);
int fallocate(int fd, int mode, off_t offset, off_t length);
ssize_t flistxattr(int fd, char* names, size_t size);
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size);
int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags);
ssize_t llistxattr(const char* path, char* names, size_t size);
ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size);
// Called once, never repeated: after EINTR the descriptor is already released on Linux.
int closeOnce(int fd) noexcept;

// Writes every byte (short writes continue); false with errno set on failure.
bool writeAll(int fd, const void* buffer, size_t count);
// Reads until count bytes or end of file; the number read, or -1 with errno set.
int64_t readFully(int fd, void* buffer, size_t count);

} // namespace PosixCalls
