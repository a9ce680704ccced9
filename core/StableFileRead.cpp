#include "core/StableFileRead.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/ByteBuffer.h"
#include "core/FileAccessErrors.h"
#include "core/FileDescriptor.h"
#include "core/FileReservationRegistry.h"
#include "core/FileStatus.h"
#include "core/PosixCalls.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace SecureFileAccess {

namespace {

QuorvaneError exceedsLimitError(int64_t maximumByteCount)
{
    return QuorvaneError::app(ErrorCode::fileTooLarge,
                              QStringLiteral("The selected file exceeds the safe in-memory limit of ")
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
    virtual void make(int64_t expected) = 0;
    // Room for up to request bytes at the end of the content.
    virtual uint8_t* space(int64_t request) = 0;
    virtual void append(int64_t count) = 0;
    virtual int64_t byteCount() const = 0;
    // The whole content when it is held in memory (read in parallel parts and
    // compared in place on a second pass); null for the streaming form.
    virtual uint8_t* whole() { return nullptr; }
    // The streaming form's second pass: whether the file still reads as the
    // chunks it was given.
    virtual bool readsTheSameAgain(int) { return false; }
    // Called before the first pass when a second one will follow.
    virtual void willReadAgain() {}
};

// A whole-file buffer below this size is read on the calling thread, as one stream.
constexpr int64_t parallelReadByteCount = int64_t(ByteBuffers::largeBytes);

// A file whose status changed less than this long before its read began may
// still be in the middle of a write: the kernel sets the times when a write
// starts, before it copies the bytes, so a write already running changes no
// status the read compares. Such a read is only trusted once a second pass
// after a quiet moment gives the same bytes.
constexpr int64_t recentChangeNanoseconds = 2'000'000'000;
constexpr int64_t quietNanoseconds = 100'000'000;

int64_t nanosecondsOf(const struct timespec& time)
{
    return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The clock the file system's timestamps come from.
int64_t realTimeNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanosecondsOf(now);
}

int64_t changeTimeOf(const FileVersion& status)
{
    return status.changeSeconds * 1'000'000'000 + status.changeNanoseconds;
}

// Whether readRange faults in the pages of each request (ByteBuffers::touchPages) before reading into it.
enum class FirstTouch { no, yes };

// Reads [begin, end) of the file into destination with pread; false with errno
// set on failure, false with errno 0 when the file ended early. Fresh pages are
// best faulted in by a store of our own before the read: faulted in by the
// kernel's copy, 64 MiB read on 8 threads took 11-33 ms, touched first 8-22 ms
// (touching all, then reading, was no faster than chunk by chunk).
bool readRange(int fd, uint8_t* destination, int64_t begin, int64_t end, FirstTouch touch = FirstTouch::no)
{
    for (int64_t offset = begin; offset < end;) {
        const int64_t request = std::min(end - offset, stableReadChunkByteCount);
        uint8_t* target = destination + (offset - begin);
        if (touch == FirstTouch::yes)
            ByteBuffers::touchPages(target, static_cast<size_t>(request));
        const ssize_t got = PosixCalls::pread(fd, target, static_cast<size_t>(request), static_cast<off_t>(offset));
        if (got <= 0) {
            if (got == 0)
                errno = 0;
            return false;
        }
        offset += got;
    }
    return true;
}

// A whole in-memory read of a large file, in disjoint parts on several threads
// at once: each thread faults in the pages of its own part, which is what sets
// the pace of a large first read. Answers the bytes read in file order up to the
// first part that came up short (a file that shrank), and raises a read error.
int64_t readInParallel(int fd, uint8_t* content, int64_t expected)
{
    std::atomic<int> failure{0};
    std::atomic<int64_t> firstShort{expected};
    ByteBuffers::forEachPart(static_cast<size_t>(expected), [&](size_t begin, size_t end) {
        if (readRange(fd, content + begin, int64_t(begin), int64_t(end), FirstTouch::yes))
            return;
        if (errno != 0) {
            int none = 0;
            failure.compare_exchange_strong(none, errno);
        }
        int64_t seen = firstShort.load();
        while (int64_t(begin) < seen && !firstShort.compare_exchange_weak(seen, int64_t(begin))) {
        }
    });
    if (failure.load() != 0)
        throw readFailedError(failure.load());
    return firstShort.load();
}

// The second pass over content held in memory: compared as it is read, in
// chunks, never into a second whole-file buffer.
bool contentReadsTheSameAgain(int fd, const uint8_t* content, int64_t expected)
{
    std::atomic<bool> same{true};
    std::atomic<int> failure{0};
    ByteBuffers::forEachPart(static_cast<size_t>(expected), [&](size_t begin, size_t end) {
        std::vector<uint8_t> chunk;
        try {
            chunk.resize(static_cast<size_t>(std::min<int64_t>(int64_t(end - begin), stableReadChunkByteCount)));
        } catch (const std::bad_alloc&) {
            failure = ENOMEM;
            return;
        }
        for (size_t offset = begin; offset < end && same.load(std::memory_order_relaxed);) {
            const size_t count = std::min(end - offset, chunk.size());
            if (!readRange(fd, chunk.data(), int64_t(offset), int64_t(offset + count))) {
                if (errno != 0)
                    failure = errno;
                same = false;
                return;
            }
            if (std::memcmp(chunk.data(), content + offset, count) != 0)
                same = false;
            offset += count;
        }
    });
    if (failure.load() != 0)
        throw readFailedError(failure.load());
    return same.load();
}

// The descriptor and the path both still show the first status.
void expectUnchanged(int fd, const fs::path& path, const FileVersion& initial)
{
    const FileVersion handleStatus = fileStatus(fd);
    std::optional<FileVersion> pathStatus;
    try {
        pathStatus = fileStatus(path, true);
    } catch (const QuorvaneError&) {
        throw changedWhileReadingError();
    }
    if (handleStatus != initial || *pathStatus != initial)
        throw changedWhileReadingError();
}

struct StableReadHandle {
    FileDescriptor descriptor;
    FileVersion status;
};

StableReadHandle openStableReadHandle(const fs::path& path)
{
    const QString openFailed = QStringLiteral("Could not open the selected file for reading.");
    if (!hasFileSystemRepresentation(path))
        throw QuorvaneError::posix(EINVAL, openFailed);
    // No O_NOFOLLOW: a final symbolic link is read through, as validation allows.
    FileDescriptor descriptor(PosixCalls::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.isOpen())
        throw QuorvaneError::fromErrno(openFailed);
    const FileVersion status = fileStatus(descriptor.get());
    StableReadHandle handle{std::move(descriptor), status};
    if (!handle.status.isRegularFile())
        throw QuorvaneError::app(ErrorCode::notRegularFile,
                                 QStringLiteral("Only regular files can be opened as binary documents."));
    return handle;
}

int64_t byteSize(const FileVersion& status)
{
    if (!status.isRegularFile() || status.size < 0)
        throw QuorvaneError::app(ErrorCode::notRegularFile,
                                 QStringLiteral("Only regular files with a supported size can be opened as binary "
                                                "documents."));
    return status.size;
}

// Opens once, reads up to the size the descriptor's status gave, probes for
// growth, and accepts the content only when the descriptor and the path both
// still show the first status. Answers that status.
FileVersion stableContents(const fs::path& path, std::optional<int64_t> maximumByteCount, StableContentSink& sink)
{
    if (maximumByteCount && *maximumByteCount < 0)
        throw QuorvaneError::app(ErrorCode::fileTooLarge, QStringLiteral("The file size limit is invalid."));
    const int64_t began = realTimeNow();
    StableReadHandle handle = openStableReadHandle(path);
    const int fd = handle.descriptor.get();
    const FileVersion& initial = handle.status;
    const int64_t expected = byteSize(initial);
    if (maximumByteCount && expected > *maximumByteCount)
        throw exceedsLimitError(*maximumByteCount);

    sink.make(expected);
    const int64_t changed = changeTimeOf(initial);
    const bool recentlyChanged = changed > began - recentChangeNanoseconds;
    if (recentlyChanged)
        sink.willReadAgain();
    uint8_t* const content = sink.whole();
    const bool parallel = content && expected >= parallelReadByteCount;
    bool atEnd = false;
    if (parallel) {
        const int64_t got = readInParallel(fd, content, expected);
        sink.append(got);
        atEnd = got == expected;
    } else {
        while (sink.byteCount() < expected) {
            const int64_t request = std::min(expected - sink.byteCount(), stableReadChunkByteCount);
            const ssize_t got = PosixCalls::read(fd, sink.space(request), static_cast<size_t>(request));
            if (got < 0)
                throw readFailedError(errno);
            if (got == 0)
                break;
            sink.append(got);
        }
        atEnd = sink.byteCount() == expected;
    }

    if (atEnd) {
        uint8_t probe = 0;
        const ssize_t got = parallel ? PosixCalls::pread(fd, &probe, 1, static_cast<off_t>(expected))
                                     : PosixCalls::read(fd, &probe, 1);
        if (got < 0)
            throw readFailedError(errno);
        if (got > 0) {
            bool pastLimit = false;
            if (maximumByteCount) {
                try {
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

    if (sink.byteCount() != expected)
        throw changedWhileReadingError();
    expectUnchanged(fd, path, initial);

    // Changed just before the read: once the status has stood still for a
    // moment, the file must read the same again.
    if (recentlyChanged) {
        const int64_t quietFor = realTimeNow() - changed;
        if (quietFor < quietNanoseconds)
            std::this_thread::sleep_for(
                std::chrono::nanoseconds(std::min(quietNanoseconds, quietNanoseconds - quietFor)));
        expectUnchanged(fd, path, initial);
        const bool same = expected == 0
            || (content ? contentReadsTheSameAgain(fd, content, expected) : sink.readsTheSameAgain(fd));
        if (!same)
            throw changedWhileReadingError();
        expectUnchanged(fd, path, initial);
    }
    return initial;
}

class ByteBufferSink final : public StableContentSink {
public:
    void make(int64_t expected) override
    {
        // Default-initialised elements: sizing does not touch the pages, the reads do.
        bytes.resize(static_cast<size_t>(expected));
    }
    uint8_t* space(int64_t) override { return bytes.data() + count; }
    void append(int64_t added) override { count += added; }
    int64_t byteCount() const override { return count; }
    uint8_t* whole() override { return bytes.data(); }

    ByteBuffer bytes;
    int64_t count = 0;
};

class ByteArraySink final : public StableContentSink {
public:
    void make(int64_t expected) override { data.resize(static_cast<qsizetype>(expected)); }
    uint8_t* space(int64_t) override { return reinterpret_cast<uint8_t*>(data.data()) + count; }
    void append(int64_t added) override { count += added; }
    int64_t byteCount() const override { return count; }
    uint8_t* whole() override { return reinterpret_cast<uint8_t*>(data.data()); }

    QByteArray data;
    int64_t count = 0;
};

class ProcessingSink final : public StableContentSink {
public:
    ProcessingSink(const std::function<void(int64_t)>& makeState,
                   const std::function<void(std::span<const uint8_t>, int64_t)>& processChunk)
        : makeState_(makeState), processChunk_(processChunk) {}

    void make(int64_t expected) override { makeState_(expected); }
    uint8_t* space(int64_t request) override
    {
        if (chunk_.size() < static_cast<size_t>(request))
            chunk_.resize(static_cast<size_t>(std::min(request, stableReadChunkByteCount)));
        return chunk_.data();
    }
    void append(int64_t added) override
    {
        const std::span<const uint8_t> chunk(chunk_.data(), static_cast<size_t>(added));
        if (remembers_)
            chunkHashes_.push_back({processed_, added, hashOf(chunk)});
        processChunk_(chunk, processed_);
        if (processed_ > INT64_MAX - added)
            throw QuorvaneError::app(ErrorCode::fileTooLarge,
                                     QStringLiteral("The file size exceeds the addressable in-memory range."));
        processed_ += added;
    }
    int64_t byteCount() const override { return processed_; }
    void willReadAgain() override { remembers_ = true; }
    // The chunks were handed on and are gone: each is read again and compared by its hash.
    bool readsTheSameAgain(int fd) override
    {
        for (const ChunkHash& seen : chunkHashes_) {
            if (!readRange(fd, chunk_.data(), seen.offset, seen.offset + seen.size))
                return false;
            if (hashOf(std::span<const uint8_t>(chunk_.data(), static_cast<size_t>(seen.size))) != seen.hash)
                return false;
        }
        return true;
    }

private:
    struct ChunkHash {
        int64_t offset;
        int64_t size;
        uint64_t hash;
    };
    // A 64-bit mix of every byte; two different chunks agree by chance with a
    // probability near 2^-64.
    static uint64_t hashOf(std::span<const uint8_t> bytes)
    {
        uint64_t h = 0x243F6A8885A308D3ull ^ bytes.size();
        size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            h = (h ^ word) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
        for (; i < bytes.size(); ++i)
            h = (h ^ bytes[i]) * 0x100000001B3ull;
        return h ^ (h >> 32);
    }

    const std::function<void(int64_t)>& makeState_;
    const std::function<void(std::span<const uint8_t>, int64_t)>& processChunk_;
    std::vector<uint8_t> chunk_;
    std::vector<ChunkHash> chunkHashes_;
    bool remembers_ = false;
    int64_t processed_ = 0;
};

} // namespace

void validateReadableFileURL(const fs::path& path)
{
    if (path.empty())
        throw notLocalSelectedItemError();
    const FileVersion status = fileStatus(path, true);
    if (status.isDirectory())
        throw QuorvaneError::app(ErrorCode::isDirectory,
                                 QStringLiteral("Directories cannot be opened as binary files."));
    if (!status.isRegularFile())
        throw QuorvaneError::app(ErrorCode::notRegularFile,
                                 QStringLiteral("Only regular files can be opened as binary documents."));
    if (PosixCalls::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        throw QuorvaneError::app(ErrorCode::notReadable, QStringLiteral("The selected file is not readable."));
}

ReadSnapshot stableBytes(const fs::path& path, std::optional<int64_t> maximumByteCount)
{
    ByteBufferSink sink;
    const FileVersion status = stableContents(path, maximumByteCount, sink);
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
    const auto reservation = reserveReadURL(path);
    validateReadableFileURL(path);
    ProcessingSink sink(makeState, processChunk);
    stableContents(path, maximumByteCount, sink);
    reservation->release();
}

} // namespace detail

} // namespace SecureFileAccess
