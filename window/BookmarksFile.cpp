/*
 * Turns bookmark offsets into a fixed JSON text and back. Export measures the text with
 * serializedLength, builds it with serialized only if it fits, and hands it to the atomic writer.
 * Import reads the bytes under a size limit, parses them, checks structure and entries in
 * bookmarkOffsets, and lastly fits the offsets to the open document in importedOffsets. Failures
 * travel as thrown QuorvaneError values, so a caller gets either a complete result or none.
 */
#include "window/BookmarksFile.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/AtomicTextFileWriter.h"
#include "core/SecureFileAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace BookmarksFile {
namespace {

// serializedLength and serialized both take these pieces' sizes from here, but each handles
// digits, commas and line feeds on its own, so a layout change must reach both. For an empty list
// the tail follows the head directly.
constexpr std::string_view head = "{\n  \"bookmarks\" : [\n";
constexpr std::string_view elementIndent = "    ";
constexpr std::string_view tail = "  ],\n  \"format\" : \"QuorvaneBookmarks\",\n  \"version\" : 1\n}";

int64_t decimalLength(int64_t value) noexcept
{
    // The longest int64_t text has 20 characters with its minus sign, so the conversion cannot run
    // out of room. to_chars writes no terminator, and its end pointer gives the exact length.
    char digits[24];
    return std::to_chars(digits, digits + sizeof digits, value).ptr - digits;
}

QuorvaneError unsupportedFormat()
{
    return QuorvaneError::app(ErrorCode::bookmarkFileFormat,
                              QStringLiteral("Bookmark file has an unsupported format identifier."));
}

QuorvaneError unsupportedVersion()
{
    return QuorvaneError::app(ErrorCode::bookmarkFileFormat,
                              QStringLiteral("Bookmark file has an unsupported version."));
}

QuorvaneError noBookmarksArray()
{
    return QuorvaneError::app(ErrorCode::bookmarkFileFormat,
                              QStringLiteral("Bookmark file must contain a bookmarks array."));
}

QuorvaneError tooManyEntries()
{
    return QuorvaneError::app(ErrorCode::bookmarkEntriesTooMany,
                              QStringLiteral("Bookmark file contains too many entries to import safely."));
}

QuorvaneError fileTooLarge()
{
    return QuorvaneError::app(ErrorCode::bookmarkFileTooLarge,
                              QStringLiteral("Bookmark file is too large to import safely."));
}

QuorvaneError exportTooLarge()
{
    return QuorvaneError::app(ErrorCode::bookmarkExportTooLarge,
                              QStringLiteral("Bookmark export is too large to import safely."));
}

// Whole numbers of the int64_t range only: toInteger answers the fallback for
// fractions and for values outside it, which then count as invalid like -1.
bool isVersionOne(const QJsonValue& value)
{
    return !value.isBool() && value.isDouble() && value.toInteger(-1) == 1;
}

} // namespace

int64_t serializedLength(std::span<const int64_t> offsets) noexcept
{
    // For {5, 16} the loop adds 4 + 1 + 1 = 6 and 4 + 2 + 1 = 7, and the single comma brings the
    // elements to 14 characters beyond head and tail.
    int64_t length = int64_t(head.size() + tail.size());
    for (const int64_t offset : offsets)
        length += int64_t(elementIndent.size()) + decimalLength(offset) + 1; // the line feed
    // Every element but the last has a comma.
    if (!offsets.empty())
        length += int64_t(offsets.size()) - 1;
    return length;
}

QByteArray serialized(std::span<const int64_t> offsets)
{
    QByteArray text;
    // The measured length lets the appends below run without regrowing the array. If the two
    // functions ever disagreed, this would merely cost time, but the limit test in
    // writeBookmarkFile would judge the wrong size.
    text.reserve(qsizetype(serializedLength(offsets)));
    text.append(head.data(), qsizetype(head.size()));
    char digits[24];
    for (size_t i = 0; i < offsets.size(); ++i) {
        text.append(elementIndent.data(), qsizetype(elementIndent.size()));
        const char* end = std::to_chars(digits, digits + sizeof digits, offsets[i]).ptr;
        text.append(digits, qsizetype(end - digits));
        if (i + 1 < offsets.size())
            text.append(',');
        text.append('\n');
    }
    text.append(tail.data(), qsizetype(tail.size()));
    return text;
}

std::vector<int64_t> bookmarkOffsets(const QJsonValue& value)
{
    QJsonArray entries;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Format and version are checked only when present: an object holding just a bookmarks
        // array is accepted, while a present key with a wrong value is refused.
        if (object.contains(QLatin1StringView("format"))) {
            const QJsonValue format = object.value(QLatin1StringView("format"));
            if (!format.isString() || format.toString() != formatIdentifier)
                throw unsupportedFormat();
        }
        if (object.contains(QLatin1StringView("version")) && !isVersionOne(object.value(QLatin1StringView("version"))))
            throw unsupportedVersion();
        // A missing key yields an undefined value, which is not an array, so an absent list and
        // one of the wrong type end in the same error.
        const QJsonValue list = object.value(QLatin1StringView("bookmarks"));
        if (!list.isArray())
            throw noBookmarksArray();
        entries = list.toArray();
    } else if (value.isArray()) {
        entries = value.toArray();
    } else {
        throw noBookmarksArray();
    }

    // Tested before the reserve and the loop, so an oversized list costs neither the allocation
    // nor the entry checks. Exactly maxEntries entries still pass.
    if (entries.size() > maxEntries)
        throw tooManyEntries();
    std::vector<int64_t> offsets;
    offsets.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonValue entry = entries.at(i);
        if (entry.isBool() || !entry.isDouble())
            throw QuorvaneError::app(ErrorCode::bookmarkEntryInvalid,
                                     QStringLiteral("Bookmark at index ") + QString::number(i)
                                         + QStringLiteral(" is not an integer offset."));
        // The fallback lets one comparison catch several cases: 1.5 and values beyond int64_t
        // become -1, and -7 stays -7; all are refused. The index in the message counts from 0.
        const qint64 offset = entry.toInteger(-1);
        if (offset < 0)
            throw QuorvaneError::app(ErrorCode::bookmarkEntryInvalid,
                                     QStringLiteral("Bookmark at index ") + QString::number(i)
                                         + QStringLiteral(" is not a valid non-negative integer offset."));
        offsets.push_back(offset);
    }
    return offsets;
}

std::vector<int64_t> offsetsFromData(const QByteArray& data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Must precede the shape tests: a failed parse returns a null document, which would otherwise
    // be reported as a missing bookmarks array.
    if (parseError.error != QJsonParseError::NoError)
        throw QuorvaneError::app(ErrorCode::bookmarkFileInvalidJSON, parseError.errorString());
    if (document.isObject())
        return bookmarkOffsets(QJsonValue(document.object()));
    if (document.isArray())
        return bookmarkOffsets(QJsonValue(document.array()));
    // A Qt that accepts a top-level scalar: still neither an object nor an array.
    return bookmarkOffsets(QJsonValue());
}

std::vector<int64_t> importedOffsets(std::vector<int64_t> offsets, int64_t byteCount)
{
    // An offset equal to byteCount stays, as the end position is a valid bookmark. With byteCount
    // 40, {40, 8, 8, 100} becomes {8, 40}; offsets beyond the end are dropped without an error.
    std::erase_if(offsets, [byteCount](int64_t offset) { return offset < 0 || offset > byteCount; });
    // std::unique removes only adjacent equals, so the sort has to come first. The result has the
    // ascending, duplicate-free form that the searches in BookmarkRules need.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

int64_t writeBookmarkFile(std::span<const int64_t> offsets, int64_t maximumByteCount,
                          const std::filesystem::path& destination,
                          const std::vector<std::filesystem::path>& protectedPaths)
{
    // Measured first, so that an oversized text is never built.
    if (serializedLength(offsets) > maximumByteCount)
        throw exportTooLarge();
    const QByteArray text = serialized(offsets);
    AtomicTextFileWriter writer(destination, protectedPaths);
    writer.writeData(text);
    // The count is answered only after both writer calls have returned without throwing.
    writer.finish();
    return int64_t(offsets.size());
}

std::vector<int64_t> readBookmarkFile(const std::filesystem::path& path, int64_t maximumByteCount, int64_t byteCount)
{
    QByteArray data;
    try {
        data = SecureFileAccess::readData(path, maximumByteCount);
    } catch (const QuorvaneError& error) {
        // Only the size error is reworded for bookmarks; the bare throw below passes other errors
        // on as the same exception object.
        if (error.is(QuorvaneError::appDomain, ErrorCode::fileTooLarge))
            throw fileTooLarge();
        throw;
    }
    return importedOffsets(offsetsFromData(data), byteCount);
}

} // namespace BookmarksFile
