#pragma once

#include "core/Checksum.h"
#include "core/HexSelection.h"

#include <QString>

#include <array>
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
// The same measure from the counts of each byte value over n bytes. Every report
// that shows an entropy comes through here, so equal bytes give equal text.
double entropyFromCounts(const std::array<int64_t, 256>& counts, int64_t n);

// Everything the checksum reports show of a run of bytes.
struct Values {
    Checksum::BasicValues basic;
    QString md5, sha1, sha256;
    double entropy = 0.0;
};
// Computes the values; on large inputs the basic values, the three digests and
// the byte counts run side by side, so the whole costs about the slowest of them.
// Raises the digests' errors.
Values values(std::span<const uint8_t> bytes);
// The eight lines CRC32 ... SHA-256 shared by the checksum reports.
QStringList valueLines(const Values& values);

// The eleven lines: the scope line, the size, CRC-32, Adler-32, the three sums,
// MD5, SHA-1, SHA-256 and the entropy; no line feed after the last.
QString report(const QString& scopeLine, std::span<const uint8_t> bytes);

} // namespace ChecksumReport
