#pragma once

#include "core/ExportTextBuffer.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// A hex patch file: bytes to write at one offset of a document, as UTF-8 text
// of at most three lines.
//
//   QuorvanePatch 1
//   OFFSET 0x000001F0
//   DATA DE AD BE EF
//
// A patch made by the reader has an offset of 0 or more and at least one byte.
struct QuorvanePatch {
    qint64 offset = 0;
    std::vector<uint8_t> data;

    // The most bytes one patch carries.
    static constexpr int64_t maxPatchDataBytes = 16'777'216;
    // The largest file the apply command reads: the template's 32 bytes, a
    // 16-digit offset and three characters for each of maxPatchDataBytes bytes.
    static constexpr int64_t maxPatchImportBytes = 32 + 16 + 3 * maxPatchDataBytes;
    // Bytes per piece of the DATA line the writer formats at a time.
    static constexpr int64_t writerChunkBytes = 4'096;
};

// Streams the patch text into `sink`; never holds the whole DATA line.
void formatHexPatch(std::span<const uint8_t> bytes, qint64 offset, const ExportTextSink& sink);
// Writes the patch through an atomic writer that refuses the protected
// files; any error leaves the destination untouched. Answers bytes.size().
qint64 writeHexPatch(std::span<const uint8_t> bytes, qint64 offset, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths);

// Pure parse of a patch file's bytes: strict UTF-8 (no byte-order mark),
// at most three line breaks, the header line, one OFFSET and one DATA
// field. Raises 2000 or 2001 with the fault's text, in line order.
QuorvanePatch parseQuorvanePatch(const QByteArray& bytes, int64_t maxFileBytes, int64_t maxDataBytes);
// Reads the file through the stable read and parses it; a file over
// maxFileBytes raises 2002, other read errors pass through.
QuorvanePatch readQuorvanePatch(const std::filesystem::path& path, int64_t maxFileBytes, int64_t maxDataBytes);
