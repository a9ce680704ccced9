#pragma once

#include "base/FileVersion.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

// Paths, the status of files and whether two paths name one file.
namespace SecureFileAccess {

namespace fs = std::filesystem;

using ::FileIdentity;

// A path the kernel can be handed: not empty and without an embedded NUL.
bool hasFileSystemRepresentation(const fs::path& path);

// The last non-empty path component, decoded for messages.
QString displayName(const fs::path& path);
// weakly_canonical (symbolic links resolved), lexically normal on error, no trailing separator.
fs::path canonicalPath(const fs::path& path);

// Status of a path (fstatat); POSIX errno without description, EINVAL for an
// empty path or one containing a NUL byte.
FileVersion fileStatus(const fs::path& path, bool followSymlinks);
// Status of an open descriptor (fstat); POSIX errno without description.
FileVersion fileStatus(int descriptor);
// As fileStatus, but a missing path (ENOENT) answers nothing.
std::optional<FileVersion> fileStatusIfExists(const fs::path& path, bool followSymlinks);
// The identity of the file a path names (links followed); nothing when its status cannot be read.
std::optional<FileIdentity> identityIfReadable(const fs::path& path);

// True when both paths name one file: equal canonical paths byte for byte, or
// equal device and inode (links followed). Never fails.
bool urlsReferToSameFile(const fs::path& first, const fs::path& second) noexcept;
// 1206 when the destination is one of the protected files, by canonical path or by identity.
void validateDistinctOutputURL(const fs::path& destination, const std::vector<fs::path>& protectedPaths);

} // namespace SecureFileAccess
