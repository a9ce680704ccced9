/*
 * Checks the chunked byte comparison against a slow reference, then the same comparison run on
 * real files. The random test feeds pieces of one buffer through a shared State, closes it with
 * finish and expects the reference's Summary. The file test goes through compareWithFile and
 * checks the text made from its result.
 */
#include "tools/FileComparison.h"

#include "base/QuorvaneError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A plain oracle: every offset of both, one by one.
FileComparison::Summary oracle(const Bytes& current, const Bytes& other)
{
    FileComparison::Summary s{int64_t(current.size()), int64_t(other.size()), std::nullopt, 0};
    const size_t common = std::min(current.size(), other.size());
    for (size_t i = 0; i < common; ++i)
        if (current[i] != other[i]) {
            ++s.mismatchCount;
            if (!s.firstMismatch)
                s.firstMismatch = int64_t(i);
        }
    // Each byte past the shorter buffer counts as a mismatch. For sizes 3 and 2 with equal starts
    // the count is 1 and the first mismatch is offset 2.
    if (current.size() != other.size()) {
        s.mismatchCount += int64_t(std::max(current.size(), other.size()) - common);
        if (!s.firstMismatch)
            s.firstMismatch = int64_t(common);
    }
    return s;
}

} // namespace

TEST(FileComparison, AgreesWithAnOracleOverChunks)
{
    // The fixed seed repeats the same inputs on each run, so a failing round can be reproduced.
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        // About a third of the rounds force equal sizes, which independent draws would rarely
        // give.
        Bytes current(random() % 10000), other(random() % 3 == 0 ? current.size() : random() % 10000);
        for (auto& b : current)
            b = uint8_t(random() % 4);
        // Roughly one byte in 50 is redrawn, and a redraw can hit the old value, so mismatches
        // stay sparse.
        for (size_t i = 0; i < other.size(); ++i)
            other[i] = i < current.size() && random() % 50 ? current[i] : uint8_t(random() % 4);
        FileComparison::State state{int64_t(other.size()), std::nullopt, 0};
        // At least 1, or the offset would never advance.
        const size_t chunk = 1 + random() % 5000;
        for (size_t offset = 0; offset < other.size(); offset += chunk)
            FileComparison::compareChunk(state, current,
                                         std::span<const uint8_t>(other).subspan(offset, std::min(chunk, other.size() - offset)),
                                         int64_t(offset));
        EXPECT_EQ(FileComparison::finish(state, int64_t(current.size())), oracle(current, other));
    }
}

TEST(FileComparison, IdenticalDifferentShorterAndEmptyThroughTheFile)
{
    TempDir folder;
    const struct {
        Bytes current, other;
        const char* text;
    } cases[] = {
        {{0x41, 0x42, 0x43}, {0x41, 0x42, 0x43}, "Files are identical.\n\nCompared file: other.bin\nSize: 3 bytes"},
        {{0x41, 0x42, 0x43}, {0x41, 0x58, 0x43},
         "Files are different.\n\nCompared file: other.bin\nCurrent size: 3 bytes\nOther size: 3 bytes\n"
         "Difference count: 1\nFirst difference: 0x00000001"},
        {{0x41, 0x42, 0x43}, {0x41, 0x42},
         "Files are different.\n\nCompared file: other.bin\nCurrent size: 3 bytes\nOther size: 2 bytes\n"
         "Difference count: 1\nFirst difference: 0x00000002"},
        {{}, {}, "Files are identical.\n\nCompared file: other.bin\nSize: 0 bytes"},
    };
    for (const auto& row : cases) {
        const auto path = folder.write("other.bin", row.other);
        EXPECT_EQ(FileComparison::summaryText(FileComparison::compareWithFile(row.current, path), "other.bin"), row.text);
    }
    // A file that can't be opened must throw rather than compare as empty.
    EXPECT_THROW(FileComparison::compareWithFile({}, folder.file("missing.bin")), QuorvaneError);
}
