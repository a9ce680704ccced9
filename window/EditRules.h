#pragma once

#include "core/HexSelection.h"
#include "core/InputLimits.h"
#include "window/BusyRunner.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The limits and refusals shared by the byte-editing commands, and the
// placement rules of paste and crop. Each refusal answers the alert's
// informative text (the caller titles it), or nothing when the edit may go on.
// Pure; any thread.
namespace EditRules {

using InputLimits::backgroundThresholdBytes;
using InputLimits::maxGeneratedInputBytes;

inline const QString busyEditingText =
    BusyRunner::busyText + QStringLiteral(" Wait for it to finish before editing.");

// A generated count outside 0...maxGeneratedInputBytes.
std::optional<QString> generatedByteCountRefusal(int64_t count);

// The document of currentCount bytes would exceed documentLimit after removing
// (clamped to 0...currentCount) and inserting (negative counts as 0), or the
// sum overflows.
std::optional<QString> resultingDocumentByteCountRefusal(int64_t currentCount, int64_t removing, int64_t inserting,
                                                         int64_t documentLimit);

// The checks of an edit of the selection, in order: busy, nothing selected, too
// large. normalizedSelection is the selection normalized to the byte count.
std::optional<QString> activeSelectionRefusal(bool busy, HexSelection normalizedSelection);

// How many bytes a paste of pastedCount replaces: the selection when there is
// one, else in overwrite mode the bytes from the caret up to pastedCount.
int64_t pasteRemovedCount(HexSelection normalizedSelection, bool insertMode, int64_t caret, int64_t byteCount,
                          int64_t pastedCount) noexcept;

// The bookmarks after cropping a document of oldCount bytes to selection
// (normalized), keeping keptCount bytes: inside ones move down by the start,
// one on the old end position stays on the new end only when the kept range
// reached it, the rest are dropped. The input is ascending; so is the output.
std::vector<int64_t> croppedBookmarks(const std::vector<int64_t>& bookmarks, HexSelection selection,
                                      int64_t oldCount, int64_t keptCount);

// The document's limit was reached: room for a file read is below one byte.
// Answers the read limit, min(documentLimit - byteCount, maxGeneratedInputBytes),
// or nothing when there is no room.
std::optional<int64_t> fileReadLimit(int64_t byteCount, int64_t documentLimit) noexcept;
inline const QString documentLimitReachedText =
    QStringLiteral("The document has reached Quorvane Pro's safe in-memory document limit.");

} // namespace EditRules
