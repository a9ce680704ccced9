#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

// The caret a window left a file at, kept in the user defaults under
// "QuorvanePro.session.offset." followed by the file's path percent-encoded
// (its raw bytes, so that "/" does not split the key into settings groups and
// names that are not UTF-8 survive). The path is used as the document holds
// it: not canonicalised, links not resolved. Entries are never removed.
// Main thread (QSettings of the application).
namespace SessionOffsets {

inline const QString keyPrefix = QStringLiteral("QuorvanePro.session.offset.");

// The key of a file; none for an untitled document (empty path). Pure.
std::optional<QString> key(const std::filesystem::path& path);

// Stores the offset under the key; nothing without a key.
void store(const std::optional<QString>& key, int64_t offset);

// What Restore Last Session Offset finds for the key and the byte count now.
struct Lookup {
    enum class Outcome { noFile, noEntry, outside, found };
    Outcome outcome;
    int64_t offset = 0;
    // The alert's text ("Session"), empty when found.
    QString message;
};
Lookup lookup(const std::optional<QString>& key, int64_t byteCount);

} // namespace SessionOffsets
