#pragma once

#include "core/FileReservation.h"

#include <filesystem>
#include <memory>

// The process-wide read and output reservations: any number of readers of a
// file, or one writer and no reader.
namespace SecureFileAccess {

namespace fs = std::filesystem;

// Counted read claim; 1208 while the file is reserved for output, 1209 when a count is exhausted.
std::shared_ptr<ReadReservation> reserveReadURL(const fs::path& path);
// Exclusive output claim; 1207 while anyone reads or writes the file.
std::shared_ptr<OutputReservation> reserveOutputURL(const fs::path& path);
// 1208 while the file is reserved for output; claims nothing.
void validateURLIsNotReservedForReading(const fs::path& path);

} // namespace SecureFileAccess
