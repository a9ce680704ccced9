/*
 * Checks the rules for stepping between bookmarks, clamping a jump, adding an offset and printing
 * the list, and the order in which protected output paths are gathered. The functions are called
 * directly, with no window or open document. Adding changes the caller's vector in place, so the
 * checks in that test build on each other and their order matters. Expected messages are spelled
 * out in full or by their start, so a changed wording fails here.
 */
#include "window/BookmarkRules.h"
#include "window/OutputProtection.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

namespace {

using namespace BookmarkRules;

TEST(BookmarkRules, NextAndPreviousWrapAround)
{
    const std::vector<int64_t> marks{16, 32, 48};
    struct Case { int64_t caret, next, previous; };
    // The caret need not be on a bookmark: from 40 the neighbours are 48 and 32. A mark at the
    // caret itself is skipped, so 32 gives 48 and 16. Past either end the search wraps: 60 goes
    // forward to 16, and 0 goes back to 48.
    const Case cases[] = {
        {32, 48, 16}, {48, 16, 32}, {10, 16, 48}, {40, 48, 32}, {0, 16, 48}, {60, 16, 48}, {16, 32, 48},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextBookmark(marks, c.caret), c.next) << c.caret;
        EXPECT_EQ(previousBookmark(marks, c.caret), c.previous) << c.caret;
    }
    // A single bookmark at the caret is the target in both directions.
    const std::vector<int64_t> single{7};
    EXPECT_EQ(nextBookmark(single, 7), 7);
    EXPECT_EQ(previousBookmark(single, 7), 7);
    EXPECT_EQ(nextBookmark({}, 7), std::nullopt);
    EXPECT_EQ(previousBookmark({}, 7), std::nullopt);
}

TEST(BookmarkRules, JumpSelectsOneByteExceptAtTheEnd)
{
    struct Case { int64_t offset, count, caret; HexSelection selection; };
    // An offset past the data is clamped to the byte count, so 99 of 10 becomes 10, where no byte
    // is left to select and the length is 0. A negative offset becomes 0 and still selects the
    // first byte.
    const Case cases[] = {
        {4, 10, 4, {4, 1}}, {10, 10, 10, {10, 0}}, {99, 10, 10, {10, 0}}, {-3, 10, 0, {0, 1}}, {0, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        const JumpTarget target = jumpTarget(c.offset, c.count);
        EXPECT_EQ(target.caret, c.caret) << c.offset;
        EXPECT_EQ(target.selection, c.selection) << c.offset;
    }
}

TEST(BookmarkRules, AddKeepsTheListSortedAndTestsDuplicatesBeforeTheLimit)
{
    std::vector<int64_t> marks{16, 48};
    AddResult r = addBookmark(marks, 32, 64);
    EXPECT_EQ(r.outcome, AddResult::Outcome::added);
    EXPECT_EQ(r.message, QStringLiteral("Added bookmark at 0x00000020."));
    EXPECT_EQ(marks, (std::vector<int64_t>{16, 32, 48}));

    // The caret is clamped: at the end the byte count itself is stored.
    r = addBookmark(marks, 100, 64);
    EXPECT_EQ(r.offset, 64);
    EXPECT_EQ(marks.back(), 64);

    r = addBookmark(marks, 16, 64);
    EXPECT_EQ(r.outcome, AddResult::Outcome::duplicate);
    EXPECT_EQ(r.message, QStringLiteral("Bookmark already exists at 0x00000010."));

    // At the limit an existing offset still reports the duplicate, a new one the limit.
    std::vector<int64_t> full{1, 2, 3};
    EXPECT_EQ(addBookmark(full, 2, 10, 3).outcome, AddResult::Outcome::duplicate);
    r = addBookmark(full, 5, 10, 3);
    EXPECT_EQ(r.outcome, AddResult::Outcome::limitReached);
    EXPECT_EQ(full, (std::vector<int64_t>{1, 2, 3}));
    // Without a fourth argument the default limit applies, so the list that was full at 3 now
    // takes the 5.
    EXPECT_EQ(addBookmark(full, 5, 10).outcome, AddResult::Outcome::added);
    std::vector<int64_t> none;
    EXPECT_EQ(addBookmark(none, 0, 10, 0).message, QStringLiteral("The bookmark limit of 0 entries has been reached."));
    EXPECT_EQ(addBookmark(full, 9, 10, maxEntries).outcome, AddResult::Outcome::added);
    // The list holds 0 to 99999, so the offset 100000 is new and, being equal to the byte count,
    // is not clamped onto an existing entry. Only the limit can refuse it.
    std::vector<int64_t> atLimit(static_cast<size_t>(maxEntries));
    for (size_t i = 0; i < atLimit.size(); ++i)
        atLimit[i] = int64_t(i);
    EXPECT_EQ(addBookmark(atLimit, maxEntries, maxEntries).message,
              QStringLiteral("The bookmark limit of 100000 entries has been reached."));

    // Offsets from 2^32 on get more than eight digits.
    std::vector<int64_t> large;
    // The byte count must exceed the offset here, or clamping would change the number under test.
    EXPECT_EQ(addBookmark(large, 0x123456789, 0x200000000).message, QStringLiteral("Added bookmark at 0x123456789."));
    EXPECT_EQ(clearedMessage(0), QStringLiteral("Cleared 0 bookmark(s)."));
}

TEST(BookmarkRules, ListReportLinesAndTruncation)
{
    const std::vector<int64_t> marks{0, 255};
    EXPECT_EQ(listReport(marks), QStringLiteral("01  0x00000000  (0)\n02  0x000000FF  (255)\n"));

    std::vector<int64_t> many(100);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = int64_t(i);
    const QStringList lines = listReport(many).split(QLatin1Char('\n'));
    EXPECT_EQ(lines[8], QStringLiteral("09  0x00000008  (8)"));
    // Entry numbers are padded to two digits but not cut, so the hundredth line simply grows by
    // one character.
    EXPECT_EQ(lines[99], QStringLiteral("100  0x00000063  (99)"));
    EXPECT_EQ(lines.size(), 101); // the final line feed leaves an empty last part

    // "01  0x00000000  (0)" costs 20; a budget of 40 fits two lines exactly, 39 only one.
    const std::vector<int64_t> three{0, 1, 2};
    EXPECT_EQ(listReport(three, 40), QStringLiteral("01  0x00000000  (0)\n02  0x00000001  (1)\n\n"
                                                    "Output truncated to first 2 bookmark(s) to avoid excessive UI "
                                                    "memory use.\nTotal bookmarks: 3\n"));
    EXPECT_TRUE(listReport(three, 39).startsWith(QStringLiteral("01  0x00000000  (0)\n\nOutput truncated to first 1 ")));
    // Three lines cost exactly 60, so nothing is cut and no truncation note adds further line
    // feeds.
    EXPECT_EQ(listReport(three, 60).count(QLatin1Char('\n')), 3);
    EXPECT_EQ(listReport({}), QString());
}

TEST(OutputProtection, GivenPathsFirstThenOpenDocumentsThenTheOwnFile)
{
    using std::filesystem::path;
    // The empty path among the open documents is dropped, while the order of the others is kept.
    EXPECT_EQ(OutputProtection::protectedOutputPaths({"/x"}, {"/a", "", "/b"}, "/own"),
              (std::vector<path>{"/x", "/a", "/b", "/own"}));
    // The own file is listed once when the registry has it; other duplicates stay.
    EXPECT_EQ(OutputProtection::protectedOutputPaths({"/a"}, {"/a", "/own"}, "/own"),
              (std::vector<path>{"/a", "/a", "/own"}));
    // An untitled window adds nothing of its own.
    EXPECT_EQ(OutputProtection::protectedOutputPaths({}, {"/a"}, path()), (std::vector<path>{"/a"}));
}

} // namespace
