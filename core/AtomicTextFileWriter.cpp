/*
 * Builds the new content in a temporary file and puts it in the destination's place as one final
 * step. The constructor reserves and checks the destination, records its state and opens the
 * temporary file; the write calls all funnel into one loop on that descriptor; finish() checks
 * again, sets attributes, flushes, closes and installs. The recorded state links both ends: it
 * decides whether finish() replaces an existing file or installs a new one. Three flags (finished,
 * closed, cleanup needed) tell finish() and the destructor which steps are left.
 */
#include "core/AtomicTextFileWriter.h"

#include "base/ErrorCodes.h"
#include "core/FileAttributeCopy.h"
#include "core/PosixCalls.h"

#include <cerrno>
#include <utility>

namespace fs = std::filesystem;
using namespace SecureFileAccess;

namespace {

QuorvaneError alreadyClosedError()
{
    return QuorvaneError::app(ErrorCode::writerClosed, QStringLiteral("The output writer is already closed."));
}

QuorvaneError notRegularDestinationError()
{
    return QuorvaneError::app(ErrorCode::outputNotRegularFile,
                              QStringLiteral("The output destination must be a regular file."));
}

// The last path component decides: "dir/" yields an empty one and "dir/.." yields "..", while
// "dir/a.txt" yields "a.txt" and passes.
bool namesNoFile(const fs::path& destination)
{
    const fs::path name = destination.filename();
    return name.empty() || name == "." || name == "..";
}

// A failed output says why in the system's words.
template <typename Work>
void explainingFailures(Work&& work)
{
    // Only QuorvaneError gets the system's reason added; other exceptions pass through unchanged.
    try {
        work();
    } catch (const QuorvaneError& error) {
        throw error.withSystemReason();
    }
}

} // namespace

AtomicTextFileWriter::AtomicTextFileWriter(fs::path destination, std::vector<fs::path> protectedPaths)
    : destination_(std::move(destination)), protectedPaths_(std::move(protectedPaths))
{
    // A throw out of a constructor skips the destructor, so prepare() creates the temporary file
    // last and afterwards only moves the results into members.
    explainingFailures([this] { prepare(); });
}

void AtomicTextFileWriter::prepare()
{
    outputReservation_ = reserveOutputURL(destination_);
    // From here a failure destroys the members: the reservation is given back
    // and a temporary file is never left behind.
    validateDistinctOutputURL(destination_, protectedPaths_);
    validateOutputDestinationKind(destination_);
    // "dir/" or "dir/.." name a folder, never a file we could install.
    if (namesNoFile(destination_))
        throw notRegularDestinationError();
    initialDestinationSnapshot_ = outputDestinationSnapshot(destination_);

    // Readable by its owner alone until finish() gives it its final attributes.
    TemporaryOutputFile temporary = createTemporaryOutputFile(destination_, 0600);
    temporaryPath_ = std::move(temporary.path);
    temporaryFileIdentity_ = temporary.identity;
    descriptor_ = std::move(temporary.descriptor);
}

AtomicTextFileWriter::~AtomicTextFileWriter()
{
    if (!finished_)
        descriptor_.close();
    if (temporaryPathNeedsCleanup_)
        removeTemporaryPathIfStillOwned();
    // After a successful finish() this is the second release() on the same reservation, so
    // release() must accept being repeated.
    outputReservation_->release();
}

void AtomicTextFileWriter::writeText(std::string_view utf8)
{
    if (utf8.empty())
        return;
    writeBytes(reinterpret_cast<const uint8_t*>(utf8.data()), static_cast<int64_t>(utf8.size()));
}

void AtomicTextFileWriter::writeData(const QByteArray& data)
{
    writeBytes(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<int64_t>(data.size()));
}

void AtomicTextFileWriter::writeContiguousBytes(std::span<const uint8_t> bytes)
{
    writeBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void AtomicTextFileWriter::writeBytes(const uint8_t* data, int64_t count)
{
    explainingFailures([&] { writeAllBytes(data, count); });
}

void AtomicTextFileWriter::writeAllBytes(const uint8_t* data, int64_t count)
{
    if (finished_ || closed_)
        throw alreadyClosedError();
    // With 8 MiB chunks, 20 MiB goes out as 8, 8 and 4. A short write keeps the inner loop on the
    // same chunk, resuming at the first unwritten byte.
    for (int64_t offset = 0; offset < count;) {
        const int64_t chunk = std::min(count - offset, writeChunkByteCount);
        for (int64_t written = 0; written < chunk;) {
            const ssize_t n = PosixCalls::write(descriptor_.get(), data + offset + written,
                                                static_cast<size_t>(chunk - written));
            if (n < 0)
                throw QuorvaneError::fromErrno(QStringLiteral("Could not write the output data."));
            // A zero result sets no errno and would repeat this loop forever, so it is reported as
            // EIO.
            if (n == 0)
                throw QuorvaneError::posix(EIO, QStringLiteral("The output write stopped before all data was saved."));
            written += n;
        }
        offset += chunk;
    }
}

void AtomicTextFileWriter::closeIfNeeded()
{
    if (closed_)
        return;
    // The descriptor is gone after close whatever it answers; EINTR counts as closed.
    if (descriptor_.close() != 0 && errno != EINTR)
        throw QuorvaneError::fromErrno(QStringLiteral("Could not write the output data."));
    closed_ = true;
}

void AtomicTextFileWriter::finish()
{
    explainingFailures([this] { finishOnce(); });
}

void AtomicTextFileWriter::finishOnce()
{
    if (finished_)
        return;
    // The constructor's checks may be out of date by now, since paths can change while the content
    // is being written.
    validateDistinctOutputURL(destination_, protectedPaths_);
    validateOutputDestinationKind(destination_);
    // Attributes and fsync need the open descriptor. If an earlier finish() closed it and then
    // failed to install, another call goes straight to the install step.
    if (!closed_) {
        if (initialDestinationSnapshot_) {
            validateOutputDestinationSnapshot(destination_, *initialDestinationSnapshot_);
            FileAttributeCopy::copyFromOriginal(destination_, initialDestinationSnapshot_->identity(), descriptor_.get());
        } else {
            FileAttributeCopy::applyNewFileMode(descriptor_.get());
        }
        // Comes after the attribute changes and before the rename, so content and attributes are
        // flushed before the destination's name refers to them.
        if (PosixCalls::fsync(descriptor_.get()) != 0)
            throw QuorvaneError::fromErrno(QStringLiteral("Could not write the output data."));
        closeIfNeeded();
    }
    validateTemporaryPathOwnership();
    atomicallyInstallTemporaryFile();

    // Installed: nothing is left to clean up even if the folder flush fails.
    finished_ = true;
    outputReservation_->release();
    // A bare "out.txt" has an empty parent path, so "." is flushed instead. An error here still
    // reaches the caller, although the file is installed and isFinished() is already true.
    flushFolder(destination_.parent_path().empty() ? fs::path(".") : destination_.parent_path());
}

void AtomicTextFileWriter::validateTemporaryPathOwnership() const
{
    if (!temporaryPathNeedsCleanup_)
        throw temporaryOutputReplacedError();
    SecureFileAccess::validateTemporaryPathOwnership(temporaryPath_, temporaryFileIdentity_);
}

void AtomicTextFileWriter::atomicallyInstallTemporaryFile()
{
    // The checks are repeated immediately before the step that touches the destination.
    validateTemporaryPathOwnership();
    if (initialDestinationSnapshot_) {
        validateOutputDestinationSnapshot(destination_, *initialDestinationSnapshot_);
        replaceDestinationWithTemporaryFile(temporaryPath_, destination_);
    } else {
        installTemporaryFileWithoutReplacing(temporaryPath_, destination_);
    }
    // The rename used up the temporary name, so the destructor must not touch that path any more.
    // A throw above leaves the flag set, and the destructor then cleans up.
    temporaryPathNeedsCleanup_ = false;
}

void AtomicTextFileWriter::removeTemporaryPathIfStillOwned() noexcept
{
    // Needs the namespace qualifier, because this member hides the function of the same name.
    SecureFileAccess::removeTemporaryPathIfStillOwned(temporaryPath_, temporaryFileIdentity_);
}
