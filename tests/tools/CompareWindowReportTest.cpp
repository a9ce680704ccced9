/*
 * Checks the comparison report against a simple second implementation and against fixed texts. For
 * random data, chunked() feeds the other file to the report in pieces of random size while
 * naiveReport() walks both buffers in one pass, and the two texts must match exactly. The last
 * test goes through a real file and also checks the error raised for a folder.
 */
#include "tools/CompareWindowReport.h"

#include "base/ErrorCodes.h"
#include "support/ExpectError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>

namespace {

// The text written from its definition, byte by byte.
QString naiveReport(std::span<const uint8_t> current, std::span<const uint8_t> other, const QString& name)
{
    QString text = "Compared file: " + name + "\nCurrent size: " + QString::number(current.size())
        + "\nOther size: " + QString::number(other.size()) + "\n\nOffset      Current  Other\n"
        + QString(28, '-') + "\n";
    int64_t shown = 0, total = 0;
    for (size_t i = 0; i < std::min(current.size(), other.size()); ++i)
        if (current[i] != other[i]) {
            ++total;
            // Rows stop at 300 while total keeps counting, so the summary stays exact.
            if (shown < 300) {
                ++shown;
                text += QString::asprintf("0x%08zX  0x%02X     0x%02X\n", i, current[i], other[i]);
            }
        }
    // Bytes that one side lacks count as differences but get no row. Sizes 4 and 3 with one
    // changed byte give a total of 2 and one row.
    const int64_t delta = std::abs(int64_t(current.size()) - int64_t(other.size()));
    if (delta)
        text += "\nSize differs by " + QString::number(delta) + " byte(s).\n";
    text += "\nTotal differences: " + QString::number(total + delta) + "\n";
    // Any size difference therefore brings this line, even when fewer than 300 rows were written.
    if (shown < total + delta)
        text += "Showing first " + QString::number(shown) + " differences.\n";
    return text;
}

QString chunked(std::span<const uint8_t> current, std::span<const uint8_t> other, std::mt19937& rng)
{
    // The other file's size comes first. Both are int64_t, so swapping them would still compile.
    CompareWindowReport::State state = CompareWindowReport::makeState(int64_t(other.size()), int64_t(current.size()), "f");
    size_t offset = 0;
    // An empty other file skips the loop, so finish() must cope with a state that has seen no
    // chunk.
    while (offset < other.size()) {
        // Pieces of 1 to 9000 bytes put the boundaries at changing offsets.
        const size_t n = std::min<size_t>(other.size() - offset, 1 + rng() % 9000);
        CompareWindowReport::compareChunk(state, current, other.subspan(offset, n), int64_t(offset));
        offset += n;
    }
    return CompareWindowReport::finish(std::move(state), int64_t(current.size()));
}

} // namespace

TEST(CompareWindowReport, AgreesWithAByteByByteReferenceOverRandomChunks)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> current = randomBytes(rng() % 30'000, rng());
        std::vector<uint8_t> other = current;
        // About half the rounds keep the size. Otherwise the copy is cut short or padded with
        // zeros.
        other.resize(rng() % 2 ? current.size() : rng() % 30'000);
        // Every fourth round changes nothing, other multiples of three change up to 999 bytes,
        // enough to pass the 300-row limit, and the rest up to 19.
        const int changes = round % 4 == 0 ? 0 : int(rng() % (round % 3 == 0 ? 1000 : 20));
        // XOR with 1 to 255 always alters the byte, though a second hit on the same index can undo
        // the first.
        for (int k = 0; k < changes && !other.empty(); ++k)
            other[rng() % other.size()] ^= uint8_t(1 + rng() % 255);
        ASSERT_EQ(chunked(current, other, rng), naiveReport(current, other, "f")) << round;
    }
}

TEST(CompareWindowReport, ReadsTheFileAndPassesItsErrors)
{
    TempDir dir;
    const std::vector<uint8_t> current{1, 2, 3, 4};
    const std::vector<uint8_t> other{1, 9, 3};
    const auto path = dir.write("other.bin", other);
    EXPECT_EQ(CompareWindowReport::compareWindowReport(current, path, "other.bin"),
              "Compared file: other.bin\nCurrent size: 4\nOther size: 3\n\nOffset      Current  Other\n"
              "----------------------------\n0x00000001  0x02     0x09\n\nSize differs by 1 byte(s).\n\n"
              "Total differences: 2\nShowing first 1 differences.\n");
    EXPECT_EQ(CompareWindowReport::compareWindowReport(current, dir.write("same.bin", current), "same.bin"),
              "Compared file: same.bin\nCurrent size: 4\nOther size: 4\n\nOffset      Current  Other\n"
              "----------------------------\n\nTotal differences: 0\n");
    const QuorvaneError error = errorFrom([&] { CompareWindowReport::compareWindowReport(current, dir.path(), "x"); });
    EXPECT_EQ(error.code(), ErrorCode::isDirectory);
}
