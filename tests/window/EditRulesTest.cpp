/*
 * Checks the arithmetic and the message texts that decide whether an edit may go ahead, by calling
 * free functions with plain values and no window. The refusal functions return an optional text,
 * where an empty result means the edit is allowed. The others work out byte counts, shifted
 * bookmarks or how much of a file may be read. The tests share no state and can run in any order.
 */
#include "window/EditRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace EditRules;

TEST(EditRules, GeneratedByteCount)
{
    // The limit is inclusive: 268435456 bytes pass and one more is refused. Zero is allowed as
    // well.
    for (int64_t ok : {int64_t(0), int64_t(1), int64_t(268'435'456)})
        EXPECT_FALSE(generatedByteCountRefusal(ok)) << ok;
    EXPECT_EQ(generatedByteCountRefusal(268'435'457),
              QStringLiteral("Requested operation would generate 268435457 byte(s). The safety limit is 268435456 "
                             "bytes to avoid memory pressure."));
    // A negative count is refused and reported as it came, not treated as zero.
    EXPECT_TRUE(generatedByteCountRefusal(-1)->startsWith(QStringLiteral("Requested operation would generate -1 ")));
}

TEST(EditRules, ResultingDocumentByteCountTable)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    struct Case { int64_t count, removing, inserting, limit; bool refused; };
    // The result is count minus removal plus insertion, compared with the limit. In the row with
    // -5 the removal counts as 0, so 100 + 1 = 101 is over 100.
    const Case cases[] = {
        {100, 105, 0, 100, false},   // the removal is capped at the byte count
        {100, 0, 0, 100, false},     // exactly at the limit
        {100, 0, 1, 100, true},
        {100, 10, 10, 100, false},
        {100, -5, 1, 100, true},     // a negative removal removes nothing
        {100, 0, -5, 100, false},    // a negative insertion inserts nothing
        {100, 0, max, max, true},    // the sum overflows
        {max, 0, 1, max, true},
    };
    for (const auto& c : cases) {
        const auto refusal = resultingDocumentByteCountRefusal(c.count, c.removing, c.inserting, c.limit);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.count << " -" << c.removing << " +" << c.inserting;
        // An allowed case has no text, and reading an empty optional would be undefined.
        if (refusal) {
            EXPECT_EQ(*refusal, QStringLiteral("The resulting document would exceed Quorvane Pro's safe in-memory "
                                               "document limit of %1 bytes.")
                                    .arg(c.limit));
        }
    }
}

TEST(EditRules, ActiveSelectionChecksInOrder)
{
    // Both conditions hold here, busy and nothing selected; the busy text must win.
    EXPECT_EQ(activeSelectionRefusal(true, {0, 0}), busyEditingText);
    EXPECT_EQ(activeSelectionRefusal(false, {5, 0}), QStringLiteral("Select one or more bytes first."));
    EXPECT_FALSE(activeSelectionRefusal(false, {0, 268'435'456}));
    EXPECT_EQ(activeSelectionRefusal(false, {0, 268'435'457}),
              QStringLiteral("Selected range is 268435457 byte(s). The in-memory edit safety limit is 268435456 "
                             "bytes to avoid memory pressure."));
}

TEST(EditRules, PasteRemovedCountTable)
{
    struct Case { HexSelection sel; bool insert; int64_t caret, count, n, removed; };
    // Near the end, with the caret at 8 of 10 and five bytes to paste, 10 - 8 = 2 are replaced and
    // the other three extend the document.
    const Case cases[] = {
        {{2, 3}, true, 0, 10, 5, 3},   // a selection is replaced in either mode
        {{2, 3}, false, 0, 10, 1, 3},
        {{0, 0}, true, 4, 10, 5, 0},   // insert mode inserts
        {{0, 0}, false, 4, 10, 5, 5},  // overwrite replaces up to n
        {{0, 0}, false, 8, 10, 5, 2},  // ... and appends the rest near the end
        {{0, 0}, false, 10, 10, 5, 0}, // at the end it appends
    };
    for (const auto& c : cases)
        EXPECT_EQ(pasteRemovedCount(c.sel, c.insert, c.caret, c.count, c.n), c.removed) << c.caret;
}

TEST(EditRules, CroppedBookmarks)
{
    const std::vector<int64_t> marks{5, 10, 20};
    // 5 lies before the crop and is dropped, and 10 becomes 2. The mark at 20 stood at the end of
    // the old document, so it is kept at the new end, 12.
    EXPECT_EQ(croppedBookmarks(marks, {8, 12}, 20, 12), (std::vector<int64_t>{2, 12}));
    EXPECT_EQ(croppedBookmarks(marks, {8, 10}, 20, 10), (std::vector<int64_t>{2}));
    // The mark at 4 is at the end of the crop but not of the ten-byte document, so it goes.
    EXPECT_EQ(croppedBookmarks({0, 3, 4}, {0, 4}, 10, 4), (std::vector<int64_t>{0, 3}));
    // Start plus length would overflow here, yet the mark at 7 must still map to 2.
    EXPECT_EQ(croppedBookmarks({7}, {5, std::numeric_limits<int64_t>::max()}, 20, 15), (std::vector<int64_t>{2}));
}

TEST(EditRules, FileReadLimit)
{
    EXPECT_EQ(fileReadLimit(0, 1000), 1000);
    EXPECT_EQ(fileReadLimit(0, int64_t(1) << 40), maxGeneratedInputBytes);
    EXPECT_EQ(fileReadLimit(999, 1000), 1);
    // A full document gives an empty result instead of a limit of 0.
    EXPECT_FALSE(fileReadLimit(1000, 1000));
    EXPECT_FALSE(fileReadLimit(1001, 1000));
}

} // namespace
