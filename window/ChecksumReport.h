#pragma once

#include "core/HexSelection.h"

#include <QString>

#include <cstdint>
#include <span>

// The Checksums report and the entropy measure. Pure; any thread.
namespace ChecksumReport {

// The scope of a selection normalized to the byte count: the selection when it
// is not empty, else the whole document.
HexSelection scope(HexSelection selection, int64_t byteCount);
// "Selection 0xSTART - 0xLAST" (at least 8 uppercase digits each) for a
// selection, "Full document" for the whole document.
QString scopeLine(HexSelection selection, int64_t byteCount);

// Shannon entropy in bits per byte, 0.0 ... 8.0; 0.0 for no bytes.
double entropyValue(std::span<const uint8_t> bytes);

// The eleven lines: the scope line, the size, CRC-32, Adler-32, the three sums,
// MD5, SHA-1, SHA-256 and the entropy; no line feed after the last.
QString report(const QString& scopeLine, std::span<const uint8_t> bytes);

} // namespace ChecksumReport
