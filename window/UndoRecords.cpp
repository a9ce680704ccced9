/*
 * Works out, by arithmetic alone, what an edit's undo record holds, whether a record or snapshot
 * is small enough to keep, and how deep the undo stack may be. Ranges are clamped to the current
 * byte count both when planning an edit and when restoring one.
 */
#include "window/UndoRecords.h"

#include <algorithm>

namespace UndoRecords {

EditPlan planEdit(int64_t byteCount, int64_t start, int64_t removed, int64_t inserted)
{
    EditPlan plan;
    const int64_t count = std::max<int64_t>(byteCount, 0);
    plan.start = std::clamp<int64_t>(start, 0, count);
    // With 100 bytes, removing 20 from 90 gives 10. The subtraction cannot overflow, as start
    // already lies within 0...count.
    plan.removed = std::min(count - plan.start, removed);
    plan.kept = std::max<int64_t>(plan.removed, 0);
    plan.replaced = std::max<int64_t>(inserted, 0);
    plan.fits = plan.removed <= maxRecordBytes && inserted <= maxRecordBytes;
    plan.keepsBookmarks = plan.kept != plan.replaced;
    return plan;
}

bool snapshotFits(int64_t byteCount, std::optional<int64_t> resultingByteCount)
{
    // Cast to unsigned, -1 becomes the largest 64-bit value and fails.
    const auto within = [](int64_t count) { return static_cast<uint64_t>(count) <= uint64_t(maxRecordBytes); };
    return within(byteCount) && within(resultingByteCount.value_or(byteCount));
}

RestoreRange restoreRange(int64_t byteCount, const UndoEditRecord& record)
{
    const int64_t count = std::max<int64_t>(byteCount, 0);
    const int64_t s = std::clamp<int64_t>(record.start, 0, count);
    return {s, std::max<int64_t>(std::min(count - s, record.replacementLength), 0)};
}

int undoLevelsFor(int64_t documentLimit)
{
    constexpr int64_t oneGiB = int64_t(1) << 30;
    constexpr int64_t quarterGiB = int64_t(256) << 20;
    if (documentLimit >= oneGiB)
        return 16;
    if (documentLimit >= quarterGiB)
        return static_cast<int>(documentLimit / maxRecordBytes);
    return 4;
}

int cappedUndoLevels(int currentLevels, int64_t documentLimit)
{
    // For a 512 MiB limit the target is 8: settings of 0 and 20 become 8, and 5 stays.
    const int target = undoLevelsFor(documentLimit);
    return currentLevels == 0 || currentLevels > target ? target : currentLevels;
}

} // namespace UndoRecords
