/*
 * Pins down the plain rules behind the editor window: status and inspector text, how bookmarks
 * move under an edit, what the undo history may record and how deep it goes, and when a snapshot
 * task shares its buffer. Mostly each test walks a table of inputs and expected results, calling
 * free functions without opening a window. Bookmark movement is checked twice, by hand-picked rows
 * and by random edits against a small model, so a change to that rule has to satisfy both.
 */
#include "core/BookmarkAdjustment.h"
#include "window/BusyRunner.h"
#include "window/StatusText.h"
#include "window/UndoRecords.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <random>

namespace {
// Drives the saturation rows: a bookmark at maxInt - 1 pushed along by 5 inserted bytes must stop
// at maxInt instead of overflowing.
constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();
}

TEST(StatusText, LinesForDocumentsAndCarets)
{
    const std::vector<uint8_t> deadbeef{0xDE, 0xAD, 0xBE, 0xEF};
    const std::vector<uint8_t> high(5000, 0x80);
    // Multi-byte readings appear only while enough bytes remain at the caret. In the four-byte
    // sample, caret 2 still has 16-bit values but no 32-bit ones, caret 3 has the single byte
    // alone, and carets 4 and -1 read as EOF.
    const struct {
        const std::vector<uint8_t>* bytes;
        int64_t caret;
        bool insert;
        int64_t selection;
        // Null skips the status check, for rows that vary only what the inspector shows.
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
        // A null pointer in the row stands for a document without bytes, which must give EOF at
        // whatever caret.
        const std::span<const uint8_t> bytes = row.bytes ? std::span<const uint8_t>(*row.bytes) : std::span<const uint8_t>();
        if (row.status) {
            EXPECT_EQ(StatusText::statusLine(int64_t(bytes.size()), row.caret, row.insert, row.selection), row.status);
        }
        EXPECT_EQ(StatusText::inspectorText(bytes, row.caret), row.inspector) << row.caret;
    }
}

TEST(BookmarkAdjustment, BeforeInsideAndAfterTheEditedRange)
{
    using L = std::vector<int64_t>;
    // In the first row the edit covers 8 up to but not including 12, so the bookmark at 10 goes
    // and the one at 20 moves by 1 - 4 to 17. A bookmark exactly at an insertion point moves with
    // its byte, and a replacement of equal length leaves even the covered bookmarks in place.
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
    // Position 10 is the end of a 10-byte document and may hold a bookmark; -1 and 11 lie outside
    // and are dropped.
    EXPECT_EQ(BookmarkAdjustment::withinDocument({-1, 0, 5, 10, 11}, 10), (L{0, 5, 10}));
}

// Against a byte-level oracle: a bookmark follows the byte it marks.
TEST(BookmarkAdjustment, FollowsTheMarkedBytes)
{
    // The fixed seed repeats the same edits on every run, so a failing round can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        const int64_t count = random() % 40;
        std::vector<int64_t> identity(size_t(count + 1)); // positions 0...count, the end included
        std::iota(identity.begin(), identity.end(), 0);
        std::vector<int64_t> marks;
        for (int64_t b = 0; b <= count; ++b)
            if (random() % 3 == 0)
                marks.push_back(b);
        // The start may equal count, and the removal never passes the end. Adding 1 also keeps
        // both divisors above zero. Clamping of outside values is therefore left to the table
        // test.
        const int64_t start = count ? random() % (count + 1) : 0;
        const int64_t removed = random() % (count - start + 1);
        const int64_t inserted = random() % 6;
        // The oracle: positions after the removed range shift; the inserted bytes are new.
        std::vector<int64_t> expected;
        // Marks inside the removed range match neither branch and vanish, unless the lengths are
        // equal. With start 4, removed 3 and inserted 1, mark 5 goes and mark 7 becomes 5.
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
    // The start is clamped to the document and the kept length to what follows it: removing 100 at
    // 10 of 50 bytes keeps 40, and a start of 60 becomes 50 with nothing kept. Negative lengths
    // count as 0. A size equal to the limit fits, while one byte more on either side does not.
    const int64_t limit = UndoRecords::maxRecordBytes;
    const struct {
        int64_t count, start, removed, inserted;
        int64_t s, kept, replaced;
        // False in just the rows where kept equals replaced, the same case in which
        // adjustedForEdit moves no bookmark.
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
    // Both sizes are held to the limit separately, the second may be absent, and a negative one is
    // refused.
    EXPECT_TRUE(UndoRecords::snapshotFits(limit, std::nullopt));
    EXPECT_TRUE(UndoRecords::snapshotFits(0, limit));
    EXPECT_FALSE(UndoRecords::snapshotFits(limit + 1, 0));
    EXPECT_FALSE(UndoRecords::snapshotFits(0, limit + 1));
    EXPECT_FALSE(UndoRecords::snapshotFits(0, -1));

    UndoRecords::UndoEditRecord record;
    record.start = 8;
    record.replacementLength = 100;
    // Only bytes 8 and 9 exist from the start, so a replacement length of 100 shrinks to 2. A
    // start of 20 is pulled back to the end, 10, and leaves an empty range.
    EXPECT_EQ(UndoRecords::restoreRange(10, record).length, 2);
    record.start = 20;
    EXPECT_EQ(UndoRecords::restoreRange(10, record).start, 10);
    EXPECT_EQ(UndoRecords::restoreRange(10, record).length, 0);
}

TEST(UndoRecords, UndoDepthFromTheDocumentLimit)
{
    constexpr int64_t MiB = int64_t(1) << 20;
    // The rows follow one level per 64 MiB, rounded down and held between 4 and 16: 384 MiB gives
    // 6, 1023 MiB gives 15, and 100 MiB would give 1 but is raised to 4.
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

TEST(BusyRunner, SnapshotViewsShareOrCopy)
{
    auto buffer = std::make_shared<ByteBuffer>(ByteBuffer{1, 2, 3, 4});
    const ByteView whole(buffer);
    // Comparing buffers shows whether bytes were copied: no selection, or one covering all four
    // bytes, must share the original.
    EXPECT_EQ(BusyRunner::viewForSnapshotTask(whole, std::nullopt).buffer(), whole.buffer());
    EXPECT_EQ(BusyRunner::viewForSnapshotTask(whole, HexSelection{0, 4}).buffer(), whole.buffer());
    // A partial selection gets a buffer of its own holding just bytes 1 and 2, so its first byte
    // is the value 2.
    const ByteView part = BusyRunner::viewForSnapshotTask(whole, HexSelection{1, 2});
    EXPECT_NE(part.buffer(), whole.buffer());
    EXPECT_EQ(part.size(), 2);
    EXPECT_EQ(part.data()[0], 2);
}
