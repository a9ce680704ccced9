#pragma once

#include "core/ByteView.h"
#include "core/HexSelection.h"
#include "core/InputLimits.h"

#include <cstdint>
#include <optional>
#include <vector>

// The window's undo records and the rules that decide what they hold. The rules
// are pure; the window's EditRoute registers the records and runs them.
namespace UndoRecords {

// The most bytes one record or snapshot may hold.
inline constexpr int64_t maxRecordBytes = InputLimits::maxUndoRecordBytes;

// One range replacement: undoing it puts restoreBytes at start in place of the
// replacementLength bytes there, and the editor state back.
struct UndoEditRecord {
    int64_t start = 0;
    int64_t replacementLength = 0;
    ByteBuffer restoreBytes;
    // The whole list before a length-changing edit; none for a same-length one.
    std::optional<std::vector<int64_t>> bookmarks;
    int64_t caretOffset = 0;
    HexSelection selection; // as the editor held it, not normalized
};

// A whole-buffer change: the previous buffer itself, shared, not copied.
struct UndoSnapshot {
    ByteView bytes;
    std::vector<int64_t> bookmarks;
    int64_t caretOffset = 0;
    HexSelection selection;
};

// What a range edit of (start, removed, inserted) on byteCount bytes records.
struct EditPlan {
    int64_t start = 0;       // clamped to 0...byteCount
    int64_t removed = 0;     // min(byteCount - start, removed): negative stays negative
    int64_t kept = 0;        // max(removed, 0): the bytes the record copies
    int64_t replaced = 0;    // max(inserted, 0)
    bool fits = false;       // within the record bound (signed: negative counts pass)
    bool keepsBookmarks = false; // the edit changes the length, so the record keeps the list
};
EditPlan planEdit(int64_t byteCount, int64_t start, int64_t removed, int64_t inserted);

// Whether a whole-buffer snapshot may be kept: both counts within the bound,
// compared unsigned (a negative count is too large).
bool snapshotFits(int64_t byteCount, std::optional<int64_t> resultingByteCount);

// The range a record replaces now: start clamped to 0...byteCount, and
// min(byteCount - start, replacementLength) bytes (0 when negative).
struct RestoreRange {
    int64_t start = 0;
    int64_t length = 0;
};
RestoreRange restoreRange(int64_t byteCount, const UndoEditRecord& record);

// The undo depth for a document limit: 16 from 1 GiB, limit / 64 MiB from
// 256 MiB, 4 below. Deeper or unlimited (0) settings become it; a smaller one stays.
int undoLevelsFor(int64_t documentLimit);
int cappedUndoLevels(int currentLevels, int64_t documentLimit);

} // namespace UndoRecords
