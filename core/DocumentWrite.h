#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace SecureFileAccess {

inline constexpr int64_t writeChunkByteCount = 8'388'608;

// Writes the document's bytes into a regular file (created when missing),
// refusing symbolic links and other file types before opening, then truncates,
// writes, fsyncs and closes. Takes no reservation. The safe save hands it an
// exclusive temporary file; only its fallback hands it the user's file.
void writeDocumentBytes(std::span<const uint8_t> bytes, const std::filesystem::path& path);

} // namespace SecureFileAccess
