/*
 * Compares the byte frequency and checksum reports with fixed lines for small inputs whose results
 * can be worked out by hand. The frequency report accepts either raw bytes or a finished table of
 * counts with its total, and both routes must give the same text. The checksum report takes a
 * scope line, made from a selection and the document size, and the bytes to summarize.
 */
#include "tools/ByteFrequencyReport.h"
#include "tools/ChecksumReport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <array>
#include <vector>

TEST(ByteFrequencyReport, OneLinePerByteValue)
{
    // Two heading lines come first, so the line for a byte value is at index value + 2.
    const auto lineOf = [](const QString& report, int value) { return report.split('\n')[2 + value]; };
    const QString empty = ByteFrequencyReport::report(std::span<const uint8_t>());
    EXPECT_TRUE(empty.startsWith("Byte  Count      Percent\n---------------------------\n"));
    EXPECT_TRUE(empty.endsWith("\n"));
    // Two heading lines and 256 value lines, each ended by a line feed. Values that do not occur
    // are listed too.
    EXPECT_EQ(empty.count('\n'), 258);
    // With no bytes the total is 0, and the percentage must come out as 0.000 rather than the
    // result of dividing by zero.
    EXPECT_EQ(lineOf(empty, 0x41), "0x41  0           0.000%");
    const std::vector<uint8_t> one{0x41};
    EXPECT_EQ(lineOf(ByteFrequencyReport::report(one), 0x41), "0x41  1          100.000%");
    const std::vector<uint8_t> three{0x41, 0, 0};
    EXPECT_EQ(lineOf(ByteFrequencyReport::report(three), 0x41), "0x41  1          33.333%");
    EXPECT_EQ(lineOf(ByteFrequencyReport::report(three), 0x00), "0x00  2          66.667%");
    // An exact tie rounds to even, as C printf does: 1 of 1,600 bytes is exactly 0.0625 %.
    std::array<int64_t, 256> tie{};
    tie[0x00] = 1;
    tie[0x01] = 1599;
    EXPECT_EQ(lineOf(ByteFrequencyReport::report(tie, 1600), 0x00), "0x00  1           0.062%");
    std::array<int64_t, 256> counts{};
    // More than 32 bits can hold. The eleven digits are printed in full, so the column width is
    // only a minimum.
    counts[0xFF] = 12'345'678'901;
    EXPECT_EQ(lineOf(ByteFrequencyReport::report(counts, counts[0xFF]), 0xFF), "0xFF  12345678901 100.000%");
    // The counting path with its interleaved tables agrees with a plain count.
    const std::vector<uint8_t> mixed = [] {
        // 1027 is not a multiple of 4 or 8, so a loop that takes several bytes at a time has a
        // remainder to count.
        std::vector<uint8_t> bytes(1027);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * i % 7);
        return bytes;
    }();
    std::array<int64_t, 256> plain{};
    for (uint8_t b : mixed)
        ++plain[b];
    EXPECT_EQ(ByteFrequencyReport::report(mixed), ByteFrequencyReport::report(plain, 1027));
}

TEST(ChecksumReport, ElevenLines)
{
    const QStringList empty = ChecksumReport::report(ChecksumReport::scopeLine({0, 0}, 0), {}).split('\n');
    // Eleven parts also mean that the report does not end in a line feed, which would give an
    // empty twelfth.
    ASSERT_EQ(empty.size(), 11);
    EXPECT_EQ(empty[0], "Full document");
    EXPECT_EQ(empty[1], "Size: 0 bytes");
    EXPECT_EQ(empty[2], "CRC32: 00000000");
    EXPECT_EQ(empty[3], "Adler32: 00000001");
    EXPECT_EQ(empty[4], "SUM8: 00");
    EXPECT_EQ(empty[7], "MD5: d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(empty[8], "SHA-1: da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(empty[10], "Entropy: 0.0000 bits/byte");

    const std::vector<uint8_t> ff{0xFF, 0xFF};
    const QStringList sums = ChecksumReport::report("x", ff).split('\n');
    // 0xFF + 0xFF is 0x1FE. SUM8 keeps only its low byte, while the wider sums keep the carry.
    EXPECT_EQ(sums[4], "SUM8: FE");
    EXPECT_EQ(sums[5], "SUM16: 01FE");
    EXPECT_EQ(sums[6], "SUM32: 000001FE");

    std::vector<uint8_t> all(512);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i);
    // The conversion to uint8_t wraps at 256, so each value occurs exactly twice. Equal shares of
    // 1/256 give log2(256) = 8, the highest entropy possible for bytes.
    EXPECT_DOUBLE_EQ(ChecksumReport::entropyValue(all), 8.0);
    // The second address is the last byte selected, so a selection of length 1 shows the same
    // address twice.
    EXPECT_EQ(ChecksumReport::scopeLine({16, 1}, 100), "Selection 0x00000010 - 0x00000010");
    EXPECT_EQ(ChecksumReport::scopeLine({0x100000000, 2}, 0x200000000), "Selection 0x100000000 - 0x100000001");
    // The selection starts at the end of the document and covers none of its bytes, so the whole
    // document is used instead.
    EXPECT_EQ(ChecksumReport::scopeLine({100, 5}, 100), "Full document");
    EXPECT_EQ(ChecksumReport::scope({100, 5}, 100), (HexSelection{0, 100}));
    // 90 + 50 passes the end at 100, so the length is cut to 10 while the start is kept.
    EXPECT_EQ(ChecksumReport::scope({90, 50}, 100), (HexSelection{90, 10}));
}
