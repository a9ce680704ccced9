/*
 * Builds a text table of entropy by splitting the bytes into fixed-size chunks and measuring them
 * one at a time. The measuring may be spread over several tasks, which write to separate slots of
 * one shared vector, so no lock is needed. The text is put together afterwards on the calling
 * thread, in offset order, once the tasks have finished.
 */
#include "tools/EntropyMap.h"

#include "base/WorkerThread.h"
#include "core/HexText.h"
#include "core/NumberText.h"
#include "tools/ChecksumReport.h"

#include <algorithm>
#include <future>
#include <vector>

namespace EntropyMap {

namespace {

// Below this many chunks the threads would cost more than they save.
constexpr int64_t parallelChunks = 256;
constexpr int64_t maximumParts = 8;

// Measures chunks first to last - 1 and writes only those slots of out; the last chunk of the data
// may be short.
void entropies(std::span<const uint8_t> bytes, int64_t first, int64_t last, double* out)
{
    const auto n = int64_t(bytes.size());
    for (int64_t i = first; i < last; ++i) {
        const int64_t offset = i * chunkBytes;
        out[i] = ChecksumReport::entropyValue(bytes.subspan(size_t(offset), size_t(std::min(n - offset, chunkBytes))));
    }
}

} // namespace

QString entropyMapReport(std::span<const uint8_t> bytes)
{
    QString text = QStringLiteral("Offset      Length  Entropy\n") + QString(30, QLatin1Char('-')) + QLatin1Char('\n');
    const auto n = int64_t(bytes.size());
    if (n == 0)
        return text + QStringLiteral("Empty file.\n");
    // Rounds up without adding to n: 4096 bytes give 1 chunk, 4097 give 2.
    const int64_t chunks = (n - 1) / chunkBytes + 1;
    const int64_t lines = std::min(chunks, maximumLines);

    // Chunks are independent: contiguous runs of them are measured side by side.
    std::vector<double> values(static_cast<size_t>(lines));
    const int64_t parts = lines < parallelChunks
        ? 1
        : std::clamp<int64_t>(int64_t(WorkerThread::availableCpuCount()), 1, maximumParts);
    // Declared after values, so on an exception the futures are destroyed, and wait for running
    // tasks, before the vector they write to.
    std::vector<std::future<void>> tasks;
    // Rounded up: 300 lines in 8 parts give 38 a part, the last one taking 34.
    const int64_t perPart = (lines + parts - 1) / parts;
    // Starts at the second run, because the calling thread measures the first itself below.
    for (int64_t first = perPart; first < lines; first += perPart)
        tasks.push_back(std::async([=, out = values.data()] { entropies(bytes, first, std::min(first + perPart, lines), out); }));
    entropies(bytes, 0, std::min(perPart, lines), values.data());
    // get() also runs a task that was deferred and rethrows its exception.
    for (auto& task : tasks)
        task.get();

    // A line takes 27 characters: 2 + 8 for the offset, 2 spaces, 6 for the length, 2 spaces, 6
    // for a value such as 7.9541, and the line feed.
    text.reserve(text.size() + lines * 27 + 128);
    for (int64_t i = 0; i < lines; ++i) {
        const int64_t offset = i * chunkBytes;
        const int64_t length = std::min(n - offset, chunkBytes);
        text += QStringLiteral("0x") + uppercaseHex(offset, 8) + QStringLiteral("  ")
            + QString::number(length).rightJustified(6, QLatin1Char(' ')) + QStringLiteral("  ")
            + NumberText::fixed(values[size_t(i)], 4) + QLatin1Char('\n');
    }
    if (chunks > maximumLines) {
        // The total counts every chunk of the document, also those never read.
        text += QStringLiteral("\nOutput truncated to first ") + QString::number(maximumLines)
            + QStringLiteral(" chunk(s) to avoid excessive UI memory use.\nTotal chunks scanned: ")
            + QString::number(chunks) + QLatin1Char('\n');
    }
    return text;
}

} // namespace EntropyMap
