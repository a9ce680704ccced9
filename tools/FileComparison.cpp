/*
 * Compares the document in memory with a file that arrives in chunks, and words the result for
 * display. The read creates a State from the file's byte count, compareChunk adds the differences
 * of the part both have, and finish accounts for unequal sizes. summaryText then needs nothing but
 * the Summary. Only counts and one offset are carried between chunks, so memory use does not grow
 * with the number of differences.
 */
#include "tools/FileComparison.h"

#include "core/HexText.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SecureFileAccess.h"

#include <algorithm>
#include <cstring>

namespace FileComparison {

// offset must not be negative. Chunks must come in ascending order, since the first mismatch
// recorded is kept as the lowest one.
void compareChunk(State& state, std::span<const uint8_t> current, std::span<const uint8_t> chunk, int64_t offset)
{
    const auto count = static_cast<int64_t>(current.size());
    if (offset >= count || chunk.empty())
        return;
    // Clips the chunk to the document: with 5000 bytes in the document, a 4096-byte chunk at
    // offset 4096 is compared over 904 bytes.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), count - offset);
    const uint8_t* a = current.data() + offset;
    const uint8_t* b = chunk.data();
    // Equal stretches are skipped a block at a time; only differing blocks are walked.
    constexpr int64_t block = 4096;
    for (int64_t start = 0; start < n; start += block) {
        const int64_t length = std::min(block, n - start);
        if (std::memcmp(a + start, b + start, static_cast<size_t>(length)) == 0)
            continue;
        for (int64_t i = start; i < start + length; ++i) {
            if (a[i] != b[i]) {
                ++state.mismatchCount;
                if (!state.firstMismatch)
                    state.firstMismatch = offset + i;
            }
        }
    }
}

// Sizes 100 and 104 with 2 differing bytes inside the first 100 give a count of 6. With no
// differing bytes the count is 4 and the first mismatch is 100, the first offset only one side
// has.
Summary finish(const State& state, int64_t currentCount)
{
    Summary summary{currentCount, state.otherCount, state.firstMismatch, state.mismatchCount};
    if (currentCount != state.otherCount) {
        summary.mismatchCount += currentCount > state.otherCount ? currentCount - state.otherCount
                                                                 : state.otherCount - currentCount;
        if (!summary.firstMismatch)
            summary.firstMismatch = std::min(currentCount, state.otherCount);
    }
    return summary;
}

Summary compareWithFile(std::span<const uint8_t> current, const std::filesystem::path& other)
{
    // The State is created with the file's byte count, which finish later needs for the size
    // difference.
    const State state = SecureFileAccess::processStableFile(
        other, QuorvaneResourceLimits::maximumDocumentByteCount(),
        [](int64_t byteCount) { return State{byteCount, std::nullopt, 0}; },
        [current](State& s, std::span<const uint8_t> chunk, int64_t offset) { compareChunk(s, current, chunk, offset); });
    return finish(state, static_cast<int64_t>(current.size()));
}

QString summaryText(const Summary& summary, const QString& comparedName)
{
    // finish sets firstMismatch whenever the sizes differ, so its absence means equal sizes too
    // and one size line is enough.
    if (!summary.firstMismatch) {
        return QStringLiteral("Files are identical.\n\nCompared file: ") + comparedName + QStringLiteral("\nSize: ")
            + QString::number(summary.currentCount) + QStringLiteral(" bytes");
    }
    return QStringLiteral("Files are different.\n\nCompared file: ") + comparedName + QStringLiteral("\nCurrent size: ")
        + QString::number(summary.currentCount) + QStringLiteral(" bytes\nOther size: ")
        + QString::number(summary.otherCount) + QStringLiteral(" bytes\nDifference count: ")
        + QString::number(summary.mismatchCount) + QStringLiteral("\nFirst difference: 0x")
        + uppercaseHex(*summary.firstMismatch, 8);
}

} // namespace FileComparison
