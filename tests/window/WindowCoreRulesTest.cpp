#include "search/SearchRequest.h"
#include "window/ChecksumReport.h"
#include "window/FrequencyWindowController.h"
#include "window/BookmarkAdjustment.h"
#include "window/BusyRunner.h"
#include "window/StatusText.h"
#include "window/UndoRecords.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <random>

namespace {
constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();
}

TEST(StatusText, LinesForDocumentsAndCarets)
{
    const std::vector<uint8_t> deadbeef{0xDE, 0xAD, 0xBE, 0xEF};
    const std::vector<uint8_t> high(5000, 0x80);
    const struct {
        const std::vector<uint8_t>* bytes;
        int64_t caret;
        bool insert;
        int64_t selection;
        const char* status;
        const char* inspector;
    } cases[] = {
        {&deadbeef, 0, false, 0, "Size: 4 bytes  |  Offset: 0x00000000  |  Mode: Overwrite  |  Selection: 0",
         "UInt8: 222  |  Int8: -34  |  Hex: 0xDE  |  U16LE: 0xADDE  |  U16BE: 0xDEAD  |  U32LE: 0xEFBEADDE  |  "
         "U32BE: 0xDEADBEEF"},
        {&deadbeef, 2, true, 2, "Size: 4 bytes  |  Offset: 0x00000002  |  Mode: Insert  |  Selection: 2",
         "UInt8: 190  |  Int8: -66  |  Hex: 0xBE  |  U16LE: 0xEFBE  |  U16BE: 0xBEEF"},
        {&deadbeef, 3, false, 0, nullptr, "UInt8: 239  |  Int8: -17  |  Hex: 0xEF"},
        {&deadbeef, 4, false, 0, nullptr, "EOF"},
        {&deadbeef, -1, false, 0, nullptr, "EOF"},
        {&high, 4096, false, 1000, "Size: 5000 bytes  |  Offset: 0x00001000  |  Mode: Overwrite  |  Selection: 1000",
         "UInt8: 128  |  Int8: -128  |  Hex: 0x80  |  U16LE: 0x8080  |  U16BE: 0x8080  |  U32LE: 0x80808080  |  "
         "U32BE: 0x80808080"},
        {nullptr, 0, false, 0, "Size: 0 bytes  |  Offset: 0x00000000  |  Mode: Overwrite  |  Selection: 0", "EOF"},
        {nullptr, 0x123456789, false, -3, "Size: 0 bytes  |  Offset: 0x123456789  |  Mode: Overwrite  |  Selection: -3",
         "EOF"},
    };
    for (const auto& row : cases) {
        const std::span<const uint8_t> bytes = row.bytes ? std::span<const uint8_t>(*row.bytes) : std::span<const uint8_t>();
        if (row.status) {
            EXPECT_EQ(StatusText::statusLine(int64_t(bytes.size()), row.caret, row.insert, row.selection), row.status);
        }
        EXPECT_EQ(StatusText::inspectorText(bytes, row.caret), row.inspector) << row.caret;
    }
}

TEST(BookmarkAdjustment, DesignedCases)
{
    using L = std::vector<int64_t>;
    const struct {
        L before;
        int64_t start, removed, inserted;
        L after;
    } cases[] = {
        {{5, 10, 20}, 8, 4, 1, {5, 17}},
        {{5, 10, 20}, 8, 4, 0, {5, 16}},
        {{10}, 10, 0, 3, {13}},
        {{4, 20, 30}, 10, 0, 3, {4, 23, 33}},
        {{1, 2, 3}, 1, 4, 4, {1, 2, 3}},
        {{1, 2, 3}, -5, -1, 2, {3, 4, 5}},           // negatives read as 0
        {{0, 100}, 0, maxInt, 0, {}},                // end saturates
        {{maxInt - 1}, 0, 0, 5, {maxInt}},           // overflow saturates
        {{50}, 60, 10, 0, {50}},                     // start beyond every bookmark
    };
    for (const auto& row : cases)
        EXPECT_EQ(BookmarkAdjustment::adjustedForEdit(row.before, row.start, row.removed, row.inserted), row.after)
            << row.start << " " << row.removed << " " << row.inserted;
    EXPECT_EQ(BookmarkAdjustment::withinDocument({-1, 0, 5, 10, 11}, 10), (L{0, 5, 10}));
}

// Against a byte-level oracle: a bookmark follows the byte it marks.
TEST(BookmarkAdjustment, FollowsTheMarkedBytes)
{
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        const int64_t count = random() % 40;
        std::vector<int64_t> identity(size_t(count + 1)); // positions 0...count, the end included
        std::iota(identity.begin(), identity.end(), 0);
        std::vector<int64_t> marks;
        for (int64_t b = 0; b <= count; ++b)
            if (random() % 3 == 0)
                marks.push_back(b);
        const int64_t start = count ? random() % (count + 1) : 0;
        const int64_t removed = random() % (count - start + 1);
        const int64_t inserted = random() % 6;
        // The oracle: positions after the removed range shift; the inserted bytes are new.
        std::vector<int64_t> expected;
        for (const int64_t b : marks) {
            if (removed == inserted || b < start)
                expected.push_back(b);
            else if (b >= start + removed)
                expected.push_back(b - removed + inserted);
        }
        EXPECT_EQ(BookmarkAdjustment::adjustedForEdit(marks, start, removed, inserted), expected);
    }
}

TEST(UndoRecords, PlansAndBounds)
{
    const int64_t limit = UndoRecords::maxRecordBytes;
    const struct {
        int64_t count, start, removed, inserted;
        int64_t s, kept, replaced;
        bool fits, keepsBookmarks;
    } cases[] = {
        {50, 10, 100, 0, 10, 40, 0, true, true},
        {50, 60, 5, 2, 50, 0, 2, true, true},
        {50, -3, 4, 4, 0, 4, 4, true, false},
        {50, 0, -2, -1, 0, 0, 0, true, false},
        {0, 0, 0, limit, 0, 0, limit, true, true},
        {0, 0, 0, limit + 1, 0, 0, limit + 1, false, true},
        {limit + 1, 0, limit + 1, 1, 0, limit + 1, 1, false, true},
    };
    for (const auto& row : cases) {
        const auto plan = UndoRecords::planEdit(row.count, row.start, row.removed, row.inserted);
        EXPECT_EQ(plan.start, row.s);
        EXPECT_EQ(plan.kept, row.kept);
        EXPECT_EQ(plan.replaced, row.replaced);
        EXPECT_EQ(plan.fits, row.fits) << row.count << " " << row.removed << " " << row.inserted;
        EXPECT_EQ(plan.keepsBookmarks, row.keepsBookmarks);
    }
    EXPECT_TRUE(UndoRecords::snapshotFits(limit, std::nullopt));
    EXPECT_TRUE(UndoRecords::snapshotFits(0, limit));
    EXPECT_FALSE(UndoRecords::snapshotFits(limit + 1, 0));
    EXPECT_FALSE(UndoRecords::snapshotFits(0, limit + 1));
    EXPECT_FALSE(UndoRecords::snapshotFits(0, -1));

    UndoRecords::UndoEditRecord record;
    record.start = 8;
    record.replacementLength = 100;
    EXPECT_EQ(UndoRecords::restoreRange(10, record).length, 2);
    record.start = 20;
    EXPECT_EQ(UndoRecords::restoreRange(10, record).start, 10);
    EXPECT_EQ(UndoRecords::restoreRange(10, record).length, 0);
}

TEST(UndoRecords, UndoDepthFromTheDocumentLimit)
{
    constexpr int64_t MiB = int64_t(1) << 20;
    const struct {
        int64_t limit;
        int levels;
    } cases[] = {{100 * MiB, 4}, {256 * MiB, 4}, {384 * MiB, 6}, {512 * MiB, 8}, {768 * MiB, 12}, {1024 * MiB, 16},
                 {4096 * MiB, 16}, {1023 * MiB, 15}};
    for (const auto& row : cases)
        EXPECT_EQ(UndoRecords::undoLevelsFor(row.limit), row.levels) << row.limit;
    // Unlimited or deeper settings take the cap; a smaller one stays.
    EXPECT_EQ(UndoRecords::cappedUndoLevels(0, 256 * MiB), 4);
    EXPECT_EQ(UndoRecords::cappedUndoLevels(10, 256 * MiB), 4);
    EXPECT_EQ(UndoRecords::cappedUndoLevels(3, 256 * MiB), 3);
    EXPECT_EQ(UndoRecords::cappedUndoLevels(16, 1024 * MiB), 16);
    EXPECT_EQ(UndoRecords::cappedUndoLevels(17, 1024 * MiB), 16);
}

TEST(SearchRequest, DefaultAndRawValues)
{
    const SearchRequest request;
    EXPECT_EQ(request.mode, SearchMode::textString);
    EXPECT_EQ(request.textEncoding, SearchTextEncoding::editor);
    EXPECT_EQ(request.direction, SearchDirection::forward);
    EXPECT_FALSE(request.caseSensitive || request.promptOnReplace);
    EXPECT_TRUE(request.searchText.isEmpty() && request.replaceText.isEmpty());
    EXPECT_EQ(searchModeFromRaw(3), SearchMode::floatingPointNumber);
    EXPECT_EQ(searchModeFromRaw(4), std::nullopt);
    EXPECT_EQ(searchTextEncodingFromRaw(4), SearchTextEncoding::utf16BigEndian);
    EXPECT_EQ(searchTextEncodingFromRaw(5), std::nullopt);
    EXPECT_EQ(searchDirectionFromRaw(0), SearchDirection::all);
    EXPECT_EQ(searchDirectionFromRaw(3), std::nullopt);
    EXPECT_EQ(searchDirectionFromRaw(-1), std::nullopt);
}

TEST(BusyRunner, SnapshotViewsShareOrCopy)
{
    auto buffer = std::make_shared<ByteBuffer>(ByteBuffer{1, 2, 3, 4});
    const ByteView whole(buffer);
    EXPECT_EQ(BusyRunner::viewForSnapshotTask(whole, std::nullopt).buffer(), whole.buffer());
    EXPECT_EQ(BusyRunner::viewForSnapshotTask(whole, HexSelection{0, 4}).buffer(), whole.buffer());
    const ByteView part = BusyRunner::viewForSnapshotTask(whole, HexSelection{1, 2});
    EXPECT_NE(part.buffer(), whole.buffer());
    EXPECT_EQ(part.size(), 2);
    EXPECT_EQ(part.data()[0], 2);
}

TEST(Reports, ByteFrequencyLines)
{
    const auto lineOf = [](const QString& report, int value) { return report.split('\n')[2 + value]; };
    const QString empty = FrequencyWindowController::frequencyReport(std::span<const uint8_t>());
    EXPECT_TRUE(empty.startsWith("Byte  Count      Percent\n---------------------------\n"));
    EXPECT_TRUE(empty.endsWith("\n"));
    EXPECT_EQ(empty.count('\n'), 258);
    EXPECT_EQ(lineOf(empty, 0x41), "0x41  0           0.000%");
    const std::vector<uint8_t> one{0x41};
    EXPECT_EQ(lineOf(FrequencyWindowController::frequencyReport(one), 0x41), "0x41  1          100.000%");
    const std::vector<uint8_t> three{0x41, 0, 0};
    EXPECT_EQ(lineOf(FrequencyWindowController::frequencyReport(three), 0x41), "0x41  1          33.333%");
    EXPECT_EQ(lineOf(FrequencyWindowController::frequencyReport(three), 0x00), "0x00  2          66.667%");
    // An exact tie rounds to even, as C printf does: 1 of 1,600 bytes is exactly 0.0625 %.
    std::array<int64_t, 256> tie{};
    tie[0x00] = 1;
    tie[0x01] = 1599;
    EXPECT_EQ(lineOf(FrequencyWindowController::frequencyReport(tie, 1600), 0x00), "0x00  1           0.062%");
    std::array<int64_t, 256> counts{};
    counts[0xFF] = 12'345'678'901;
    EXPECT_EQ(lineOf(FrequencyWindowController::frequencyReport(counts, counts[0xFF]), 0xFF), "0xFF  12345678901 100.000%");
    // The counting path with its interleaved tables agrees with a plain count.
    const std::vector<uint8_t> mixed = [] {
        std::vector<uint8_t> bytes(1027);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * i % 7);
        return bytes;
    }();
    std::array<int64_t, 256> plain{};
    for (uint8_t b : mixed)
        ++plain[b];
    EXPECT_EQ(FrequencyWindowController::frequencyReport(mixed), FrequencyWindowController::frequencyReport(plain, 1027));
}

TEST(Reports, ChecksumLines)
{
    const QStringList empty = ChecksumReport::report(ChecksumReport::scopeLine({0, 0}, 0), {}).split('\n');
    ASSERT_EQ(empty.size(), 11);
    EXPECT_EQ(empty[0], "Full document");
    EXPECT_EQ(empty[1], "Size: 0 bytes");
    EXPECT_EQ(empty[2], "CRC32: 00000000");
    EXPECT_EQ(empty[3], "Adler32: 00000001");
    EXPECT_EQ(empty[4], "SUM8: 00");
    EXPECT_EQ(empty[7], "MD5: d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(empty[8], "SHA-1: da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(empty[10], "Entropy: 0.0000 bits/byte");

    const std::vector<uint8_t> ff{0xFF, 0xFF};
    const QStringList sums = ChecksumReport::report("x", ff).split('\n');
    EXPECT_EQ(sums[4], "SUM8: FE");
    EXPECT_EQ(sums[5], "SUM16: 01FE");
    EXPECT_EQ(sums[6], "SUM32: 000001FE");

    std::vector<uint8_t> all(512);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i);
    EXPECT_DOUBLE_EQ(ChecksumReport::entropyValue(all), 8.0);
    EXPECT_EQ(ChecksumReport::scopeLine({16, 1}, 100), "Selection 0x00000010 - 0x00000010");
    EXPECT_EQ(ChecksumReport::scopeLine({0x100000000, 2}, 0x200000000), "Selection 0x100000000 - 0x100000001");
    EXPECT_EQ(ChecksumReport::scopeLine({100, 5}, 100), "Full document");
    EXPECT_EQ(ChecksumReport::scope({100, 5}, 100), (HexSelection{0, 100}));
    EXPECT_EQ(ChecksumReport::scope({90, 50}, 100), (HexSelection{90, 10}));
}
