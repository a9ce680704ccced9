#pragma once

#include "core/HexSelection.h"
#include "core/ReportViewerText.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What the bookmark commands do with a window's list: an ascending list of
// offsets without duplicates, each in 0...byte count. Pure; any thread.
namespace BookmarkRules {

inline constexpr int64_t maxEntries = 100'000;
// The list report is cut to what a report window shows.
inline constexpr int64_t reportBudget = ReportViewerText::maxCharacters;

// Add Bookmark at the caret (clamped to 0...byteCount). The duplicate test
// comes before the limit test; `message` is the alert's text in every case.
struct AddResult {
    enum class Outcome { added, duplicate, limitReached };
    Outcome outcome;
    int64_t offset;
    QString message;
};
// Inserts into the list only when the outcome is `added`.
AddResult addBookmark(std::vector<int64_t>& bookmarks, int64_t caret, int64_t byteCount,
                      int64_t limit = maxEntries);

// The first bookmark strictly after the caret, else the first (wrap-around);
// nothing for an empty list.
std::optional<int64_t> nextBookmark(std::span<const int64_t> bookmarks, int64_t caret);
// The last bookmark strictly before the caret, else the last (wrap-around).
std::optional<int64_t> previousBookmark(std::span<const int64_t> bookmarks, int64_t caret);

// Where a jump to the offset puts the caret and the selection: the offset
// clamped to 0...byteCount, one byte selected unless it is the end position.
struct JumpTarget {
    int64_t caret;
    HexSelection selection;
};
JumpTarget jumpTarget(int64_t offset, int64_t byteCount);

// Show Bookmarks: one line "NN  0xHEX8  (decimal)" per bookmark within the
// budget (a line costs its UTF-8 length plus its line feed), then the
// truncation summary when the budget ran out; every line ends with a line feed.
QString listReport(std::span<const int64_t> bookmarks, int64_t budget = reportBudget);

// "Cleared N bookmark(s)."
QString clearedMessage(int64_t count);

} // namespace BookmarkRules
