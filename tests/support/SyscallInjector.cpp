/*
 * Routes the file layer's POSIX calls through plain functions that look for a hook on the active
 * injector and otherwise go to the system. The constructor saves the call table and points its
 * entries at these trampolines, and the destructor puts the saved table back. The table holds
 * plain function pointers, which cannot carry an object, so the trampolines find the injector
 * through one global pointer. That is why two injectors cannot exist together.
 */
#include "SyscallInjector.h"

#include <cerrno>
#include <stdexcept>

namespace {

SyscallInjector* gActive = nullptr;

// Picks the hook and the system call by member pointer, so one body serves all signatures. Both
// returns must have the same type, because the return type is deduced from them.
template <typename Hook, typename Real, typename... Args>
auto dispatch(Hook SyscallInjector::*hook, Real PosixCalls::Table::*real, Args... args)
{
    if (gActive && (gActive->*hook))
        return (gActive->*hook)(args...);
    // Uses systemTable(), not table(): while an injector is active, table() holds the trampolines,
    // and the call would come straight back here.
    return (PosixCalls::systemTable().*real)(args...);
}

// Strips the parentheses from an argument list. The list travels as (p, f, m) so that its commas
// do not split it into several macro arguments, and reaches dispatch as p, f, m.
#define QUORVANE_UNPAREN(...) __VA_ARGS__
#define QUORVANE_TRAMPOLINE(name, ret, params, args)                                                                   \
    ret name##Trampoline params                                                                                        \
    {                                                                                                                  \
        return dispatch(&SyscallInjector::name, &PosixCalls::Table::name, QUORVANE_UNPAREN args);                      \
    }

// A new call needs a line here, a hook of the same name in the class and an assignment in the
// constructor. Without the assignment its hook is never reached.
QUORVANE_TRAMPOLINE(open, int, (const char* p, int f, mode_t m), (p, f, m))
QUORVANE_TRAMPOLINE(read, ssize_t, (int fd, void* b, size_t n), (fd, b, n))
QUORVANE_TRAMPOLINE(write, ssize_t, (int fd, const void* b, size_t n), (fd, b, n))
QUORVANE_TRAMPOLINE(fstat, int, (int fd, struct stat* st), (fd, st))
QUORVANE_TRAMPOLINE(fstatat, int, (int d, const char* p, struct stat* st, int f), (d, p, st, f))
QUORVANE_TRAMPOLINE(fsync, int, (int fd), (fd))
QUORVANE_TRAMPOLINE(fchmod, int, (int fd, mode_t m), (fd, m))
QUORVANE_TRAMPOLINE(ftruncate, int, (int fd, off_t l), (fd, l))
QUORVANE_TRAMPOLINE(renameat2, int, (int a, const char* b, int c, const char* d, unsigned f), (a, b, c, d, f))
QUORVANE_TRAMPOLINE(rename, int, (const char* a, const char* b), (a, b))
QUORVANE_TRAMPOLINE(link, int, (const char* a, const char* b), (a, b))
QUORVANE_TRAMPOLINE(unlink, int, (const char* p), (p))
QUORVANE_TRAMPOLINE(close, int, (int fd), (fd))
QUORVANE_TRAMPOLINE(faccessat, int, (int d, const char* p, int m, int f), (d, p, m, f))
QUORVANE_TRAMPOLINE(pread, ssize_t, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))
QUORVANE_TRAMPOLINE(fchown, int, (int fd, uid_t u, gid_t g), (fd, u, g))
QUORVANE_TRAMPOLINE(fallocate, int, (int fd, int m, off_t o, off_t l), (fd, m, o, l))
QUORVANE_TRAMPOLINE(flistxattr, ssize_t, (int fd, char* b, size_t n), (fd, b, n))
QUORVANE_TRAMPOLINE(fgetxattr, ssize_t, (int fd, const char* a, void* b, size_t n), (fd, a, b, n))
QUORVANE_TRAMPOLINE(fsetxattr, int, (int fd, const char* a, const void* b, size_t n, int f), (fd, a, b, n, f))
QUORVANE_TRAMPOLINE(llistxattr, ssize_t, (const char* p, char* b, size_t n), (p, b, n))
QUORVANE_TRAMPOLINE(lgetxattr, ssize_t, (const char* p, const char* a, void* b, size_t n), (p, a, b, n))

#undef QUORVANE_TRAMPOLINE
#undef QUORVANE_UNPAREN

} // namespace

SyscallInjector::SyscallInjector() : saved_(PosixCalls::table())
{
    // Thrown before the table is changed. The destructor does not run for an object whose
    // constructor threw, so the first injector stays in force.
    if (gActive)
        throw std::logic_error("only one SyscallInjector at a time");
    gActive = this;
    auto& t = PosixCalls::table();
    t.open = openTrampoline;
    t.read = readTrampoline;
    t.write = writeTrampoline;
    t.fstat = fstatTrampoline;
    t.fstatat = fstatatTrampoline;
    t.fsync = fsyncTrampoline;
    t.fchmod = fchmodTrampoline;
    t.ftruncate = ftruncateTrampoline;
    t.renameat2 = renameat2Trampoline;
    t.rename = renameTrampoline;
    t.link = linkTrampoline;
    t.unlink = unlinkTrampoline;
    t.close = closeTrampoline;
    t.faccessat = faccessatTrampoline;
    t.pread = preadTrampoline;
    t.fchown = fchownTrampoline;
    t.fallocate = fallocateTrampoline;
    t.flistxattr = flistxattrTrampoline;
    t.fgetxattr = fgetxattrTrampoline;
    t.fsetxattr = fsetxattrTrampoline;
    t.llistxattr = llistxattrTrampoline;
    t.lgetxattr = lgetxattrTrampoline;
}

SyscallInjector::~SyscallInjector()
{
    // The table is restored before the pointer is cleared, and hooks set on this object are
    // unreachable afterwards.
    PosixCalls::table() = saved_;
    gActive = nullptr;
}
