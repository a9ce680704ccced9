#pragma once

#include <QString>

#include <cstdint>
#include <span>

// The texts of the window's bottom lines. Pure; they read the bytes through a
// const view only (a mutating read would copy a buffer a background task holds).
namespace StatusText {

// "Size: N bytes  |  Offset: 0xCARET  |  Mode: Insert|Overwrite  |  Selection: L".
// The caret has at least 8 uppercase digits; the selection length is shown as stored.
QString statusLine(int64_t byteCount, int64_t caretOffset, bool insertMode, int64_t selectionLength);

// The values at the offset: "UInt8", "Int8", "Hex", then the 16-bit and 32-bit
// readings in both byte orders when that many bytes remain; "EOF" outside the bytes.
QString inspectorText(std::span<const uint8_t> bytes, int64_t offset);

} // namespace StatusText
