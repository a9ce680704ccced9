// The shared byte counter, the entropy measure and the reports built on them
// (entropy map, selection statistics, checksum range).
#include "tools/ByteCounts.h"
#include "tools/ChecksumRangeReport.h"
#include "tools/EntropyMap.h"
#include "tools/SelectionStatistics.h"
#include "tools/ChecksumReport.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <cstring>

namespace {

// The reference for the shared counter: one increment per byte, with no regard for speed.
ByteCounts::Counts naiveCounts(std::span<const uint8_t> bytes)
{
    ByteCounts::Counts counts{};
    for (const uint8_t b : bytes)
        ++counts[b];
    return counts;
}

// The defining form: ascending values, p = c / n, H -= log2(p) * p.
double naiveEntropy(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return 0.0;
    const ByteCounts::Counts counts = naiveCounts(bytes);
    double h = 0.0;
    // Values that do not occur are skipped, since log2(0) times 0 would turn the sum into NaN. The
    // order of the terms matters too: floating-point sums depend on it, and the tests compare
    // results bit for bit.
    for (const int64_t c : counts)
        if (c > 0) {
            const double p = double(c) / double(bytes.size());
            h = h - std::log2(p) * p;
        }
    return h;
}

bool sameBits(double a, double b)
{
    // Comparing the bytes also tells +0.0 from -0.0, which == treats as equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(ByteCounts, AgreesWithAPlainCountAtEveryLengthAndAlignment)
{
    const std::vector<uint8_t> bytes = randomBytes(5000, 7);
    // Starts 0 to 16 cover every alignment within 16 bytes, and the lengths run from zero, so
    // short heads and tails around any block-wise loop are tested.
    for (size_t offset = 0; offset < 17; ++offset)
        for (size_t length = 0; length + offset <= 300; ++length) {
            const std::span<const uint8_t> part(bytes.data() + offset, length);
            ASSERT_EQ(ByteCounts::count(part), naiveCounts(part)) << offset << " " << length;
        }
    // Skewed data: one value dominating, so one table takes most increments.
    std::vector<uint8_t> skewed(70'001, 0xAB);
    // Every 13th byte becomes the low byte of its index, and the other twelve stay 0xAB.
    for (size_t i = 0; i < skewed.size(); i += 13)
        skewed[i] = uint8_t(i);
    EXPECT_EQ(ByteCounts::count(skewed), naiveCounts(skewed));
}

TEST(Entropy, BitIdenticalToTheDefiningFormAndShared)
{
    // Whole chunks take the precomputed terms; every other length the direct form.
    for (const size_t length : {size_t(1), size_t(3), size_t(4095), size_t(4096), size_t(4097), size_t(10'000)})
        for (uint32_t seed = 1; seed < 6; ++seed) {
            std::vector<uint8_t> bytes = randomBytes(length, seed);
            // The modulus runs from 41 to 201 over the seeds, so the number of distinct values,
            // and with it the entropy, varies.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(bytes[i] % (seed * 40 + 1));
            const double expected = naiveEntropy(bytes);
            EXPECT_TRUE(sameBits(ChecksumReport::entropyValue(bytes), expected)) << length << " " << seed;
            // Entropy from ready-made counts must agree with entropy from the bytes, down to the
            // last bit.
            EXPECT_TRUE(sameBits(ChecksumReport::entropyFromCounts(naiveCounts(bytes), int64_t(length)), expected));
        }
    // A single value gives +0.0, which prints without a sign.
    const std::vector<uint8_t> same(4096, 0x11);
    // With p = 1 the term is zero, and 0.0 - 0.0 is +0.0. Negating a finished sum of zero would
    // give -0.0 instead.
    EXPECT_FALSE(std::signbit(ChecksumReport::entropyValue(same)));
    EXPECT_EQ(ChecksumReport::entropyValue({}), 0.0);
}

TEST(EntropyMap, Lines)
{
    EXPECT_EQ(EntropyMap::entropyMapReport({}),
              "Offset      Length  Entropy\n------------------------------\nEmpty file.\n");
    const std::vector<uint8_t> one{0x41};
    EXPECT_EQ(EntropyMap::entropyMapReport(one),
              "Offset      Length  Entropy\n------------------------------\n0x00000000       1  0.0000\n");
    // Two full chunks and a partial one: 0..255 repeated gives exactly 8 bits.
    std::vector<uint8_t> bytes(2 * 4096 + 2);
    // The value wraps every 256 bytes, so a chunk of 4096 holds each value 16 times: p = 1/256 and
    // 8 bits. The last two bytes are 0 and 1, with p = 1/2 and 1 bit.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    const QStringList lines = EntropyMap::entropyMapReport(bytes).split('\n');
    // Two header lines, three chunks and the empty piece after the final newline.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[2], "0x00000000    4096  8.0000");
    EXPECT_EQ(lines[3], "0x00001000    4096  8.0000");
    EXPECT_EQ(lines[4], "0x00002000       2  1.0000");
    EXPECT_EQ(lines[5], "");
}

TEST(EntropyMap, TruncatesAfterTenThousandChunksAndCountsThemAll)
{
    // 40,960,000 bytes is the full map; one byte more adds a chunk that is never read.
    std::vector<uint8_t> bytes(40'960'001, 0);
    // 10,000 chunks of 4096 bytes. The last one starts at 9999 * 4096 = 0x270F000.
    const QString full = EntropyMap::entropyMapReport(std::span<const uint8_t>(bytes).first(40'960'000));
    // The two extra newlines belong to the header, and an exactly full map has no truncation note.
    EXPECT_EQ(full.count('\n'), 2 + 10'000);
    EXPECT_TRUE(full.endsWith("0x0270F000    4096  0.0000\n"));
    const QString cut = EntropyMap::entropyMapReport(bytes);
    // The single extra byte counts as chunk 10001 but gets no row of its own.
    EXPECT_TRUE(cut.endsWith("0x0270F000    4096  0.0000\n\n"
                             "Output truncated to first 10000 chunk(s) to avoid excessive UI memory use.\n"
                             "Total chunks scanned: 10001\n"));
}

TEST(SelectionStatistics, Lines)
{
    EXPECT_EQ(SelectionStatistics::selectionStatisticsReport({}, "Document"), "There are no bytes to analyze.");
    const std::vector<uint8_t> three{0x41, 0x00, 0xFF};
    // Three different bytes have p = 1/3 each, so the entropy is log2(3) = 1.5850. 0x41 is the one
    // printable byte.
    EXPECT_EQ(SelectionStatistics::selectionStatisticsReport(three, "Selection"),
              "Scope: Selection\nLength: 3 bytes\nEntropy: 1.5850 bits/byte\nUnique byte values: 3\n"
              "Minimum byte: 0x00\nMaximum byte: 0xFF\n00 bytes: 1\nFF bytes: 1\nPrintable ASCII bytes: 1");
    // 0x20 and 0x7E are printable, 0x1F and 0x7F are not.
    const std::vector<uint8_t> edges{0x20, 0x7E, 0x7F, 0x1F, 0x20};
    // 0x20 occurs twice, which leaves four unique values but three printable bytes. The entropy is
    // 0.4 * 1.3219 + 3 * 0.2 * 2.3219 = 1.9219.
    EXPECT_EQ(SelectionStatistics::selectionStatisticsReport(edges, "Document"),
              "Scope: Document\nLength: 5 bytes\nEntropy: 1.9219 bits/byte\nUnique byte values: 4\n"
              "Minimum byte: 0x1F\nMaximum byte: 0x7F\n00 bytes: 0\nFF bytes: 0\nPrintable ASCII bytes: 3");
    const std::vector<uint8_t> single{0x80};
    EXPECT_TRUE(SelectionStatistics::selectionStatisticsReport(single, "Selection")
                    .contains("Entropy: 0.0000 bits/byte\nUnique byte values: 1\nMinimum byte: 0x80\nMaximum byte: 0x80"));
}

TEST(ChecksumRange, DefaultsAndClamping)
{
    const struct {
        int64_t caret, count, length;
    } defaults[] = {{0, 0, 1}, {0, 1000, 256}, {900, 1000, 100}, {999, 1000, 1}, {1000, 1000, 1}, {0, 10, 10}};
    // The default is 256 bytes or what remains after the caret, but at least 1. Caret 900 of 1000
    // gives 100, and a caret at the very end or an empty document still gives 1.
    for (const auto& row : defaults)
        EXPECT_EQ(ChecksumRangeReport::defaultLength(row.caret, row.count), row.length) << row.caret;
    const struct {
        int64_t start, length, count;
        HexSelection range;
    } clamps[] = {
        {0, 10, 1000, {0, 10}},
        {990, 100, 1000, {990, 10}},
        {5000, 10, 1000, {1000, 0}},
        {1000, 1, 1000, {1000, 0}},
        {0, INT64_MAX, 1000, {0, 1000}},
        {INT64_MAX, INT64_MAX, 1000, {1000, 0}},
        {10, 0, 1000, {10, 0}},
    };
    // The start is limited to the count first, then the length to what remains: 990 with length
    // 100 becomes 10 bytes. The rows with INT64_MAX catch a start + length that overflows.
    for (const auto& row : clamps)
        EXPECT_EQ(ChecksumRangeReport::clampedRange(row.start, row.length, row.count), row.range) << row.start;
}

TEST(ChecksumRange, ReportLines)
{
    // An empty range has no last byte, so a single position is printed, 1000 as 0x000003E8.
    // Adler32 is 1 for no input, because its low half starts at 1.
    EXPECT_EQ(ChecksumRangeReport::report(1000, {}),
              "Range: empty at 0x000003E8\nLength: 0 bytes\nCRC32: 00000000\nAdler32: 00000001\nSUM8: 00\n"
              "SUM16: 0000\nSUM32: 00000000\nMD5: d41d8cd98f00b204e9800998ecf8427e\n"
              "SHA-1: da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
              "SHA-256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\nEntropy: 0.0000\n");
    const std::vector<uint8_t> abc{'a', 'b', 'c'};
    const QStringList lines = ChecksumRangeReport::report(0x100000000, abc).split('\n');
    ASSERT_EQ(lines.size(), 12);
    // The end is inclusive: 0x100000000 + 3 - 1. Offsets beyond 32 bits widen past eight digits
    // instead of being cut.
    EXPECT_EQ(lines[0], "Range: 0x100000000 - 0x100000002");
    EXPECT_EQ(lines[1], "Length: 3 bytes");
    EXPECT_EQ(lines[2], "CRC32: 352441C2");
    EXPECT_EQ(lines[7], "MD5: 900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(lines[10], "Entropy: 1.5850");
    EXPECT_EQ(lines[11], "");
    // Lines 3-10 are those of the Checksums report.
    const QStringList full = ChecksumReport::report("x", abc).split('\n');
    // Indexes 2 to 9 run from CRC32 to SHA-256. Both reports must therefore keep these lines at
    // the same positions, not just with the same text.
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(lines[i], full[i]);
}

TEST(ChecksumReport, ParallelValuesMatchTheSequentialPrimitives)
{
    // Large enough to run the values side by side.
    const std::vector<uint8_t> bytes = randomBytes(3 << 20, 11);
    // Each result is then compared with its own direct computation, so a value stored in the wrong
    // field or spoiled by a parallel task shows up. The entropy must match bit for bit here too.
    const ChecksumReport::Values values = ChecksumReport::values(bytes);
    EXPECT_EQ(values.basic, Checksum::basicValues(bytes));
    EXPECT_EQ(values.md5, Checksum::md5(bytes));
    EXPECT_EQ(values.sha1, Checksum::sha1(bytes));
    EXPECT_EQ(values.sha256, Checksum::sha256(bytes));
    EXPECT_TRUE(sameBits(values.entropy, naiveEntropy(bytes)));
}
