#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Extended attributes, access control lists and other users for the tests of
// what a replacing save keeps.
namespace FileAttributes {

// The attribute's value (the link itself, not followed); nothing when it is absent.
std::optional<std::string> attribute(const std::filesystem::path& path, const std::string& name);
// False when the file system does not take the attribute.
bool setAttribute(const std::filesystem::path& path, const std::string& name, const std::string& value);

struct AclEntry {
    uint16_t tag; // 1 owner, 2 named user, 4 owning group, 8 named group, 0x10 mask, 0x20 other
    uint16_t permissions; // 4 read, 2 write, 1 execute
    uint32_t id = 0xFFFFFFFF;
};
// The kernel's form of "system.posix_acl_access".
std::string accessAcl(const std::vector<AclEntry>& entries);

// Runs work in a child process acting as uid with the primary group gid and the
// supplementary groups; answers its exit status (work's answer: 0 for success),
// or -1 when the child could not become that user.
int runAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int()>& work);

} // namespace FileAttributes
