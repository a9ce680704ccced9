#pragma once

#include "core/FileDescriptor.h"
#include "core/SecureFileAccess.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Writes one output file (exports, backups, patch and bookmark files) so that
// the destination is either left untouched or replaced whole by the complete
// new content. The content goes into a hidden temporary file created
// exclusively in the destination's folder; finish() checks that neither the
// destination nor the temporary file changed, flushes, and installs it with a
// rename over the very file seen at the start, or with an exclusive rename
// that refuses a destination which appeared meanwhile. The destination is
// reserved for output for the writer's whole life.
//
// Created, used and finished on one task; not thread-safe, not copyable.
// Callers drop the writer after a failure; destruction removes the temporary
// file only while it is still the one created.
class AtomicTextFileWriter final {
public:
    // Raises 1200 (empty path), 1206, 1207, 1210, 1211, 1212, status POSIX
    // errors, or "Could not create the temporary output file securely.";
    // leaves nothing behind on failure.
    AtomicTextFileWriter(std::filesystem::path destination, std::vector<std::filesystem::path> protectedPaths);
    ~AtomicTextFileWriter();

    AtomicTextFileWriter(const AtomicTextFileWriter&) = delete;
    AtomicTextFileWriter& operator=(const AtomicTextFileWriter&) = delete;

    // UTF-8 text. An empty text returns at once, even after finish().
    void writeText(std::string_view utf8);
    // Raise 1001 once finished or closed (even for empty input), then write
    // everything straight from the caller's memory in chunks of at most 8 MiB.
    void writeData(const QByteArray& data);
    void writeContiguousBytes(std::span<const uint8_t> bytes);

    // Checks, the old file's owner, group, permission bits, extended attributes
    // and access control list (or the new-file mode), fsync, close, install,
    // folder flush. A second call after success does nothing.
    void finish();

    const std::filesystem::path& destination() const noexcept { return destination_; }
    const std::filesystem::path& temporaryPath() const noexcept { return temporaryPath_; }
    bool isFinished() const noexcept { return finished_; }

private:
    void prepare();
    void finishOnce();
    void closeIfNeeded();
    // writeBytes and the public calls raise their errors withSystemReason().
    void writeBytes(const uint8_t* data, int64_t count);
    void writeAllBytes(const uint8_t* data, int64_t count);
    void validateTemporaryPathOwnership() const;
    void atomicallyInstallTemporaryFile();
    void removeTemporaryPathIfStillOwned() noexcept;

    const std::filesystem::path destination_;
    const std::vector<std::filesystem::path> protectedPaths_;
    std::filesystem::path temporaryPath_;
    SecureFileAccess::FileIdentity temporaryFileIdentity_;
    FileDescriptor descriptor_;
    std::shared_ptr<SecureFileAccess::OutputReservation> outputReservation_;
    std::optional<FileVersion> initialDestinationSnapshot_;
    bool finished_ = false;
    bool closed_ = false;
    bool temporaryPathNeedsCleanup_ = true;
};
