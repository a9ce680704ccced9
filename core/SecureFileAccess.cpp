/*
 * Reads, writes and installs files while watching for other operations that touch them meanwhile.
 * A process-wide registry, keyed by canonical path and by device and inode, keeps readers and
 * writers of one file apart within the process. The reserved reads take a reservation, check the
 * kind of file, then run stableContents, which feeds a sink and compares the file's status before
 * and after. An output is created under a temporary name, checked for ownership, renamed or linked
 * into place, and its folder is flushed. Errors raised here carry either an errno value or an
 * application code from 1200 to 1215.
 */
#include "core/SecureFileAccess.h"

#include "base/CanonicalPath.h"

#include "core/PosixCalls.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#ifndef RENAME_NOREPLACE
// Fallback for C library headers that lack the flag; the value is the one the Linux kernel uses
// for renameat2.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace SecureFileAccess {

namespace {

QuorvaneError appError(int64_t code, const QString& text)
{
    return QuorvaneError::app(code, text);
}

// A path the kernel can be handed: not empty and without an embedded NUL.
bool hasFileSystemRepresentation(const fs::path& path)
{
    // A std::string can hold a NUL, but c_str() hands the kernel only what precedes it: "a", NUL,
    // "b" would name the file "a".
    const auto& text = path.native();
    return !text.empty() && text.find('\0') == std::string::npos;
}

StableFileStatus statusFrom(const struct stat& st)
{
    StableFileStatus status;
    status.device = static_cast<uint64_t>(st.st_dev);
    status.inode = static_cast<uint64_t>(st.st_ino);
    status.mode = static_cast<uint32_t>(st.st_mode);
    status.size = static_cast<int64_t>(st.st_size);
    status.modificationSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    status.modificationNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    // The change time also moves on attribute changes and cannot be set by a program as the
    // modification time can, so it can reveal an edit whose modification time was put back.
    status.changeSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    status.changeNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return status;
}

// Follows symbolic links, so the identity is the target's. A failed status call, a missing file
// included, gives none, and callers then have only the path to compare.
std::optional<FileIdentity> identityIfReadable(const fs::path& path)
{
    try {
        return fileStatus(path, true).identity();
    } catch (const QuorvaneError&) {
        return std::nullopt;
    }
}

fs::path parentFolder(const fs::path& path)
{
    // A bare name such as "out.bin" has an empty parent, which the kernel would refuse, so the
    // current folder is named explicitly.
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// ---- Registry ----

struct ReservationKeys {
    // Catches the same file named again, even when it does not exist yet and has no inode.
    std::string canonicalPath;
    // Catches hard links, whose canonical paths differ while device and inode agree. Empty when
    // the status could not be read.
    std::optional<FileIdentity> identity;
};

// Callers build the keys before taking the registry lock, so no file system call runs under it.
// The release handler keeps a copy, so it gives back exactly what was claimed even if the path
// names another inode by then.
ReservationKeys reservationKeys(const fs::path& path)
{
    ReservationKeys keys;
    keys.identity = identityIfReadable(path);
    keys.canonicalPath = canonicalPath(path).native();
    return keys;
}

QuorvaneError beingWrittenError(const QString& name)
{
    return appError(1208, name + QStringLiteral(" is currently being written by another save or export. Wait for that "
                                                "operation to finish before opening or reading it."));
}

} // namespace

namespace detail {

// One per process, never destroyed: documents may still release reservations
// while static objects are torn down at exit.
struct FileReservationRegistry {
    // Guards the four containers below. It is not recursive, so nothing that takes it may be
    // called while it is held.
    std::mutex lock;
    // Output claims are exclusive, so a set is enough; reads may overlap and need the counts
    // below.
    std::unordered_set<std::string> outputPaths;
    std::unordered_set<FileIdentity> outputIdentities;
    std::unordered_map<std::string, int64_t> readPathCounts;
    std::unordered_map<FileIdentity, int64_t> readIdentityCounts;

    static FileReservationRegistry& shared()
    {
        static auto* registry = new FileReservationRegistry;
        return *registry;
    }

    // Drops an entry instead of storing zero: a count of 2 becomes 1, and a count of 1 is erased.
    // The maps therefore hold only files with live readers, and countOf reads a missing key as 0.
    template <typename Map, typename Key>
    static void decrement(Map& counts, const Key& key)
    {
        const auto it = counts.find(key);
        if (it == counts.end())
            return;
        if (it->second >= 2)
            --it->second;
        else
            counts.erase(it);
    }

    template <typename Map, typename Key>
    static int64_t countOf(const Map& counts, const Key& key)
    {
        const auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    }

    // The caller must hold the lock. One matching key is enough: a hard link under another name is
    // found by identity, a file not yet created by path alone.
    bool isReservedForOutput(const ReservationKeys& keys) const
    {
        return outputPaths.count(keys.canonicalPath) != 0
               || (keys.identity && outputIdentities.count(*keys.identity) != 0);
    }

    std::shared_ptr<ReadReservation> reserveRead(const ReservationKeys& keys, const QString& name)
    {
        {
            // The check and the counting share one hold of the lock; otherwise an output claim
            // could slip in between them.
            std::lock_guard guard(lock);
            if (isReservedForOutput(keys))
                throw beingWrittenError(name);
            const int64_t pathCount = countOf(readPathCounts, keys.canonicalPath);
            const int64_t identityCount = keys.identity ? countOf(readIdentityCounts, *keys.identity) : 0;
            // Tested before either map changes, so the additions below cannot overflow and a
            // refusal leaves nothing to undo.
            if (pathCount == INT64_MAX || identityCount == INT64_MAX)
                throw appError(1209, QStringLiteral("Too many concurrent read operations are active for ") + name
                                         + QStringLiteral(". Wait for existing operations to finish and try again."));
            readPathCounts[keys.canonicalPath] = pathCount + 1;
            if (keys.identity) {
                // This insertion may run out of memory. The path count is then taken back, or the
                // path would stay marked as being read with no reservation to release it.
                try {
                    readIdentityCounts[*keys.identity] = identityCount + 1;
                } catch (...) {
                    decrement(readPathCounts, keys.canonicalPath);
                    throw;
                }
            }
        }
        // The keys are captured by value because the handler runs long after this call's arguments
        // are gone.
        auto handler = [keys] {
            auto& registry = shared();
            std::lock_guard guard(registry.lock);
            decrement(registry.readPathCounts, keys.canonicalPath);
            if (keys.identity)
                decrement(registry.readIdentityCounts, *keys.identity);
        };
        // Must come after the block that holds the lock: if the allocation fails, makeReservation
        // calls the handler, which locks the same mutex and would deadlock.
        return makeReservation<ReadReservation>(std::move(handler));
    }

    std::shared_ptr<OutputReservation> reserveOutput(const ReservationKeys& keys, const QString& name)
    {
        {
            std::lock_guard guard(lock);
            // An output needs the file to itself. With two readers the count is 2, and the claim
            // is refused until both have released; another writer refuses it as well.
            const bool busy = isReservedForOutput(keys) || countOf(readPathCounts, keys.canonicalPath) >= 1
                              || (keys.identity && countOf(readIdentityCounts, *keys.identity) > 0);
            if (busy)
                throw appError(1207, QStringLiteral("Another operation is already reading or writing ") + name
                                         + QStringLiteral(". Choose a different destination or wait for that "
                                                          "operation to finish."));
            outputPaths.insert(keys.canonicalPath);
            if (keys.identity) {
                // As with reads, a failed second insertion takes back the first, so the path does
                // not stay blocked for the life of the process.
                try {
                    outputIdentities.insert(*keys.identity);
                } catch (...) {
                    outputPaths.erase(keys.canonicalPath);
                    throw;
                }
            }
        }
        auto handler = [keys] {
            auto& registry = shared();
            std::lock_guard guard(registry.lock);
            registry.outputPaths.erase(keys.canonicalPath);
            if (keys.identity)
                registry.outputIdentities.erase(*keys.identity);
        };
        // Built with the lock given up, for the same reason as in reserveRead.
        return makeReservation<OutputReservation>(std::move(handler));
    }

    // The claim is already counted here, so a failing allocation must give it back.
    template <typename Reservation, typename Handler>
    static std::shared_ptr<Reservation> makeReservation(Handler handler)
    {
        try {
            return std::shared_ptr<Reservation>(new Reservation(handler));
        } catch (...) {
            handler();
            throw;
        }
    }
};

} // namespace detail

// ---- Value helpers ----

bool StableFileStatus::isRegularFile() const noexcept { return S_ISREG(mode); }
bool StableFileStatus::isDirectory() const noexcept { return S_ISDIR(mode); }
bool StableFileStatus::isSymbolicLink() const noexcept { return S_ISLNK(mode); }
double StableFileStatus::modificationDate() const noexcept
{
    // For display rather than comparison: 10 s and 500,000,000 ns give 10.5, but a double cannot
    // hold present-day seconds to the nanosecond, so exact checks use the integer fields.
    return static_cast<double>(modificationSeconds) + static_cast<double>(modificationNanoseconds) / 1e9;
}

// ---- Errors ----

QuorvaneError notLocalSelectedItemError()
{
    return appError(1200, QStringLiteral("The selected item is not a local file URL."));
}

QuorvaneError notLocalOutputDestinationError()
{
    return appError(1200, QStringLiteral("The output destination is not a local file URL."));
}

QuorvaneError notLocalDocumentOutputError()
{
    return appError(1205, QStringLiteral("Document output must be a local file URL."));
}

QuorvaneError changedWhileReadingError()
{
    return appError(1204, QStringLiteral("The file changed while it was being read. Try again."));
}

QuorvaneError outputAppearedDuringWriteError()
{
    return appError(1213, QStringLiteral("Another file appeared at the output destination while the export was being "
                                         "prepared. Nothing was overwritten; choose the destination again."));
}

QuorvaneError outputChangedDuringWriteError()
{
    return appError(1214, QStringLiteral("The output file changed or was replaced by another process while the export "
                                         "was running. Nothing was overwritten; choose the destination again."));
}

QuorvaneError temporaryOutputReplacedError()
{
    return appError(1215, QStringLiteral("The temporary output file was replaced or moved by another process before "
                                         "the export completed. Nothing was installed."));
}

// Takes the error number as an argument so that callers can pass an errno saved before other calls
// overwrite it.
QuorvaneError atomicInstallError(int errorNumber)
{
    return QuorvaneError::posix(errorNumber, QStringLiteral("Could not install the completed output file atomically "
                                                            "without overwriting an unexpected file."));
}

// ---- Paths, status and identity ----

QString displayName(const fs::path& path)
{
    std::string text = path.native();
    // With a trailing slash filename() would be empty, so "/data/logs/" is cut to "/data/logs" and
    // shown as "logs". The size test keeps a lone "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const fs::path trimmed(text);
    std::string name = trimmed.filename().native();
    // The root has no file name, so "/" is shown as itself.
    if (name.empty())
        name = text;
    return QFile::decodeName(QByteArray::fromStdString(name));
}

fs::path canonicalPath(const fs::path& path)
{
    return canonicalFilePath(path);
}

// With followSymlinks the answer describes the link's target, and a dangling link fails with
// ENOENT; without it the link itself is described.
StableFileStatus fileStatus(const fs::path& path, bool followSymlinks)
{
    if (!hasFileSystemRepresentation(path))
        throw QuorvaneError::posix(EINVAL);
    struct stat st {};
    if (PosixCalls::fstatat(AT_FDCWD, path.c_str(), &st, followSymlinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        throw QuorvaneError::fromErrno();
    return statusFrom(st);
}

// Describes the file that was opened, even after its path has been renamed or replaced.
// stableContents compares this with the path's status for that reason.
StableFileStatus fileStatus(int descriptor)
{
    struct stat st {};
    if (PosixCalls::fstat(descriptor, &st) != 0)
        throw QuorvaneError::fromErrno();
    return statusFrom(st);
}

std::optional<StableFileStatus> fileStatusIfExists(const fs::path& path, bool followSymlinks)
{
    try {
        return fileStatus(path, followSymlinks);
    } catch (const QuorvaneError& error) {
        // Only ENOENT means absent. A failure such as EACCES is passed on, so that a destination
        // that cannot be inspected is not taken for a free one.
        if (error.is(QuorvaneError::posixDomain, ENOENT))
            return std::nullopt;
        throw;
    }
}

// Compares canonical paths first, then identities, which also finds hard links. Failures are
// swallowed and give false, so false means only that the two were not shown to be the same file.
bool urlsReferToSameFile(const fs::path& first, const fs::path& second) noexcept
{
    try {
        if (first.empty() || second.empty())
            return false;
        if (canonicalPath(first).native() == canonicalPath(second).native())
            return true;
        const auto a = identityIfReadable(first);
        const auto b = identityIfReadable(second);
        return a && b && *a == *b;
    } catch (...) {
        return false;
    }
}

void validateDistinctOutputURL(const fs::path& destination, const std::vector<fs::path>& protectedPaths)
{
    if (destination.empty())
        throw notLocalOutputDestinationError();
    const std::string destinationPath = canonicalPath(destination).native();
    // Empty for a destination that does not exist yet; the loop then has only canonical paths to
    // compare.
    const std::optional<FileIdentity> destinationIdentity = identityIfReadable(destination);
    for (const auto& protectedPath : protectedPaths) {
        if (protectedPath.empty())
            continue;
        bool matches = canonicalPath(protectedPath).native() == destinationPath;
        // The identity is looked up only when the paths differ, which saves a status call and
        // still catches a hard link to an open document.
        if (!matches && destinationIdentity) {
            const auto identity = identityIfReadable(protectedPath);
            matches = identity && *identity == *destinationIdentity;
        }
        if (matches)
            throw appError(1206, QStringLiteral("Choose a different output destination. Writing to ")
                                     + displayName(destination)
                                     + QStringLiteral(" would overwrite an open document or another input file."));
    }
}

// ---- Reservations ----

std::shared_ptr<ReadReservation> reserveReadURL(const fs::path& path)
{
    if (path.empty())
        throw notLocalSelectedItemError();
    return detail::FileReservationRegistry::shared().reserveRead(reservationKeys(path), displayName(path));
}

std::shared_ptr<OutputReservation> reserveOutputURL(const fs::path& path)
{
    if (path.empty())
        throw notLocalOutputDestinationError();
    return detail::FileReservationRegistry::shared().reserveOutput(reservationKeys(path), displayName(path));
}

// A momentary check that claims nothing: an output reservation may be made right after it returns.
// Code that needs the file to stay free of writers has to hold a reservation from reserveReadURL.
void validateURLIsNotReservedForReading(const fs::path& path)
{
    if (path.empty())
        throw notLocalSelectedItemError();
    const ReservationKeys keys = reservationKeys(path);
    auto& registry = detail::FileReservationRegistry::shared();
    // The result is carried out of the locked block so that the error text is built without
    // holding up other threads.
    bool reserved;
    {
        std::lock_guard guard(registry.lock);
        reserved = registry.isReservedForOutput(keys);
    }
    if (reserved)
        throw beingWrittenError(displayName(path));
}

// ---- Stable reads ----

namespace {

QuorvaneError exceedsLimitError(int64_t maximumByteCount)
{
    return appError(1205, QStringLiteral("The selected file exceeds the safe in-memory limit of ")
                              + QString::number(maximumByteCount) + QStringLiteral(" bytes."));
}

QuorvaneError readFailedError(int errorNumber)
{
    return QuorvaneError::posix(errorNumber, QStringLiteral("Could not read the selected file."));
}

// Where a stable read puts its chunks: the byte form reads straight into the
// final buffer, the streaming form into one reused chunk.
class StableContentSink {
public:
    virtual ~StableContentSink() = default;
    // Called once, before space or append, with the size found at opening. An empty file gives 0,
    // and neither space nor append follows.
    virtual void make(int64_t expected) = 0;
    // Room for up to request bytes at the end of the content.
    virtual uint8_t* space(int64_t request) = 0;
    // Takes the number of bytes the read delivered, which may be less than was requested but is
    // above zero.
    virtual void append(int64_t count) = 0;
    // Drives the read loop, so it has to rise by exactly what append was given; otherwise the loop
    // would not end or would stop too early.
    virtual int64_t byteCount() const = 0;
};

struct StableReadHandle {
    FileDescriptor descriptor;
    // Taken from the descriptor just after opening; later statuses are measured against it.
    StableFileStatus status;
};

// O_NONBLOCK keeps the open from waiting for a writer when the path turns out to be a FIFO. The
// FIFO is then refused by the regular file check.
StableReadHandle openStableReadHandle(const fs::path& path)
{
    const QString openFailed = QStringLiteral("Could not open the selected file for reading.");
    if (!hasFileSystemRepresentation(path))
        throw QuorvaneError::posix(EINVAL, openFailed);
    // No O_NOFOLLOW: a final symbolic link is read through, as validation allows.
    FileDescriptor descriptor(PosixCalls::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.isOpen())
        throw QuorvaneError::fromErrno(openFailed);
    const StableFileStatus status = fileStatus(descriptor.get());
    StableReadHandle handle{std::move(descriptor), status};
    // Checks the opened file and not the path, so a file swapped in after validateReadableFileURL
    // is judged as well.
    if (!handle.status.isRegularFile())
        throw appError(1203, QStringLiteral("Only regular files can be opened as binary documents."));
    return handle;
}

// Repeats the regular file test because it is also given the later status taken when a file has
// grown.
int64_t byteSize(const StableFileStatus& status)
{
    if (!status.isRegularFile() || status.size < 0)
        throw appError(1203, QStringLiteral("Only regular files with a supported size can be opened as binary "
                                            "documents."));
    return status.size;
}

// Opens once, reads up to the size the descriptor's status gave, probes for
// growth, and accepts the content only when the descriptor and the path both
// still show the first status. Answers that status.
StableFileStatus stableContents(const fs::path& path, std::optional<int64_t> maximumByteCount, StableContentSink& sink)
{
    // A limit of 0 is valid and admits only an empty file; a negative one is refused before the
    // file is opened.
    if (maximumByteCount && *maximumByteCount < 0)
        throw appError(1205, QStringLiteral("The file size limit is invalid."));
    StableReadHandle handle = openStableReadHandle(path);
    const int fd = handle.descriptor.get();
    const StableFileStatus& initial = handle.status;
    const int64_t expected = byteSize(initial);
    if (maximumByteCount && expected > *maximumByteCount)
        throw exceedsLimitError(*maximumByteCount);

    // Runs after the limit check, so an oversized file is refused before memory is set aside. With
    // a limit of 100, a size of 100 passes and 101 does not.
    sink.make(expected);
    while (sink.byteCount() < expected) {
        // Capped by what remains, so a read cannot run past the buffer sized by make. A short read
        // is simply continued on the next turn.
        const int64_t request = std::min(expected - sink.byteCount(), stableReadChunkByteCount);
        const ssize_t got = PosixCalls::read(fd, sink.space(request), static_cast<size_t>(request));
        if (got < 0)
            throw readFailedError(errno);
        // The file ended early because it shrank. The final comparison finds too few bytes and
        // reports the change.
        if (got == 0)
            break;
        sink.append(got);
    }

    // One more byte is tried at the expected end: after 10 of 10 bytes, an eleventh means the file
    // grew. Files under /proc that report size 0 yet deliver data are refused here too.
    if (sink.byteCount() == expected) {
        uint8_t probe = 0;
        const ssize_t got = PosixCalls::read(fd, &probe, 1);
        if (got < 0)
            throw readFailedError(errno);
        if (got > 0) {
            bool pastLimit = false;
            if (maximumByteCount) {
                try {
                    // Tells apart two outcomes for the user: with a limit of 100, a file opened at
                    // 90 bytes and now at 120 is too large, so advice to try again would not help.
                    pastLimit = byteSize(fileStatus(fd)) > *maximumByteCount;
                } catch (const QuorvaneError&) {
                    // A probe whose status cannot be read is still a changed file.
                }
            }
            if (pastLimit)
                throw exceedsLimitError(*maximumByteCount);
            throw changedWhileReadingError();
        }
    }

    // Both views are needed. The descriptor shows edits made to the opened file, while the path
    // shows that another file was renamed over it.
    const StableFileStatus handleStatus = fileStatus(fd);
    std::optional<StableFileStatus> pathStatus;
    try {
        // Follows links because the open did; a link pointed elsewhere meanwhile now shows a
        // different inode.
        pathStatus = fileStatus(path, true);
    } catch (const QuorvaneError&) {
        throw changedWhileReadingError();
    }
    if (sink.byteCount() != expected || handleStatus != initial || *pathStatus != initial)
        throw changedWhileReadingError();
    return initial;
}

class ByteBufferSink final : public StableContentSink {
public:
    void make(int64_t expected) override
    {
        // Default-initialised elements: sizing does not touch the pages, the reads do.
        bytes.resize(static_cast<size_t>(expected));
    }
    // The request can be ignored: make sized the buffer for the whole file, and the read loop does
    // not ask for more than remains.
    uint8_t* space(int64_t) override { return bytes.data() + count; }
    void append(int64_t added) override { count += added; }
    int64_t byteCount() const override { return count; }

    ByteBuffer bytes;
    int64_t count = 0;
};

class ByteArraySink final : public StableContentSink {
public:
    void make(int64_t expected) override { data.resize(static_cast<qsizetype>(expected)); }
    // The array is not shared with another QByteArray while it is filled, so data() does not copy
    // and the pointer leads into the final buffer.
    uint8_t* space(int64_t) override { return reinterpret_cast<uint8_t*>(data.data()) + count; }
    void append(int64_t added) override { count += added; }
    int64_t byteCount() const override { return count; }

    QByteArray data;
    int64_t count = 0;
};

// Passes chunks on as they arrive, before stableContents has confirmed that the file stayed the
// same. What the callbacks built up must therefore be discarded if the read throws.
class ProcessingSink final : public StableContentSink {
public:
    ProcessingSink(const std::function<void(int64_t)>& makeState,
                   const std::function<void(std::span<const uint8_t>, int64_t)>& processChunk)
        : makeState_(makeState), processChunk_(processChunk) {}

    void make(int64_t expected) override { makeState_(expected); }
    uint8_t* space(int64_t request) override
    {
        // The first request is the largest, as later ones are equal or cover the shorter rest, so
        // the buffer is allocated once and reused.
        if (chunk_.size() < static_cast<size_t>(request))
            chunk_.resize(static_cast<size_t>(std::min(request, stableReadChunkByteCount)));
        return chunk_.data();
    }
    void append(int64_t added) override
    {
        // The callback gets the offset at which its chunk begins: chunks of 4 and 3 bytes arrive
        // with offsets 0 and 4. The span covers only the bytes just read, not stale ones behind
        // them.
        processChunk_(std::span<const uint8_t>(chunk_.data(), static_cast<size_t>(added)), processed_);
        // Written as a subtraction because the sum itself could overflow, which is undefined for
        // signed integers.
        if (processed_ > INT64_MAX - added)
            throw appError(1205, QStringLiteral("The file size exceeds the addressable in-memory range."));
        processed_ += added;
    }
    int64_t byteCount() const override { return processed_; }

private:
    // References, not copies, so the sink must not outlive the functions passed to its
    // constructor.
    const std::function<void(int64_t)>& makeState_;
    const std::function<void(std::span<const uint8_t>, int64_t)>& processChunk_;
    std::vector<uint8_t> chunk_;
    int64_t processed_ = 0;
};

} // namespace

void validateReadableFileURL(const fs::path& path)
{
    if (path.empty())
        throw notLocalSelectedItemError();
    const StableFileStatus status = fileStatus(path, true);
    // Directories are tested first to get their own message; the next test would refuse them too,
    // but in general terms.
    if (status.isDirectory())
        throw appError(1201, QStringLiteral("Directories cannot be opened as binary files."));
    if (!status.isRegularFile())
        throw appError(1203, QStringLiteral("Only regular files can be opened as binary documents."));
    // AT_EACCESS tests the effective user and group, as open does; plain access checks use the
    // real ones.
    if (PosixCalls::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        throw appError(1202, QStringLiteral("The selected file is not readable."));
}

// Takes no reservation itself. Use readSnapshot, or hold a reservation, where this process might
// write the file meanwhile.
ReadSnapshot stableBytes(const fs::path& path, std::optional<int64_t> maximumByteCount)
{
    ByteBufferSink sink;
    const StableFileStatus status = stableContents(path, maximumByteCount, sink);
    return ReadSnapshot{std::move(sink.bytes), status.modificationDate(), status};
}

QByteArray stableData(const fs::path& path, std::optional<int64_t> maximumByteCount)
{
    ByteArraySink sink;
    stableContents(path, maximumByteCount, sink);
    return std::move(sink.data);
}

ReadSnapshot readSnapshot(const fs::path& path, std::optional<int64_t> maximumByteCount)
{
    // Reserved before validation, so no output reservation for this file can be granted between
    // the checks and the end of the read.
    const auto reservation = reserveReadURL(path);
    validateReadableFileURL(path);
    ReadSnapshot snapshot = stableBytes(path, maximumByteCount);
    reservation->release();
    return snapshot;
}

QByteArray readData(const fs::path& path, std::optional<int64_t> maximumByteCount)
{
    const auto reservation = reserveReadURL(path);
    validateReadableFileURL(path);
    QByteArray data = stableData(path, maximumByteCount);
    reservation->release();
    return data;
}

namespace detail {

void processStableFileChunks(const fs::path& path, std::optional<int64_t> maximumByteCount,
                             const std::function<void(int64_t)>& makeState,
                             const std::function<void(std::span<const uint8_t>, int64_t)>& processChunk)
{
    // The reservation is held while the callbacks run, so they must not try to reserve the same
    // file for output. makeState is called once with the expected size, then processChunk in file
    // order; an empty file gives makeState(0) and no chunk.
    const auto reservation = reserveReadURL(path);
    validateReadableFileURL(path);
    ProcessingSink sink(makeState, processChunk);
    stableContents(path, maximumByteCount, sink);
    reservation->release();
}

} // namespace detail

// ---- The document write ----

void writeDocumentBytes(std::span<const uint8_t> bytes, const fs::path& path)
{
    if (path.empty())
        throw notLocalDocumentOutputError();
    const QString openFailed = QStringLiteral("Could not open the document output file.");
    const QString notRegular = QStringLiteral("The document output destination must be a regular file.");
    if (!hasFileSystemRepresentation(path))
        throw QuorvaneError::posix(EINVAL, openFailed);

    // Look before opening, so that a device, a FIFO or a directory is never opened.
    struct stat seen {};
    // Decides two things below: whether the open must create the file, and whether the opened
    // inode has to match the one seen.
    bool existed = true;
    if (PosixCalls::fstatat(AT_FDCWD, path.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            throw QuorvaneError::fromErrno(openFailed);
        // Only ENOENT leads here, so a path that could not be examined is not treated as new.
        existed = false;
    } else if (S_ISLNK(seen.st_mode)) {
        throw QuorvaneError::posix(ELOOP, openFailed);
    } else if (!S_ISREG(seen.st_mode)) {
        throw appError(1210, notRegular);
    }

    // O_EXCL when nothing was there: a file that appeared meanwhile is not truncated.
    const int flags = O_WRONLY | O_NONBLOCK | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (existed ? 0 : O_EXCL);
    // O_TRUNC is left out so that nothing is lost before the checks below pass. O_NONBLOCK keeps a
    // FIFO swapped in meanwhile from blocking the open. The mode matters only for a new file: 0666
    // under a umask of 022 gives 0644.
    FileDescriptor descriptor(PosixCalls::open(path.c_str(), flags, 0666));
    if (!descriptor.isOpen())
        throw QuorvaneError::fromErrno(openFailed);
    struct stat opened {};
    if (PosixCalls::fstat(descriptor.get(), &opened) != 0)
        throw QuorvaneError::fromErrno(QStringLiteral("Could not validate the document output file."));
    if (!S_ISREG(opened.st_mode))
        throw appError(1210, notRegular);
    // Another regular file may have taken the path between the look and the open; it must not be
    // emptied in place of the one that was examined.
    if (existed && (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino))
        throw appError(1210, notRegular);
    // The old content is gone from here on, so checks that may refuse the file have to stay above
    // this line.
    if (PosixCalls::ftruncate(descriptor.get(), 0) != 0)
        throw QuorvaneError::fromErrno(QStringLiteral("Could not prepare the document output file."));

    const QString writeFailed = QStringLiteral("Could not write the document data.");
    const uint8_t* data = bytes.data();
    const int64_t total = static_cast<int64_t>(bytes.size());
    for (int64_t offset = 0; offset < total;) {
        // With a chunk size of 4, a total of 10 bytes is written as 4, 4 and 2. An empty document
        // skips the loop and leaves a file of length 0.
        const int64_t chunk = std::min(total - offset, writeChunkByteCount);
        for (int64_t written = 0; written < chunk;) {
            // A write may accept only part of the request; the inner loop then goes on from the
            // first byte not yet taken.
            const ssize_t n = PosixCalls::write(descriptor.get(), data + offset + written,
                                                static_cast<size_t>(chunk - written));
            if (n < 0)
                throw QuorvaneError::fromErrno(writeFailed);
            // Without this, a write that makes no progress would repeat forever.
            if (n == 0)
                throw QuorvaneError::posix(EIO, QStringLiteral("The document write stopped before all data was saved."));
            written += n;
        }
        offset += chunk;
    }
    // Forces the data to storage while the descriptor is still open, since a delayed write error
    // may first show up here.
    if (PosixCalls::fsync(descriptor.get()) != 0)
        throw QuorvaneError::fromErrno(writeFailed);
    // Called once; EINTR has released the descriptor too and counts as closed.
    if (descriptor.close() != 0 && errno != EINTR)
        throw QuorvaneError::fromErrno(writeFailed);
}

// ---- Output destinations ----

void validateOutputDestinationKind(const fs::path& destination)
{
    if (destination.empty())
        throw notLocalOutputDestinationError();
    // Looks at the link itself rather than its target. A missing destination is accepted, as it
    // will be created.
    if (const auto status = fileStatusIfExists(destination, false)) {
        if (status->isSymbolicLink())
            throw appError(1212, QStringLiteral("The output destination cannot be a symbolic link. Choose the real "
                                                "file or a different destination."));
        if (!status->isRegularFile())
            throw appError(1210, QStringLiteral("The output destination must be a regular file."));
    }
    // Here links are followed, so a folder reached through one is accepted. A missing folder
    // raises the ENOENT error from fileStatus; 1211 is for a parent that is something other than a
    // folder.
    if (!fileStatus(parentFolder(destination), true).isDirectory())
        throw appError(1211, QStringLiteral("The output destination directory is not available."));
}

// Gives none both for a missing path and for one that is not a regular file, a symbolic link
// included. Other status failures are thrown.
std::optional<OutputDestinationSnapshot> outputDestinationSnapshot(const fs::path& path)
{
    const auto status = fileStatusIfExists(path, false);
    if (!status || !status->isRegularFile())
        return std::nullopt;
    OutputDestinationSnapshot snapshot;
    snapshot.identity = status->identity();
    // Keeps only the read, write and execute bits: octal 104755 gives 0755 here, while statusMode
    // keeps the file type and the set-user-ID bit.
    snapshot.permissionMode = static_cast<uint16_t>(status->mode & 0777);
    snapshot.statusMode = status->mode;
    snapshot.size = status->size;
    snapshot.modificationSeconds = status->modificationSeconds;
    snapshot.modificationNanoseconds = status->modificationNanoseconds;
    snapshot.changeSeconds = status->changeSeconds;
    snapshot.changeNanoseconds = status->changeNanoseconds;
    return snapshot;
}

// A destination that has vanished or is no longer a regular file raises the same error as one that
// differs from the snapshot.
void validateOutputDestinationSnapshot(const fs::path& path, const OutputDestinationSnapshot& expected)
{
    const auto current = outputDestinationSnapshot(path);
    if (!current || *current != expected)
        throw outputChangedDuringWriteError();
}

// Stays in the destination's folder because rename does not work across file systems. "a.bin"
// becomes ".a.bin.quorvane.UUID.tmp", 51 bytes longer than the original name. Where names are
// limited to 255 bytes, a destination name above 204 bytes makes the creation fail with
// ENAMETOOLONG.
fs::path temporaryOutputPath(const fs::path& destination)
{
    const QByteArray uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    std::string name = ".";
    name += destination.filename().native();
    name += ".quorvane.";
    name.append(uuid.constData(), static_cast<size_t>(uuid.size()));
    name += ".tmp";
    return parentFolder(destination) / name;
}

// Returns the open descriptor, the path and the identity together. The caller owns the descriptor
// and must install or remove the file. O_EXCL makes the open fail if the name is already taken,
// and the umask may lower creationMode further.
TemporaryOutputFile createTemporaryOutputFile(const fs::path& destination, mode_t creationMode)
{
    TemporaryOutputFile file;
    file.path = temporaryOutputPath(destination);
    file.descriptor = FileDescriptor(
        PosixCalls::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creationMode));
    if (!file.descriptor.isOpen())
        throw QuorvaneError::fromErrno(QStringLiteral("Could not create the temporary output file securely."));
    // The name was created a moment ago with O_EXCL, so removing it by name is safe here.
    struct stat st {};
    if (PosixCalls::fstat(file.descriptor.get(), &st) != 0) {
        // Saved first, because the unlink and close below may overwrite errno.
        const int error = errno;
        PosixCalls::unlink(file.path.c_str());
        file.descriptor.close();
        throw QuorvaneError::posix(error, QStringLiteral("Could not validate the temporary output file."));
    }
    if (!S_ISREG(st.st_mode)) {
        PosixCalls::unlink(file.path.c_str());
        file.descriptor.close();
        throw appError(1215, QStringLiteral("The temporary output is not a regular file."));
    }
    // Recorded from the descriptor, so later steps can tell whether the temporary name still leads
    // to this file.
    file.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return file;
}

// Belongs just before the install, after the data is written. Only the identity is compared, since
// writing has changed the size and times.
void validateTemporaryPathOwnership(const fs::path& temporaryPath, const FileIdentity& identity)
{
    const auto snapshot = outputDestinationSnapshot(temporaryPath);
    if (!snapshot || snapshot->identity != identity)
        throw temporaryOutputReplacedError();
}

// Cannot throw, so a catch block can call it and still pass on the original error. It removes
// nothing when the name is gone, as after a successful rename, or leads to another file.
void removeTemporaryPathIfStillOwned(const fs::path& temporaryPath, const FileIdentity& identity) noexcept
{
    try {
        const auto snapshot = outputDestinationSnapshot(temporaryPath);
        if (snapshot && snapshot->identity == identity)
            PosixCalls::unlink(temporaryPath.c_str());
    } catch (...) {
        // A path we cannot inspect is not ours to remove.
    }
}

// The rename swaps the files in one step, so others see either the old file or the complete new
// one. It replaces whatever is there, so the caller must have checked the destination first.
void replaceDestinationWithTemporaryFile(const fs::path& temporaryPath, const fs::path& destination)
{
    if (PosixCalls::rename(temporaryPath.c_str(), destination.c_str()) != 0)
        throw atomicInstallError(errno);
}

void installTemporaryFileWithoutReplacing(const fs::path& temporaryPath, const fs::path& destination)
{
    // The kernel checks for an existing file and renames in one step; a separate check beforehand
    // would leave a gap.
    if (PosixCalls::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return;
    const int renameError = errno;
    if (renameError == EEXIST)
        throw outputAppearedDuringWriteError();
    // These three codes mean that the flag or the call is not supported, and lead to the hard
    // link. Others are real failures and are reported.
    if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP)
        throw atomicInstallError(renameError);
    // No exclusive rename on this file system: a hard link is just as exclusive.
    if (PosixCalls::link(temporaryPath.c_str(), destination.c_str()) != 0) {
        // A file may also appear between the failed rename and the link; link refuses to replace
        // it, and the same error is raised.
        if (errno == EEXIST)
            throw outputAppearedDuringWriteError();
        throw atomicInstallError(errno);
    }
    // Both names now lead to the same inode, so only the extra one goes. The result is not checked
    // because the output is already complete under its final name.
    PosixCalls::unlink(temporaryPath.c_str());
}

// Called after the install: syncing the file saves its content, but the new name is an entry in
// the folder and needs a sync of its own to survive a power loss.
void flushFolder(const fs::path& folder)
{
    // A folder we may write but not read cannot be opened; its entry is still made.
    FileDescriptor descriptor(PosixCalls::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen())
        return;
    // EINVAL is let pass because some file systems do not support fsync on a folder; other errors
    // are reported although the file is already in place.
    if (PosixCalls::fsync(descriptor.get()) != 0 && errno != EINVAL)
        throw QuorvaneError::fromErrno(QStringLiteral("Could not flush the output folder to storage."));
}

} // namespace SecureFileAccess
