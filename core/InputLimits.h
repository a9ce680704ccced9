#pragma once

#include <cstdint>

// The limits on what one user input may hold or become, shared by the edit
// commands, the search and the tools so that each is stated once.
namespace InputLimits {

// Text typed into a field (a pattern, a value, a search text), in Unicode scalars.
inline constexpr int64_t maxTextInputCharacters = 4'194'304;
// The bytes one input (a text, hex, a repeat count, a file) may turn into.
inline constexpr int64_t maxGeneratedInputBytes = 268'435'456;
// Work on this many bytes or more goes to a background task; less runs at once.
inline constexpr int64_t backgroundThresholdBytes = 1'048'576;
// The largest range one undo record keeps; an edit over more cannot be undone and leaves the
// document edited.
inline constexpr int64_t maxUndoRecordBytes = 67'108'864;

} // namespace InputLimits
