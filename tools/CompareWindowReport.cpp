/*
 * Lists where a file on disk differs from the bytes in the window. The file is read in chunks:
 * makeState writes the heading once the size is known, compareChunk adds rows and counts for each
 * chunk, and finish appends the totals. The State carries all progress between these steps, so the
 * whole file never has to be held as one block here.
 */
#include "tools/CompareWindowReport.h"

#include "core/HexText.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SecureFileAccess.h"

#include <algorithm>
#include <cstring>

namespace CompareWindowReport {

State makeState(int64_t otherCount, int64_t currentCount, const QString& comparedName)
{
    State state;
    // Kept for finish, which needs the other file's size after the reading is over.
    state.otherCount = otherCount;
    state.lines = QStringLiteral("Compared file: ") + comparedName + QStringLiteral("\nCurrent size: ")
        + QString::number(currentCount) + QStringLiteral("\nOther size: ") + QString::number(otherCount)
        + QStringLiteral("\n\nOffset      Current  Other\n") + QString(28, QLatin1Char('-')) + QLatin1Char('\n');
    return state;
}

void compareChunk(State& state, std::span<const uint8_t> current, std::span<const uint8_t> chunk, int64_t offset)
{
    const auto count = int64_t(current.size());
    // Bytes of the other file past the end of the current ones have no partner. They get no rows,
    // and finish counts them through the size difference.
    if (offset < 0 || offset >= count || chunk.empty())
        return;
    // Trims a chunk that straddles the end: with 100 current bytes, a 50-byte chunk at offset 80
    // is compared for 20 bytes only.
    const int64_t n = std::min<int64_t>(int64_t(chunk.size()), count - offset);
    const uint8_t* a = current.data() + offset;
    const uint8_t* b = chunk.data();
    // Equal stretches are skipped a block at a time; only differing blocks are walked.
    constexpr int64_t block = 4096;
    for (int64_t start = 0; start < n; start += block) {
        const int64_t length = std::min(block, n - start);
        if (std::memcmp(a + start, b + start, size_t(length)) == 0)
            continue;
        for (int64_t i = start; i < start + length; ++i) {
            if (a[i] == b[i])
                continue;
            // Counting goes on after the rows reach their maximum, so the total stays complete
            // while the text stays bounded.
            ++state.total;
            if (state.shown < maximumRows) {
                ++state.shown;
                state.lines += QStringLiteral("0x") + uppercaseHex(offset + i, 8) + QStringLiteral("  0x")
                    + uppercaseHexByteStrings[a[i]] + QStringLiteral("     0x") + uppercaseHexByteStrings[b[i]]
                    + QLatin1Char('\n');
            }
        }
    }
}

QString finish(State state, int64_t currentCount)
{
    // Subtracts the smaller from the larger, since either side may be the longer one.
    const int64_t sizeDifference =
        currentCount > state.otherCount ? currentCount - state.otherCount : state.otherCount - currentCount;
    QString text = std::move(state.lines);
    if (sizeDifference != 0)
        text += QStringLiteral("\nSize differs by ") + QString::number(sizeDifference) + QStringLiteral(" byte(s).\n");
    // The size difference counts as differences without rows of its own.
    const int64_t total = state.total + sizeDifference;
    // Three differing bytes in files of 10 and 12 bytes give a total of 5, with three rows shown.
    text += QStringLiteral("\nTotal differences: ") + QString::number(total) + QLatin1Char('\n');
    if (state.shown < total)
        text += QStringLiteral("Showing first ") + QString::number(state.shown) + QStringLiteral(" differences.\n");
    return text;
}

QString compareWindowReport(std::span<const uint8_t> current, const std::filesystem::path& other,
                            const QString& comparedName)
{
    const auto currentCount = int64_t(current.size());
    // The first callback builds the state from the file's size and the second feeds it the chunks.
    // Rows are appended in the order the chunks arrive.
    State state = SecureFileAccess::processStableFile(
        other, QuorvaneResourceLimits::maximumDocumentByteCount(),
        [&](int64_t size) { return makeState(size, currentCount, comparedName); },
        [current](State& s, std::span<const uint8_t> chunk, int64_t offset) { compareChunk(s, current, chunk, offset); });
    return finish(std::move(state), currentCount);
}

} // namespace CompareWindowReport
