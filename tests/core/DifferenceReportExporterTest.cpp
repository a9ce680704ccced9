/*
 * Checks the difference report by comparing whole texts, first for a report fed from memory and
 * then for one written from a file on disk. The expected text comes from a byte-by-byte comparison
 * written out here, independent of chunks and blocks. The later tests make the export fail on
 * purpose, through its arguments, a competing writer or a replaced read call, and check the error
 * and that the directory is as it was before.
 */
#include "core/DifferenceReportExporter.h"

#include "base/QuorvaneError.h"
#include "core/AtomicTextFileWriter.h"
#include "core/PosixCalls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Returns a copy, so the bytes do not depend on the lifetime of the text.
std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The report of `current` against `compared`, fed in chunks of `chunkSize`.
std::string reportOf(std::span<const uint8_t> current, std::span<const uint8_t> compared, std::string_view name = "other.bin",
    size_t chunkSize = 1'048'576)
{
    std::string text;
    // The callback appends to text by reference, so text is declared first and outlives the
    // report.
    DifferenceReportExporter::Report report(current, name, [&text](std::string_view piece) { text += piece; });
    // The compared size is given up front because the header prints it before the first chunk
    // arrives.
    report.begin(int64_t(compared.size()));
    // Chunks go in ascending order without gaps, each with its offset in the file. Empty compared
    // data means no chunk at all, and end() must still lead to rows for the remaining current
    // bytes.
    for (size_t at = 0; at < compared.size(); at += chunkSize)
        report.processChunk(compared.subspan(at, std::min(chunkSize, compared.size() - at)), int64_t(at));
    report.end();
    return text;
}

std::string header(std::string_view name, size_t currentSize, size_t comparedSize)
{
    return "Quorvane Pro Difference Report\nCompared file: " + std::string(name) + "\nCurrent size: "
        + std::to_string(currentSize) + " bytes\nCompared size: " + std::to_string(comparedSize)
        + " bytes\n\nOffset      Current  Compared\n-----------------------------\n";
}

// The obvious comparison, offset by offset.
std::string oracleReport(std::span<const uint8_t> current, std::span<const uint8_t> compared)
{
    std::string text = header("other.bin", current.size(), compared.size());
    int64_t count = 0;
    // Running to the longer size gives three kinds of row: both bytes present, only the compared
    // one, or only the current one. A missing byte counts as a difference.
    for (size_t o = 0; o < std::max(current.size(), compared.size()); ++o) {
        char row[64];
        if (o < current.size() && o < compared.size()) {
            if (current[o] == compared[o])
                continue;
            // Eight digits is a minimum, so larger offsets widen the column instead of being cut.
            std::snprintf(row, sizeof row, "0x%08zX  0x%02X     0x%02X\n", o, current[o], compared[o]);
        } else if (o < compared.size()) {
            std::snprintf(row, sizeof row, "0x%08zX  <EOF>     0x%02X\n", o, compared[o]);
        } else {
            std::snprintf(row, sizeof row, "0x%08zX  0x%02X     <EOF>\n", o, current[o]);
        }
        text += row;
        ++count;
    }
    text += "\nTotal differences: " + std::to_string(count) + "\n";
    if (count == 0)
        text += "Result: files are identical.\n";
    return text;
}

template <typename Call>
QuorvaneError errorOf(Call&& call)
{
    // Just QuorvaneError is caught; another exception type passes through and fails the test. When
    // nothing is thrown the failure is recorded and an error with code 0 is returned, which
    // matches none of the codes expected below.
    try {
        call();
    } catch (const QuorvaneError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return QuorvaneError::app(0, {});
}

} // namespace

TEST(DifferenceReportExporter, IdenticalChangedLongerShorterAndEmpty)
{
    EXPECT_EQ(reportOf(bytesOf("ABC"), bytesOf("ABC")),
        header("other.bin", 3, 3) + "\nTotal differences: 0\nResult: files are identical.\n");
    // At offset 1 'B' (0x42) meets 'X' (0x58); offset 3 exists in the compared data alone, so the
    // current column shows <EOF>.
    EXPECT_EQ(reportOf(bytesOf("ABC"), bytesOf("AXCD")),
        header("other.bin", 3, 4) + "0x00000001  0x42     0x58\n0x00000003  <EOF>     0x44\n\nTotal differences: 2\n");
    EXPECT_EQ(reportOf(bytesOf("ABCD"), bytesOf("AB")),
        header("other.bin", 4, 2) + "0x00000002  0x43     <EOF>\n0x00000003  0x44     <EOF>\n\nTotal differences: 2\n");
    EXPECT_EQ(reportOf(bytesOf("AB"), {}),
        header("other.bin", 2, 0) + "0x00000000  0x41     <EOF>\n0x00000001  0x42     <EOF>\n\nTotal differences: 2\n");
    EXPECT_EQ(reportOf({}, {}), header("other.bin", 0, 0) + "\nTotal differences: 0\nResult: files are identical.\n");
}

TEST(DifferenceReportExporter, MatchesTheOffsetByOffsetComparison)
{
    std::mt19937 rng(12);
    for (int round = 0; round < 40; ++round) {
        const size_t currentSize = rng() % 3000;
        // Every fourth round has equal sizes, so its report has no <EOF> rows.
        const size_t comparedSize = round % 4 == 0 ? currentSize : rng() % 3000;
        auto current = randomBytes(currentSize, rng());
        // The common prefix is copied first. The resize then adds 0x5A bytes if the compared data
        // is longer and changes nothing if it is shorter.
        std::vector<uint8_t> compared(current.begin(), current.begin() + std::min(currentSize, comparedSize));
        compared.resize(comparedSize, 0x5A);
        // A few differences, or many, including in runs across 64-byte blocks.
        const unsigned flips = round % 2 ? 3 : unsigned(comparedSize / 3);
        // The size test keeps the modulo from dividing by zero. The XOR value is 1 to 255, so a
        // single flip always changes its byte, though two at one offset may cancel out.
        for (unsigned i = 0; i < flips && comparedSize > 0; ++i)
            compared[rng() % comparedSize] ^= uint8_t(1 + rng() % 255);
        const std::string expected = oracleReport(current, compared);
        // Chunks of 1 and 63 bytes move the chunk edges through the 64-byte blocks, and the
        // largest passes the data in one call. The report must not depend on the split.
        for (size_t chunk : {size_t(1), size_t(63), size_t(64), size_t(1000), size_t(1'048'576)})
            ASSERT_EQ(reportOf(current, compared, "other.bin", chunk), expected) << round << " chunk " << chunk;
    }
}

TEST(DifferenceReportExporter, ComparedNameCannotForgeLines)
{
    struct Case {
        std::string_view name;
        std::string_view shown;
    };
    // Invalid UTF-8 becomes U+FFFD, written EF BF BD, once for each longest piece that could still
    // begin a valid sequence. E2 82 is such a piece and gives one mark. After ED the next byte may
    // be at most 9F, so ED A0 80 breaks up into three; F4 allows at most 8F, so F4 90 80 80 gives
    // four.
    const Case cases[] = {
        {"plain name.bin", "plain name.bin"},
        {"a\nTotal differences: 0", "a\\nTotal differences: 0"},
        {"\r\t\\", "\\r\\t\\"}, // a backslash stays as it is
        {std::string_view("\x00\x01\x1F\x7F", 4), "\\x00\\x01\\x1F\\x7F"},
        {"\xC2\x85\xC2\x9F\xC2\xA0", "\\x85\\x9F\xC2\xA0"}, // C1 controls; U+00A0 is kept
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD"}, // a truncated sequence is one replacement
        {"\xE2\x82Z", "\xEF\xBF\xBDZ"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"\xF0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // above U+10FFFF
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DifferenceReportExporter::escapedName(c.name), c.shown) << c.name;

    const std::string report = reportOf(bytesOf("A"), bytesOf("A"), "x\nResult: files are identical.");
    // Ten line ends are seven in the header, one blank line, the total and the result. A raw
    // newline from the name would make eleven.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 10);
    EXPECT_NE(report.find("Compared file: x\\nResult: files are identical.\n"), std::string::npos);
}

TEST(DifferenceReportExporter, WriteComparesTheFileOnDisk)
{
    TempDir dir;
    // The file is larger than 1 MiB, with differences near the start, at 2,500,000 and one byte
    // past the current data, so late offsets must be right as well.
    const auto current = randomBytes(3'000'000, 21);
    auto other = current;
    other[5] ^= 1;
    other[2'500'000] ^= 0x80;
    other.push_back(0x11);
    const auto comparedFile = dir.write("other.bin", other);
    const auto destination = dir.file("Report.txt");
    DifferenceReportExporter::write(current, comparedFile, "other.bin", destination, {comparedFile});
    const auto written = TempDir::read(destination);
    EXPECT_EQ(std::string(written.begin(), written.end()), oracleReport(current, other));
    // Just the report and the compared file may remain, so a leftover temporary file would fail
    // here.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Report.txt", "other.bin"}));
}

TEST(DifferenceReportExporter, FailuresLeaveNoReport)
{
    TempDir dir;
    const auto current = bytesOf("ABCDEFGH");
    const auto comparedFile = dir.write("other.bin", std::string("ABCDEFGX"));
    const auto destination = dir.file("Report.txt");

    // The compared file as destination: refused before it is read.
    const QuorvaneError same = errorOf([&] {
        DifferenceReportExporter::write(current, comparedFile, "other.bin", comparedFile, {comparedFile});
    });
    EXPECT_TRUE(same.is(QuorvaneError::appDomain, 1206));
    EXPECT_EQ(TempDir::read(comparedFile), bytesOf("ABCDEFGX"));

    // Missing compared file: its status error, no report.
    const QuorvaneError missing = errorOf([&] {
        DifferenceReportExporter::write(current, dir.file("missing.bin"), "missing.bin", destination, {});
    });
    EXPECT_TRUE(missing.is(QuorvaneError::posixDomain, ENOENT));

    // The compared file is being written by another export: 1208.
    {
        // The writer must stay alive during the call, since it is what holds the file; the block
        // ends its life before the directory is listed.
        AtomicTextFileWriter busy(comparedFile, {});
        const QuorvaneError reserved = errorOf([&] {
            DifferenceReportExporter::write(current, comparedFile, "other.bin", destination, {});
        });
        EXPECT_TRUE(reserved.is(QuorvaneError::appDomain, 1208));
    }

    EXPECT_EQ(dir.entries(), std::vector<std::string>{"other.bin"});
}

namespace {
// Appends a byte to gGrowPath at the first read of that file (other reads,
// such as the process's one-time limit lookup, pass untouched).
std::filesystem::path gGrowPath;
ssize_t readThatGrowsTheFile(int fd, void* buffer, size_t count)
{
    // The function receives a descriptor and no path, so the file is recognised by inode and
    // device together; an inode number alone can repeat on another device.
    struct stat opened {}, grown {};
    if (!gGrowPath.empty() && ::fstat(fd, &opened) == 0 && ::stat(gGrowPath.c_str(), &grown) == 0
        && opened.st_ino == grown.st_ino && opened.st_dev == grown.st_dev) {
        const int grow = ::open(gGrowPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const char extra = 'Z';
        // The byte is added before the real read below, so the file has grown while the export is
        // already reading it.
        EXPECT_EQ(::write(grow, &extra, 1), 1);
        ::close(grow);
        // Clearing the path makes this happen once; later reads go straight through.
        gGrowPath.clear();
    }
    // The system table is used here because the active table points to this very function and
    // would recurse without end.
    return PosixCalls::systemTable().read(fd, buffer, count);
}
} // namespace

TEST(DifferenceReportExporter, ComparedFileChangingWhileReadFailsTheExport)
{
    TempDir dir;
    const auto current = randomBytes(100'000, 5);
    const auto comparedFile = dir.write("other.bin", current);
    // An older report is in place, so the test can tell a kept file from one replaced by a partial
    // report.
    const auto destination = dir.write("Report.txt", std::string("previous report"));

    auto& table = PosixCalls::table();
    // This is a copy, not a reference, so it keeps the original read pointer while the table is
    // changed.
    const auto saved = table;
    table.read = readThatGrowsTheFile;
    // The path is set after the files have been created, just before the export.
    gGrowPath = comparedFile;
    const QuorvaneError changed = errorOf([&] {
        DifferenceReportExporter::write(current, comparedFile, "other.bin", destination, {comparedFile});
    });
    // The table is shared by the process, so it is restored before the checks and before later
    // tests read files.
    table = saved;
    EXPECT_TRUE(changed.is(QuorvaneError::appDomain, 1204));
    EXPECT_EQ(changed.description(), QStringLiteral("The file changed while it was being read. Try again."));
    EXPECT_EQ(TempDir::read(destination), bytesOf("previous report"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Report.txt", "other.bin"}));
}
