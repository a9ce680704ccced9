/*
 * Checks the bookmark file from both sides: the exact text written for a list of offsets, and what
 * is accepted, refused or dropped when such a text is read. Reading runs in stages that are tested
 * apart and then together: the size limit, JSON parsing, the checks on the structure and its
 * entries, and last the fitting of the offsets to the document's byte count. Errors are compared
 * by code and message, so the tests also fix which check reports first when several would fail.
 */
#include "window/BookmarksFile.h"

#include "base/ErrorCodes.h"
#include "support/ExpectError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>
#include <string>

namespace {

using namespace BookmarksFile;

// Converts to std::string so that a failed comparison prints readable text.
std::string text(const QByteArray& bytes)
{
    return bytes.toStdString();
}

TEST(BookmarksFile, WritesSortedKeysTwoSpaceIndentByteForByte)
{
    // An empty list still puts the closing bracket on a line of its own, unlike the usual compact
    // "[]".
    const std::vector<int64_t> none;
    EXPECT_EQ(text(serialized(none)),
              "{\n  \"bookmarks\" : [\n  ],\n  \"format\" : \"QuorvaneBookmarks\",\n  \"version\" : 1\n}");

    const std::vector<int64_t> one{42};
    EXPECT_EQ(text(serialized(one)),
              "{\n  \"bookmarks\" : [\n    42\n  ],\n  \"format\" : \"QuorvaneBookmarks\",\n  \"version\" : 1\n}");

    const std::vector<int64_t> two{0, 255};
    const QByteArray file = serialized(two);
    // The size is fixed as a number because the export limit is tested against it further down,
    // with 90 refused and 91 accepted.
    EXPECT_EQ(file.size(), 91);
    EXPECT_EQ(text(file), "{\n"
                          "  \"bookmarks\" : [\n"
                          "    0,\n"
                          "    255\n"
                          "  ],\n"
                          "  \"format\" : \"QuorvaneBookmarks\",\n"
                          "  \"version\" : 1\n"
                          "}");

    // The largest int64_t has 19 digits, more than a double can hold exactly, so the round trip
    // below fails if an offset passes through floating point on the way out or back.
    const std::vector<int64_t> several{1, 4096, std::numeric_limits<int64_t>::max()};
    EXPECT_EQ(text(serialized(several)), "{\n  \"bookmarks\" : [\n    1,\n    4096,\n    9223372036854775807\n  ],\n"
                                         "  \"format\" : \"QuorvaneBookmarks\",\n  \"version\" : 1\n}");

    // serializedLength has to agree with the real text to the byte, including the empty list and
    // numbers of different widths.
    for (const auto* list : {&none, &one, &two, &several}) {
        EXPECT_EQ(serializedLength(*list), serialized(*list).size());
        // What is written reads back as written.
        EXPECT_EQ(offsetsFromData(serialized(*list)), *list);
    }
}

TEST(BookmarksFile, ChecksFormatVersionArrayCountThenEntries)
{
    // A code of 0 means the text is accepted and offsets is compared; otherwise code and message
    // describe the expected error and offsets stays empty.
    struct Case {
        const char* json;
        std::vector<int64_t> offsets; // when code is 0
        int64_t code;
        const char* message;
    };
    const char* format = "Bookmark file has an unsupported format identifier.";
    const char* version = "Bookmark file has an unsupported version.";
    const char* array = "Bookmark file must contain a bookmarks array.";
    // A bare array is accepted, and so is an object without format or version, but a key that is
    // present must be right: a null format is refused, not treated as absent. Numbers count by
    // value, so 1.0 is version 1 and 1e3 is offset 1000. Order and duplicates survive this stage,
    // as in 5, 5, 3. Entries that are not numbers get one message; fractions, negatives and values
    // above the int64_t range, such as 9223372036854775808, get the other.
    const Case cases[] = {
        {"[5, 5, 3]", {5, 5, 3}, 0, ""},
        {"[]", {}, 0, ""},
        {R"({"bookmarks": [7, 1]})", {7, 1}, 0, ""},
        {R"({"version": 1.0, "format": "QuorvaneBookmarks", "bookmarks": [4.0, 1e3], "other": 1})", {4, 1000}, 0, ""},
        {"[9223372036854775807, 0]", {std::numeric_limits<int64_t>::max(), 0}, 0, ""},
        {R"({"format": "Other", "bookmarks": []})", {}, 2300, format},
        {R"({"format": 1, "bookmarks": []})", {}, 2300, format},
        // The format test comes before the version and the array tests.
        {R"({"format": null, "version": 2})", {}, 2300, format},
        {R"({"version": "1", "bookmarks": []})", {}, 2300, version},
        {R"({"version": true, "bookmarks": []})", {}, 2300, version},
        {R"({"version": 2, "bookmarks": []})", {}, 2300, version},
        {R"({"version": 1.5, "bookmarks": []})", {}, 2300, version},
        {R"({"version": 1e30})", {}, 2300, version},
        {R"({"version": 2})", {}, 2300, version},
        {R"({"format": "QuorvaneBookmarks"})", {}, 2300, array},
        {R"({"bookmarks": {"0": 1}})", {}, 2300, array},
        {R"({"bookmarks": "1, 2"})", {}, 2300, array},
        {"[1, true]", {}, 2301, "Bookmark at index 1 is not an integer offset."},
        {R"([0, 1, "4"])", {}, 2301, "Bookmark at index 2 is not an integer offset."},
        {"[null]", {}, 2301, "Bookmark at index 0 is not an integer offset."},
        {"[[1]]", {}, 2301, "Bookmark at index 0 is not an integer offset."},
        {"[4.5]", {}, 2301, "Bookmark at index 0 is not a valid non-negative integer offset."},
        {"[0, -1]", {}, 2301, "Bookmark at index 1 is not a valid non-negative integer offset."},
        {"[1e30]", {}, 2301, "Bookmark at index 0 is not a valid non-negative integer offset."},
        {"[9223372036854775808]", {}, 2301, "Bookmark at index 0 is not a valid non-negative integer offset."},
        // The first failing entry ends the import.
        {R"([1, -1, "x"])", {}, 2301, "Bookmark at index 1 is not a valid non-negative integer offset."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.code == 0) {
            EXPECT_EQ(offsetsFromData(QByteArray(c.json)), c.offsets);
        } else {
            EXPECT_APP_ERROR(offsetsFromData(QByteArray(c.json)), c.code, c.message);
        }
    }
    // A value that is neither an object nor an array.
    EXPECT_APP_ERROR(bookmarkOffsets(QJsonValue(5)), 2300, array);
    EXPECT_APP_ERROR(bookmarkOffsets(QJsonValue(QStringLiteral("[]"))), 2300, array);
}

TEST(BookmarksFile, InvalidJSONIsRefusedWithTheParsersMessage)
{
    // The inputs cover empty text, an unclosed array, a trailing comma, two scalars and a byte
    // that is not valid UTF-8.
    for (const char* json : {"", "[1, 2", "{\"bookmarks\": [1,]}", "5", "\"text\"", "\xff"}) {
        SCOPED_TRACE(json);
        const QuorvaneError error = errorFrom([&] { offsetsFromData(QByteArray(json)); });
        EXPECT_EQ(error.domain(), QuorvaneError::appDomain);
        // Qt 6.4 refuses a top-level scalar as invalid JSON; a later Qt may
        // accept it and then the missing array is what is reported.
        EXPECT_TRUE(error.code() == ErrorCode::bookmarkFileInvalidJSON || error.code() == 2300) << error.code();
        EXPECT_FALSE(error.description().isEmpty());
    }
    // Deep nesting is the parser's refusal, not a stack overflow.
    EXPECT_EQ(errorFrom([] { offsetsFromData(QByteArray(100'000, '[')); }).code(), ErrorCode::bookmarkFileInvalidJSON);
}

TEST(BookmarksFile, EntryLimitAllowsExactlyTheMaximum)
{
    // Builds an array of the given length whose entries are all 7. Repeated values are fine
    // because duplicates are not removed when the data is parsed.
    auto arrayOf = [](int64_t count) {
        QByteArray json("[");
        for (int64_t i = 0; i < count; ++i)
            json += i ? ",7" : "7";
        return json + "]";
    };
    EXPECT_EQ(offsetsFromData(arrayOf(maxEntries)).size(), size_t(maxEntries));
    EXPECT_APP_ERROR(offsetsFromData(arrayOf(maxEntries + 1)), 2303,
                     "Bookmark file contains too many entries to import safely.");
    // The count is tested before any entry, so a bad entry in too long a list is not reported.
    EXPECT_APP_ERROR(offsetsFromData("{\"bookmarks\":" + arrayOf(maxEntries + 1).replace("[7", "[true") + "}"), 2303,
                     "Bookmark file contains too many entries to import safely.");
}

TEST(BookmarksFile, ImportKeepsOffsetsUpToTheByteCountSortedAndUnique)
{
    // The byte count itself is a valid position, the one after the last byte, so 10 stays and 11
    // goes. By the same rule an empty document keeps offset 0.
    EXPECT_EQ(importedOffsets({5, 5, 3}, 10), (std::vector<int64_t>{3, 5}));
    EXPECT_EQ(importedOffsets({3, 10, 11}, 10), (std::vector<int64_t>{3, 10}));
    EXPECT_EQ(importedOffsets({11, 12}, 10), std::vector<int64_t>{});
    EXPECT_EQ(importedOffsets({0, 0}, 0), std::vector<int64_t>{0});
}

TEST(BookmarksFile, ReadsAFileUnderTheSizeLimit)
{
    TempDir dir;
    // The last argument is the document's byte count: 11 lies beyond 10 and is dropped without an
    // error, and the repeated 5 is merged.
    EXPECT_EQ(readBookmarkFile(dir.write("list.json", std::string("[5, 5, 3, 11]")), maxImportBytes, 10),
              (std::vector<int64_t>{3, 5}));

    // Exactly the limit is read; one byte more is refused before parsing.
    std::string padded = "[1]";
    // Spaces after the array are legal JSON, so the padded text stays valid at any length and only
    // its size can cause a refusal.
    padded.append(size_t(maxImportBytes) - padded.size(), ' ');
    EXPECT_EQ(readBookmarkFile(dir.write("limit.json", padded), maxImportBytes, 10), std::vector<int64_t>{1});
    padded.push_back(' ');
    EXPECT_APP_ERROR(readBookmarkFile(dir.write("over.json", padded), maxImportBytes, 10), 2302,
                     "Bookmark file is too large to import safely.");

    // Other read errors pass unchanged.
    const QuorvaneError missing = errorFrom([&] { readBookmarkFile(dir.file("missing.json"), maxImportBytes, 10); });
    EXPECT_TRUE(missing.is(QuorvaneError::posixDomain, ENOENT)) << missing.code();
    EXPECT_APP_ERROR(readBookmarkFile(dir.path(), maxImportBytes, 10), 1201,
                     "Directories cannot be opened as binary files.");
}

TEST(BookmarksFile, ExportWritesAtomicallyAndNeverOverAProtectedFile)
{
    TempDir dir;
    const std::vector<int64_t> offsets{0, 255};
    const auto destination = dir.file("Bookmarks.json");
    // The return value is the number of bookmarks written, not the number of bytes.
    EXPECT_EQ(writeBookmarkFile(offsets, maxImportBytes, destination, {}), 2);
    const auto written = TempDir::read(destination);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(written.data()), qsizetype(written.size())),
              serialized(offsets));

    // An open document's file is refused and stays as it was.
    const auto document = dir.write("open.bin", std::string("keep"));
    // The last argument lists the files that must not be replaced; naming the destination there is
    // enough to refuse the write.
    EXPECT_EQ(errorFrom([&] { writeBookmarkFile(offsets, maxImportBytes, document, {document}); }).code(), 1206);
    EXPECT_EQ(TempDir::read(document), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    // Too long a text is refused before anything is created.
    const auto small = dir.file("small.json");
    // The text for 0 and 255 is 91 bytes long, so a limit of 90 is one too few. The same limit
    // applies to reading, so an export is never larger than an import with that limit allows.
    EXPECT_APP_ERROR(writeBookmarkFile(offsets, 90, small, {}), 2303, "Bookmark export is too large to import safely.");
    EXPECT_FALSE(std::filesystem::exists(small));
    EXPECT_EQ(writeBookmarkFile(offsets, 91, small, {}), 2);
    // The three entries are the first export, the protected file and the small export. A temporary
    // file left behind by a write would raise the count.
    EXPECT_EQ(dir.entries().size(), 3u);
}

} // namespace
