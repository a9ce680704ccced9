#pragma once

#include "base/FileVersion.h"
#include "core/FileDescriptor.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

// Output destinations, shared by the atomic output writer and the document's
// safe save: the checks of the destination and the temporary file's install.
namespace SecureFileAccess {

namespace fs = std::filesystem;

// "." + name + ".quorvane." + 36-character UUID + ".tmp"
inline constexpr int64_t temporaryNameOverhead = 51;

// 1212 symbolic link, 1210 not a regular file, 1211 parent not a directory, or
// the status POSIX error (a missing folder is ENOENT).
void validateOutputDestinationKind(const fs::path& destination);
// The destination as a regular file (link not followed); nothing when it is
// absent or of another type. Other status failures are raised.
std::optional<FileVersion> outputDestinationSnapshot(const fs::path& path);
// 1214 unless the path's snapshot exists and equals the expected one.
void validateOutputDestinationSnapshot(const fs::path& path, const FileVersion& expected);

// "." + name + ".quorvane." + uppercase UUID + ".tmp" in the destination's folder.
fs::path temporaryOutputPath(const fs::path& destination);

struct TemporaryOutputFile {
    fs::path path;
    FileDescriptor descriptor;
    FileIdentity identity;
};
// Creates a new temporary file beside the destination with O_EXCL|O_NOFOLLOW
// (the umask applies to creationMode). Failure of the create: POSIX errno,
// "Could not create the temporary output file securely." (the safe save
// inspects the errno for its in-place fallback). A failed fstat or a file that
// is not regular removes the just-created name again and raises.
TemporaryOutputFile createTemporaryOutputFile(const fs::path& destination, mode_t creationMode);
// 1215 unless the temporary path is still a regular file with this identity.
void validateTemporaryPathOwnership(const fs::path& temporaryPath, const FileIdentity& identity);
// Unlinks the temporary path only while it still has this identity; never fails.
void removeTemporaryPathIfStillOwned(const fs::path& temporaryPath, const FileIdentity& identity) noexcept;
// rename over an existing destination; failure raises atomicInstallError.
void replaceDestinationWithTemporaryFile(const fs::path& temporaryPath, const fs::path& destination);
// Exclusive install at an absent destination: renameat2(RENAME_NOREPLACE),
// falling back to link + unlink. EEXIST raises 1213, anything else atomicInstallError.
void installTemporaryFileWithoutReplacing(const fs::path& temporaryPath, const fs::path& destination);
// fsync of a folder after an install; EINVAL is ignored and a folder that cannot
// be opened is skipped. Other fsync failures: POSIX errno, "Could not flush the
// output folder to storage."
void flushFolder(const fs::path& folder);

} // namespace SecureFileAccess
