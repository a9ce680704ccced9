/*
 * Pure checks and arithmetic that the editing commands consult before they change bytes. The
 * refusal functions work alike: they test counts and hand back alert text, or nothing when the
 * edit may proceed. The others turn a caret, a selection or a document size into the numbers an
 * edit needs. No state is kept, so the caller must pass counts that are current at the moment of
 * the edit.
 */
#include "window/EditRules.h"

#include <algorithm>
#include <limits>

namespace EditRules {

std::optional<QString> generatedByteCountRefusal(int64_t count)
{
    if (count >= 0 && count <= maxGeneratedInputBytes)
        return std::nullopt;
    return QStringLiteral("Requested operation would generate %1 byte(s). The safety limit is %2 bytes to avoid "
                          "memory pressure.")
        .arg(QString::number(count), QString::number(maxGeneratedInputBytes));
}

std::optional<QString> resultingDocumentByteCountRefusal(int64_t currentCount, int64_t removing, int64_t inserting,
                                                         int64_t documentLimit)
{
    // Removing more than exists counts as removing everything: with 10 bytes, removing 15 and
    // inserting 4 gives 10 - 10 + 4 = 4.
    const int64_t removed = removing < 0 ? 0 : std::min(removing, currentCount);
    const int64_t inserted = inserting < 0 ? 0 : inserting;
    int64_t result = 0;
    if (__builtin_add_overflow(currentCount - removed, inserted, &result) || result > documentLimit)
        return QStringLiteral("The resulting document would exceed Quorvane Pro's safe in-memory document limit of "
                              "%1 bytes.")
            .arg(QString::number(documentLimit));
    return std::nullopt;
}

std::optional<QString> activeSelectionRefusal(bool busy, HexSelection selection)
{
    if (busy)
        return busyEditingText;
    if (selection.length < 1)
        return QStringLiteral("Select one or more bytes first.");
    if (selection.length > maxGeneratedInputBytes)
        return QStringLiteral("Selected range is %1 byte(s). The in-memory edit safety limit is %2 bytes to avoid "
                              "memory pressure.")
            .arg(QString::number(selection.length), QString::number(maxGeneratedInputBytes));
    return std::nullopt;
}

int64_t pasteRemovedCount(HexSelection selection, bool insertMode, int64_t caret, int64_t byteCount,
                          int64_t pastedCount) noexcept
{
    if (selection.length >= 1)
        return selection.length;
    // Overwriting stops at the end of the document: with the caret at 6 of 8 bytes, pasting 5
    // replaces min(5, 2) = 2, so the document grows by 3.
    if (!insertMode && caret >= 0 && caret < byteCount)
        return std::min(pastedCount, byteCount - caret);
    return 0;
}

std::vector<int64_t> croppedBookmarks(const std::vector<int64_t>& bookmarks, HexSelection selection,
                                      int64_t oldCount, int64_t keptCount)
{
    int64_t end = 0;
    if (__builtin_add_overflow(selection.start, selection.length, &end))
        end = std::numeric_limits<int64_t>::max();
    std::vector<int64_t> kept;
    for (const int64_t b : bookmarks) {
        if (b < selection.start)
            continue;
        // For selection {4, 4} of 8 bytes, bookmark 5 becomes 1 and bookmark 8 becomes keptCount;
        // of 10 bytes, bookmark 8 is dropped.
        if (b < end)
            kept.push_back(b - selection.start);
        else if (b == end && end == oldCount)
            kept.push_back(keptCount);
    }
    return kept;
}

std::optional<int64_t> fileReadLimit(int64_t byteCount, int64_t documentLimit) noexcept
{
    const int64_t room = documentLimit - byteCount;
    const int64_t limit = std::min(room, maxGeneratedInputBytes);
    if (room < 0 || limit < 1)
        return std::nullopt;
    return limit;
}

} // namespace EditRules
