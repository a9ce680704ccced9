#pragma once

#include "base/QuorvaneError.h"
#include "core/FileDescriptor.h"
#include "core/FileReservation.h"
#include "core/HugePageAllocator.h"
#include "core/ReadReservationHolder.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Everything that reads a whole file or writes one goes through this service:
// the process-wide read and output reservations, same-file identity, stable
// reads that refuse a file changing underneath them, the direct document write,
// and the destination checks and install steps shared by the atomic output
// writer and the document's safe save.
//
// Paths are absolute std::filesystem::path values whose bytes are used as they
// are (Linux names are bytes). Callers holding a URL convert it first; an empty
// path stands for a URL that is not a local file, and each operation answers it
// with its own "not a local file" error (1200, or 1205 for the document write),
// while protected lists and same-file tests simply skip it. A path containing a
// NUL byte fails as EINVAL.
namespace SecureFileAccess {

namespace fs = std::filesystem;

inline constexpr int64_t stableReadChunkByteCount = 1'048'576;
inline constexpr int64_t writeChunkByteCount = 8'388'608;
// "." + name + ".quorvane." + 36-character UUID + ".tmp"
inline constexpr int64_t temporaryNameOverhead = 51;

// ---- Value types -----------------------------------------------------------

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
using OutputDestinationIdentity = FileIdentity;

struct StableFileStatus {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t mode = 0;
    int64_t size = 0;
    int64_t modificationSeconds = 0;
    int64_t modificationNanoseconds = 0;
    int64_t changeSeconds = 0;
    int64_t changeNanoseconds = 0;
    friend bool operator==(const StableFileStatus&, const StableFileStatus&) = default;

    FileIdentity identity() const noexcept { return {device, inode}; }
    bool isRegularFile() const noexcept;
    bool isDirectory() const noexcept;
    bool isSymbolicLink() const noexcept;
    // Seconds since the epoch, as a document records its file's date.
    double modificationDate() const noexcept;
};

// A regular file's state as an output destination (the link itself, never followed).
struct OutputDestinationSnapshot {
    OutputDestinationIdentity identity;
    uint16_t permissionMode = 0; // st_mode & 0777
    uint32_t statusMode = 0;
    int64_t size = 0;
    int64_t modificationSeconds = 0;
    int64_t modificationNanoseconds = 0;
    int64_t changeSeconds = 0;
    int64_t changeNanoseconds = 0;
    friend bool operator==(const OutputDestinationSnapshot&, const OutputDestinationSnapshot&) = default;
};

// A whole file as read by a stable read, with the status it had throughout.
struct ReadSnapshot {
    ByteBuffer bytes;
    double modificationDate = 0;
    StableFileStatus status;
};

// ---- Errors raised at the interfaces ---------------------------------------

// 1200 "The selected item is not a local file URL." (read side)
QuorvaneError notLocalSelectedItemError();
// 1200 "The output destination is not a local file URL." (output side)
QuorvaneError notLocalOutputDestinationError();
// 1205 "Document output must be a local file URL."
QuorvaneError notLocalDocumentOutputError();
// 1204 "The file changed while it was being read. Try again."
QuorvaneError changedWhileReadingError();
// 1213: a file appeared at an output destination that was absent.
QuorvaneError outputAppearedDuringWriteError();
// 1214: the output destination changed, vanished or is no longer a regular file.
QuorvaneError outputChangedDuringWriteError();
// 1215: the temporary output no longer is the file created.
QuorvaneError temporaryOutputReplacedError();
// POSIX errno, "Could not install the completed output file atomically without overwriting an unexpected file."
QuorvaneError atomicInstallError(int errorNumber);

// ---- Paths, status and identity --------------------------------------------

// The last non-empty path component, decoded for messages.
QString displayName(const fs::path& path);
// weakly_canonical (symbolic links resolved), lexically normal on error, no trailing separator.
fs::path canonicalPath(const fs::path& path);

// Status of a path (fstatat); POSIX errno without description, EINVAL for an
// empty path or one containing a NUL byte.
StableFileStatus fileStatus(const fs::path& path, bool followSymlinks);
// Status of an open descriptor (fstat); POSIX errno without description.
StableFileStatus fileStatus(int descriptor);
// As fileStatus, but a missing path (ENOENT) answers nothing.
std::optional<StableFileStatus> fileStatusIfExists(const fs::path& path, bool followSymlinks);

// True when both paths name one file: equal canonical paths byte for byte, or
// equal device and inode (links followed). Never fails.
bool urlsReferToSameFile(const fs::path& first, const fs::path& second) noexcept;
// 1206 when the destination is one of the protected files, by canonical path or by identity.
void validateDistinctOutputURL(const fs::path& destination, const std::vector<fs::path>& protectedPaths);

// ---- Reservations ----------------------------------------------------------

// Counted read claim; 1208 while the file is reserved for output, 1209 when a count is exhausted.
std::shared_ptr<ReadReservation> reserveReadURL(const fs::path& path);
// Exclusive output claim; 1207 while anyone reads or writes the file.
std::shared_ptr<OutputReservation> reserveOutputURL(const fs::path& path);
// 1208 while the file is reserved for output; claims nothing.
void validateURLIsNotReservedForReading(const fs::path& path);

// ---- Stable reads ----------------------------------------------------------

// 1201 directory, 1203 not a regular file, 1202 not readable, or the stat's POSIX
// error. A final symbolic link is followed, as the read's open does.
void validateReadableFileURL(const fs::path& path);

// The whole file, without reservation or validation (the document read takes
// its own). 1203, 1204, 1205 and POSIX errors; after a failure nothing is kept.
ReadSnapshot stableBytes(const fs::path& path, std::optional<int64_t> maximumByteCount);
QByteArray stableData(const fs::path& path, std::optional<int64_t> maximumByteCount);

// Reserve, validate, read, release.
ReadSnapshot readSnapshot(const fs::path& path, std::optional<int64_t> maximumByteCount);
QByteArray readData(const fs::path& path, std::optional<int64_t> maximumByteCount);

namespace detail {
// The streaming form behind processStableFile: makeState(expected) once, then
// processChunk(chunk, offset) for each chunk in file order, before the stability checks.
void processStableFileChunks(const fs::path& path, std::optional<int64_t> maximumByteCount,
                             const std::function<void(int64_t)>& makeState,
                             const std::function<void(std::span<const uint8_t>, int64_t)>& processChunk);
} // namespace detail

// Streams a file through a caller state without holding it whole:
//   State makeState(int64_t byteCount);
//   void processChunk(State& state, std::span<const uint8_t> chunk, int64_t offset);
// Reserve, validate, stream, release. A read that turns out unstable discards the state.
template <typename MakeState, typename ProcessChunk>
auto processStableFile(const fs::path& path, std::optional<int64_t> maximumByteCount, MakeState&& makeState,
                       ProcessChunk&& processChunk) -> std::invoke_result_t<MakeState&, int64_t>
{
    using State = std::invoke_result_t<MakeState&, int64_t>;
    std::optional<State> state;
    detail::processStableFileChunks(
        path, maximumByteCount, [&](int64_t byteCount) { state.emplace(makeState(byteCount)); },
        [&](std::span<const uint8_t> chunk, int64_t offset) { processChunk(*state, chunk, offset); });
    return std::move(*state);
}

// ---- The document write ----------------------------------------------------

// Writes the document's bytes into a regular file (created when missing),
// refusing symbolic links and other file types before opening, then truncates,
// writes, fsyncs and closes. Takes no reservation. The safe save hands it an
// exclusive temporary file; only its fallback hands it the user's file.
void writeDocumentBytes(std::span<const uint8_t> bytes, const fs::path& path);

// ---- Output destinations (atomic writer and safe save) ---------------------

// 1212 symbolic link, 1210 not a regular file, 1211 parent not a directory, or
// the status POSIX error (a missing folder is ENOENT).
void validateOutputDestinationKind(const fs::path& destination);
// The destination as a regular file (link not followed); nothing when it is
// absent or of another type. Other status failures are raised.
std::optional<OutputDestinationSnapshot> outputDestinationSnapshot(const fs::path& path);
// 1214 unless the path's snapshot exists and equals the expected one.
void validateOutputDestinationSnapshot(const fs::path& path, const OutputDestinationSnapshot& expected);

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

template <>
struct std::hash<SecureFileAccess::FileIdentity> {
    std::size_t operator()(const SecureFileAccess::FileIdentity& identity) const noexcept
    {
        const uint64_t h = identity.device * 0x9E3779B97F4A7C15ull ^ identity.inode;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
