/*
 * Works on a bookmark list that the caller owns and passes in; nothing is kept between calls.
 * Adding, duplicate detection and both jumps use binary search, so they depend on the ascending
 * order that addBookmark preserves by inserting at the found position. The jump searches yield an
 * offset, which jumpTarget turns into a caret and selection that fit the document.
 */
#include "window/BookmarkRules.h"

#include "core/HexText.h"

#include <algorithm>

namespace BookmarkRules {
namespace {

QString hex8(int64_t offset)
{
    return QStringLiteral("0x") + uppercaseHex(offset, 8);
}

} // namespace

AddResult addBookmark(std::vector<int64_t>& bookmarks, int64_t caret, int64_t byteCount, int64_t limit)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a negative byteCount gives offset 0.
    const int64_t offset = std::clamp<int64_t>(caret, 0, std::max<int64_t>(byteCount, 0));
    // One search serves both tests: an equal offset could only stand here, and otherwise this is
    // the insertion point. For 20 in {16, 32} it points at 32.
    const auto position = std::lower_bound(bookmarks.begin(), bookmarks.end(), offset);
    if (position != bookmarks.end() && *position == offset)
        return {AddResult::Outcome::duplicate, offset,
                QStringLiteral("Bookmark already exists at ") + hex8(offset) + QStringLiteral(".")};
    if (int64_t(bookmarks.size()) >= limit)
        return {AddResult::Outcome::limitReached, offset,
                QStringLiteral("The bookmark limit of ") + QString::number(limit)
                    + QStringLiteral(" entries has been reached.")};
    bookmarks.insert(position, offset);
    return {AddResult::Outcome::added, offset, QStringLiteral("Added bookmark at ") + hex8(offset) + QStringLiteral(".")};
}

std::optional<int64_t> nextBookmark(std::span<const int64_t> bookmarks, int64_t caret)
{
    if (bookmarks.empty())
        return std::nullopt;
    // upper_bound skips a bookmark at the caret itself, so repeated jumps move on: in {16, 32},
    // caret 16 gives 32 and caret 32 wraps to 16.
    const auto after = std::upper_bound(bookmarks.begin(), bookmarks.end(), caret);
    return after == bookmarks.end() ? bookmarks.front() : *after;
}

std::optional<int64_t> previousBookmark(std::span<const int64_t> bookmarks, int64_t caret)
{
    if (bookmarks.empty())
        return std::nullopt;
    // The element before the first one not below the caret is the nearest smaller one: in {16,
    // 32}, caret 32 gives 16 and caret 16 wraps to 32.
    const auto notBelow = std::lower_bound(bookmarks.begin(), bookmarks.end(), caret);
    return notBelow == bookmarks.begin() ? bookmarks.back() : *(notBelow - 1);
}

JumpTarget jumpTarget(int64_t offset, int64_t byteCount)
{
    const int64_t count = std::max<int64_t>(byteCount, 0);
    const int64_t o = std::clamp<int64_t>(offset, 0, count);
    return {o, HexSelection{o, o < count ? 1 : 0}};
}

QString listReport(std::span<const int64_t> bookmarks, int64_t budget)
{
    QString text;
    int64_t used = 0;
    int64_t listed = 0;
    for (size_t i = 0; i < bookmarks.size(); ++i) {
        const QString number = QString::number(qulonglong(i + 1)).rightJustified(2, QLatin1Char('0'));
        const QString line = number + QStringLiteral("  ") + hex8(bookmarks[i]) + QStringLiteral("  (")
            + QString::number(bookmarks[i]) + QStringLiteral(")");
        // The line is ASCII, so its UTF-8 length is its length.
        const int64_t cost = int64_t(line.size()) + 1;
        // The first line that does not fit ends the list. Two lines of 20 characters cost 21 each,
        // so a budget of 41 lists one. The summary itself is not charged, so the text can exceed
        // the budget.
        if (used + cost > budget) {
            text += QStringLiteral("\nOutput truncated to first ") + QString::number(listed)
                + QStringLiteral(" bookmark(s) to avoid excessive UI memory use.\nTotal bookmarks: ")
                + QString::number(qulonglong(bookmarks.size())) + QStringLiteral("\n");
            return text;
        }
        used += cost;
        ++listed;
        text += line;
        text += QLatin1Char('\n');
    }
    return text;
}

QString clearedMessage(int64_t count)
{
    return QStringLiteral("Cleared ") + QString::number(count) + QStringLiteral(" bookmark(s).");
}

} // namespace BookmarkRules
