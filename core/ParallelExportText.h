#pragma once

#include "core/ExportTextBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// The text of an export whose every part can be formatted on its own (the
// hex dump, Intel HEX: each line depends only on its bytes and its offset).
// Formatting is the slower half of such an export (a hex dump formats about
// 0.6 GB/s of input on one thread and writes almost five times as many
// bytes), so several threads format the next parts, each into a block of its
// own, while the calling thread hands the finished blocks to the sink in
// order: the export runs at the speed of the write. The sink sees one call per
// part, in part order, always on the calling thread. An error of the sink
// stops the formatting at once and is raised after every thread has ended.
// Memory stays at two blocks per formatting thread, whatever the export's size.
namespace ParallelExportText {

// Writes the text of part `index` at `out` (at most the maximum given) and
// answers its end. Runs on any thread, several parts at a time.
using FormatPart = std::function<char*(char* out, int64_t index)>;

void formatParts(int64_t partCount, size_t maximumPartText, const FormatPart& formatPart, const ExportTextSink& sink);

// The formatting threads formatParts uses for this many parts (0: all on the calling thread).
int formatterCount(int64_t partCount) noexcept;

} // namespace ParallelExportText
