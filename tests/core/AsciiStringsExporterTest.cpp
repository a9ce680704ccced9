/*
 * Tests the strings exporter against a second, deliberately simple implementation. The oracle
 * helpers find runs of bytes 0x20 to 0x7E one byte at a time and build the expected report, which
 * is compared with what the streaming, viewer and file entry points produce. Hand-written
 * expectations cover what the oracle does not model: budgets, entry caps and the truncation
 * footer. Test data comes from seeded generators, so a failing combination can be run again.
 */
#include "core/AsciiStringsExporter.h"

#include "base/QuorvaneError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Joins the pieces that format hands to its callback, so tests can compare a whole report. When
// pieces is given, it also receives the size of each piece in the order delivered; the text alone
// would not show how the output was split.
std::string reportOf(std::span<const uint8_t> bytes, int64_t minimumLength, std::vector<size_t>* pieces = nullptr)
{
    std::string text;
    ASCIIStringsExporter::format(bytes, minimumLength, [&](std::string_view piece) {
        text += piece;
        if (pieces)
            pieces->push_back(piece.size());
    });
    return text;
}

struct Run {
    int64_t offset;
    int64_t length;
};

// The obvious scan, byte by byte.
std::vector<Run> oracleRuns(std::span<const uint8_t> bytes, int64_t minimum)
{
    std::vector<Run> runs;
    if (minimum <= 0)
        return runs;
    int64_t start = -1;
    // The loop runs one step past the last byte. That extra step counts as not printable, which
    // closes a run reaching the end: for "abcd" the run is recorded at i = 4 with length 4 - 0.
    // The bounds test must stay first in the condition, since it keeps the array from being read
    // there.
    for (int64_t i = 0; i <= int64_t(bytes.size()); ++i) {
        const bool printable = i < int64_t(bytes.size()) && bytes[size_t(i)] >= 0x20 && bytes[size_t(i)] <= 0x7E;
        if (printable && start < 0)
            start = i;
        if (!printable && start >= 0) {
            if (i - start >= minimum)
                runs.push_back({start, i - start});
            start = -1;
        }
    }
    return runs;
}

std::string oracleReport(std::span<const uint8_t> bytes, int64_t minimum)
{
    const auto runs = oracleRuns(bytes, minimum);
    if (runs.empty())
        return "No printable ASCII strings with minimum length " + std::to_string(minimum) + " were found.\n";
    std::string text = "Offset      Length  String\n";
    for (const Run& run : runs) {
        // Eight hex digits are a minimum width, not a limit. The longest possible prefix, with 16
        // offset digits and a 19-digit length, needs 41 characters and fits the buffer.
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "0x%08llX  %lld  ", (unsigned long long)run.offset, (long long)run.length);
        text += prefix;
        text.append(reinterpret_cast<const char*>(bytes.data()) + run.offset, size_t(run.length));
        text += '\n';
    }
    return text;
}

// Bytes with runs of every length: mostly printable, with separators of all
// kinds (TAB, LF, 0x7F, 0x80 up) sprinkled at a given rate.
std::vector<uint8_t> mixedBytes(size_t count, uint32_t seed, unsigned separatorPercent)
{
    std::mt19937 rng(seed);
    static const uint8_t separators[] = {0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x7F, 0x80, 0xFF};
    std::vector<uint8_t> bytes(count);
    // A rate of 0 gives only printable bytes and 100 only separators, because rng() % 100 is 0 to
    // 99. The printable branch spans 0x20 + 0 to 0x20 + 94, which is 0x7E.
    for (auto& b : bytes)
        b = rng() % 100 < separatorPercent ? separators[rng() % 8] : uint8_t(0x20 + rng() % 95);
    return bytes;
}

} // namespace

TEST(ASCIIStringsExporter, MinimumLengthTabsAndNothingFound)
{
    // The explicit length 10 keeps the text from ending at the embedded NUL. The runs are ab, cdef
    // and gh; only cdef, at offset 3, reaches the minimum of 4.
    EXPECT_EQ(reportOf(bytesOf(std::string_view("ab\0cdef\ngh", 10)), 4), "Offset      Length  String\n0x00000003  4  cdef\n");
    // Exact minimum at the very end is reported, one shorter is not; tabs
    // split, spaces stay inside.
    EXPECT_EQ(reportOf(bytesOf("abc\tab cd"), 5), "Offset      Length  String\n0x00000004  5  ab cd\n");
    EXPECT_EQ(reportOf(bytesOf("abc\tab cd"), 6), "No printable ASCII strings with minimum length 6 were found.\n");
    EXPECT_EQ(reportOf(bytesOf("abcdef"), 0), "No printable ASCII strings with minimum length 0 were found.\n");
    EXPECT_EQ(reportOf(bytesOf("abcdef"), -3), "No printable ASCII strings with minimum length -3 were found.\n");
    EXPECT_EQ(reportOf({}, 4), "No printable ASCII strings with minimum length 4 were found.\n");
}

TEST(ASCIIStringsExporter, MatchesTheByteByByteScan)
{
    // Lengths around the 64-byte scanning blocks, runs crossing them, and
    // data made only of printable bytes or of none.
    for (size_t length : {size_t(1), size_t(63), size_t(64), size_t(65), size_t(127), size_t(128), size_t(129), size_t(5000)}) {
        for (unsigned rate : {0u, 2u, 30u, 70u, 100u}) {
            const auto bytes = mixedBytes(length, uint32_t(length * 131 + rate), rate);
            // Minimums next to 64 let a run qualify or fail by one byte close to the block size,
            // and 200 needs a run spanning several blocks.
            for (int64_t minimum : {1, 2, 4, 63, 64, 65, 200}) {
                ASSERT_EQ(reportOf(bytes, minimum), oracleReport(bytes, minimum))
                    << "length " << length << " rate " << rate << " minimum " << minimum;
            }
        }
    }
    std::mt19937 rng(8);
    for (int round = 0; round < 200; ++round) {
        const auto bytes = mixedBytes(rng() % 700, rng(), rng() % 60);
        const int64_t minimum = 1 + rng() % 130;
        ASSERT_EQ(reportOf(bytes, minimum), oracleReport(bytes, minimum)) << "round " << round;
    }
    const auto random = randomBytes(300'000, 9);
    EXPECT_EQ(reportOf(random, 4), oracleReport(random, 4));
}

TEST(ASCIIStringsExporter, LongStringIsWrittenInBoundedPieces)
{
    // 2,621,440 bytes with a NUL at index 3: the three leading letters fall short of the minimum
    // 4, and one run of 2,621,436 starts at offset 4.
    std::vector<uint8_t> bytes(5 * 1'048'576 / 2, 'A');
    bytes[3] = 0x00;
    std::vector<size_t> pieces;
    const std::string report = reportOf(bytes, 4, &pieces);
    EXPECT_EQ(report, oracleReport(bytes, 4));
    // At least two pieces shows that the report was not collected whole before delivery; the limit
    // in the loop then bounds each of them.
    ASSERT_GE(pieces.size(), 2u);
    for (size_t piece : pieces)
        EXPECT_LE(piece, 2 * ExportTextBuffer::flushThreshold);
}

TEST(ASCIIStringsExporter, ExtractBudgetsAndCaps)
{
    const std::string header(ASCIIStringsExporter::header);
    // A budget too small for the footer cuts the header itself: 0 leaves nothing and 10 its first
    // ten characters.
    EXPECT_EQ(ASCIIStringsExporter::extract(bytesOf("abcdef"), 4, 0, 10), "");
    EXPECT_EQ(ASCIIStringsExporter::extract(bytesOf("abcdef"), 4, 10, 10), "Offset    ");
    EXPECT_EQ(ASCIIStringsExporter::extract(bytesOf("ab"), 4, 4'194'304, 5000),
        "No printable ASCII strings with minimum length 4 were found.\n");

    // 5,001 short strings with the viewer's limits: 5,000 shown, all counted.
    std::string many;
    for (int i = 0; i < 5001; ++i)
        many += "word\n";
    const std::string viewer = ASCIIStringsExporter::extract(bytesOf(many), 4, 4'194'304, 5000);
    const std::string footer = "\nOutput truncated to fit the viewer limit. Export ASCII Strings to write the complete report.\n"
                               "Displayed strings: 5000\nTotal strings found: 5001\n";
    // Guards the unsigned subtraction below, which would wrap if the text were shorter than the
    // footer.
    ASSERT_GE(viewer.size(), footer.size());
    EXPECT_EQ(viewer.substr(viewer.size() - footer.size()), footer);
    // Each entry takes five bytes of input, so the first 25,000 bytes hold exactly the 5,000
    // strings that may be shown.
    EXPECT_EQ(viewer.substr(0, viewer.size() - footer.size()),
        oracleReport(bytesOf(many.substr(0, 5000 * 5)), 4));

    // One string longer than the room: full length shown, characters cut,
    // footer although nothing was left out. Budget 300: limit 126, room
    // 126 - 27 - (17 + 1) = 81 characters.
    const std::string longRun(500, 'x');
    const std::string cut = ASCIIStringsExporter::extract(bytesOf(longRun), 4, 300, 10);
    EXPECT_EQ(cut, header + "0x00000000  500  " + std::string(81, 'x') + "\n"
            + "\nOutput truncated to fit the viewer limit. Export ASCII Strings to write the complete report.\n"
              "Displayed strings: 1\nTotal strings found: 1\n");

    // An entry whose prefix and LF fit exactly but no character does is not
    // written. The prefix "0x00000000  4  " is 15 long: with budget
    // 174 + 27 + 16 exactly the prefix and its LF are left.
    const std::string none = ASCIIStringsExporter::extract(bytesOf("abcd"), 4, 174 + 27 + 16, 10);
    EXPECT_EQ(none, header
            + "\nOutput truncated to fit the viewer limit. Export ASCII Strings to write the complete report.\n"
              "Displayed strings: 0\nTotal strings found: 1\n");
    // One more and its first character fits.
    EXPECT_EQ(ASCIIStringsExporter::extract(bytesOf("abcd"), 4, 174 + 27 + 17, 10).substr(0, 27 + 17),
        header + "0x00000000  4  a\n");
    // No cap reached: the viewer text is the file report.
    const auto mixed = mixedBytes(20'000, 1, 10);
    EXPECT_EQ(ASCIIStringsExporter::extract(mixed, 4, INT64_MAX / 2, INT64_MAX), reportOf(mixed, 4));
    // An entry cap of 0 puts the footer right behind the 27 header characters.
    EXPECT_EQ(ASCIIStringsExporter::extract(bytesOf("abcdef"), 4, 1000, 0).substr(27, 21), "\nOutput truncated to ");
}

TEST(ASCIIStringsExporter, ExtractNeverExceedsABudgetOfAtLeast201)
{
    std::mt19937 rng(4);
    for (int round = 0; round < 300; ++round) {
        const auto bytes = mixedBytes(1 + rng() % 3000, rng(), 1 + rng() % 40);
        // 201 is the 174 characters kept back for the footer plus the 27 of the header, the
        // smallest budget at which both fit.
        const int64_t budget = 201 + rng() % 2000;
        const int64_t entries = rng() % 50;
        const int64_t minimum = 1 + rng() % 8;
        const std::string text = ASCIIStringsExporter::extract(bytes, minimum, budget, entries);
        if (!oracleRuns(bytes, minimum).empty()) {
            ASSERT_LE(int64_t(text.size()), budget) << "budget " << budget << " entries " << entries;
        }
    }
}

TEST(ASCIIStringsExporter, WriteInstallsTheReport)
{
    TempDir dir;
    const auto bytes = mixedBytes(50'000, 2, 10);
    const auto destination = dir.file("Strings.txt");
    ASCIIStringsExporter::write(bytes, 4, destination, {});
    const auto written = TempDir::read(destination);
    EXPECT_EQ(std::string(written.begin(), written.end()), oracleReport(bytes, 4));
    // With nothing found the file is still created and holds the message.
    const auto none = dir.file("None.txt");
    ASCIIStringsExporter::write(bytesOf("ab"), 4, none, {});
    const auto noneText = TempDir::read(none);
    EXPECT_EQ(std::string(noneText.begin(), noneText.end()), "No printable ASCII strings with minimum length 4 were found.\n");
}
