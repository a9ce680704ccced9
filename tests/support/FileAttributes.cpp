/*
 * Reads and writes extended attributes on the path itself, builds the byte form of an access
 * control list and runs work under another user. The bytes from accessAcl can be passed to
 * setAttribute as a value, and runAs forks so that the change of user never touches the calling
 * process.
 */
#include "FileAttributes.h"

#include <grp.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace FileAttributes {

std::optional<std::string> attribute(const std::filesystem::path& path, const std::string& name)
{
    const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0)
        return std::nullopt;
    std::string value(static_cast<size_t>(size), '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0)
        return std::nullopt;
    // The value may have shrunk between the two calls, so the second size counts. If it grew, the
    // second call fails and the answer is nothing.
    value.resize(static_cast<size_t>(got));
    return value;
}

bool setAttribute(const std::filesystem::path& path, const std::string& name, const std::string& value)
{
    return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

std::string accessAcl(const std::vector<AclEntry>& entries)
{
    std::string bytes;
    // Appends the low bytes of value first, so put(0x10, 2) gives 10 00.
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

int runAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int()>& work)
{
    // Output still buffered at the fork would be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The user changes last, because giving up root also gives up the right to set groups.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(255);
        int status = 1;
        try {
            status = work();
        } catch (...) {
            status = 2;
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // 255 is reserved for a failed change of user, so work must not return it.
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

} // namespace FileAttributes
