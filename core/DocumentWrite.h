#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace SecureFileAccess {

inline constexpr int64_t writeChunkByteCount = 8'388'608;

// What the document write is given.
enum class DocumentWriteTarget {
    // A file of its own (the safe save's exclusive temporary file): truncated, then written.
    separateFile,
    // The user's file itself, where its folder takes no temporary file. Room for
    // the new bytes is reserved first (fallocate, keeping the size), so that a
    // full disk or quota refuses the write while the file is still untouched;
    // then the file is overwritten from the start and cut to the new length.
    fileInPlace,
};

// Writes the document's bytes into a regular file (created when missing),
// refusing symbolic links and other file types before opening, then writes,
// fsyncs and closes. Takes no reservation. Errors of the in-place write: "Could
// not reserve room for the new bytes. The file on disk was not changed." when
// the room cannot be had (a file system without fallocate goes on), and once
// writing began "Could not write the document data. The file on disk is
// incomplete; the document still holds every byte. Save As can write them
// elsewhere.".
void writeDocumentBytes(std::span<const uint8_t> bytes, const std::filesystem::path& path,
                        DocumentWriteTarget target = DocumentWriteTarget::separateFile);

} // namespace SecureFileAccess
