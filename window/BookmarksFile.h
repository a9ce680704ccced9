#pragma once

#include "window/BookmarkRules.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// The bookmarks file: a small JSON object
//   { "bookmarks" : [ offsets ], "format" : "QuorvaneBookmarks", "version" : 1 }
// written byte for byte in one fixed pretty-printed layout (two-space indent,
// " : " between key and value, no line feed after the closing brace), and read
// with Qt's JSON parser under the checks below. A bare array of offsets is
// accepted on import as well. Errors are of the domain "QuorvanePro":
//   2300  unsupported format identifier or version, or no bookmarks array
//   2301  an entry that is not a non-negative whole number within int64_t
//   2302  a file larger than the read limit
//   2303  more entries than allowed, or an export text larger than the limit
//   2304  the text is not valid JSON (Qt's parser's own message)
// Pure apart from the two file functions, which run on a background task.
namespace BookmarksFile {

inline constexpr int64_t maxImportBytes = 8'388'608;
using BookmarkRules::maxEntries;
inline const QString formatIdentifier = QStringLiteral("QuorvaneBookmarks");

// The file's exact bytes for the offsets, in list order.
QByteArray serialized(std::span<const int64_t> offsets);
// The length serialized() would produce, computed without building it.
int64_t serializedLength(std::span<const int64_t> offsets) noexcept;

// The offsets of a parsed JSON value, in file order with duplicates. The checks
// run in this order and the first failure is raised: the format identifier, the
// version, the bookmarks array, the entry count, then each entry in turn.
std::vector<int64_t> bookmarkOffsets(const QJsonValue& value);
// Parses the file's bytes and takes their offsets (2304 for invalid JSON).
std::vector<int64_t> offsetsFromData(const QByteArray& data);
// What an import keeps: offsets not above the byte count, sorted, unique.
std::vector<int64_t> importedOffsets(std::vector<int64_t> offsets, int64_t byteCount);

// Export work: 2303 when the text would exceed the limit (nothing is written),
// else the text through the atomic output writer with the protected paths.
// Answers the number of offsets written; writer errors pass unchanged.
int64_t writeBookmarkFile(std::span<const int64_t> offsets, int64_t maximumByteCount,
                          const std::filesystem::path& destination,
                          const std::vector<std::filesystem::path>& protectedPaths);
// Import work: the guarded whole-file read (its 1205 becomes 2302), the parse,
// the checks, and importedOffsets for the byte count.
std::vector<int64_t> readBookmarkFile(const std::filesystem::path& path, int64_t maximumByteCount,
                                      int64_t byteCount);

} // namespace BookmarksFile
