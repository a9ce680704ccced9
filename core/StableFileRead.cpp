#include "core/StableFileRead.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/FileAccessErrors.h"
#include "core/FileDescriptor.h"
#include "core/FileReservationRegistry.h"
#include "core/FileStatus.h"
#include "core/PosixCalls.h"

#include <algorithm>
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
};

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
    StableReadHandle handle = openStableReadHandle(path);
    const int fd = handle.descriptor.get();
    const FileVersion& initial = handle.status;
    const int64_t expected = byteSize(initial);
    if (maximumByteCount && expected > *maximumByteCount)
        throw exceedsLimitError(*maximumByteCount);

    sink.make(expected);
    while (sink.byteCount() < expected) {
        const int64_t request = std::min(expected - sink.byteCount(), stableReadChunkByteCount);
        const ssize_t got = PosixCalls::read(fd, sink.space(request), static_cast<size_t>(request));
        if (got < 0)
            throw readFailedError(errno);
        if (got == 0)
            break;
        sink.append(got);
    }

    if (sink.byteCount() == expected) {
        uint8_t probe = 0;
        const ssize_t got = PosixCalls::read(fd, &probe, 1);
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

    const FileVersion handleStatus = fileStatus(fd);
    std::optional<FileVersion> pathStatus;
    try {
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
    uint8_t* space(int64_t) override { return bytes.data() + count; }
    void append(int64_t added) override { count += added; }
    int64_t byteCount() const override { return count; }

    ByteBuffer bytes;
    int64_t count = 0;
};

class ByteArraySink final : public StableContentSink {
public:
    void make(int64_t expected) override { data.resize(static_cast<qsizetype>(expected)); }
    uint8_t* space(int64_t) override { return reinterpret_cast<uint8_t*>(data.data()) + count; }
    void append(int64_t added) override { count += added; }
    int64_t byteCount() const override { return count; }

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
        processChunk_(std::span<const uint8_t>(chunk_.data(), static_cast<size_t>(added)), processed_);
        if (processed_ > INT64_MAX - added)
            throw QuorvaneError::app(ErrorCode::fileTooLarge,
                                     QStringLiteral("The file size exceeds the addressable in-memory range."));
        processed_ += added;
    }
    int64_t byteCount() const override { return processed_; }

private:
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
