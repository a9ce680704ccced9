/*
 * Checks the text that HexDumpExporter makes from a span of bytes, once against literal lines and
 * once by reading the dump back. The dump helper gathers the sink's pieces into one string and
 * notes each piece's size, so a test can look at the text, the piece boundaries or both. parseDump
 * rebuilds the bytes from that text without calling the exporter, which lets round trips run over
 * lengths near line and buffer limits. The remaining tests cover an exception thrown by the sink
 * and writing to a destination path.
 */
#include "core/HexDumpExporter.h"

#include "base/QuorvaneError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <numeric>
#include <string>
#include <vector>

namespace {

// text is the pieces joined in call order; pieces holds their lengths in the same order, so
// running sums of pieces give the cut positions in text.
struct Collected {
    std::string text;
    std::vector<size_t> pieces;
};

Collected dump(std::span<const uint8_t> bytes)
{
    Collected out;
    // The sink gets a string_view, so the characters are copied during the call and nothing here
    // depends on the view afterwards.
    HexDumpExporter::format(bytes, [&out](std::string_view piece) {
        out.text += piece;
        out.pieces.push_back(piece.size());
    });
    return out;
}

std::string textOf(std::span<const uint8_t> bytes) { return dump(bytes).text; }

// An independent reader of the dump: checks every line's layout and gives the
// bytes back.
std::vector<uint8_t> parseDump(const std::string& text)
{
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    int64_t expectedOffset = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        EXPECT_NE(end, std::string::npos) << "unterminated line";
        // EXPECT_NE does not leave the loop. Without this break, end + 1 would wrap from npos to 0
        // and the loop would read the text from its start again.
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // The first double space ends the offset, however many digits it has, and the later
        // columns are measured from it.
        const size_t gap = line.find("  ");
        uint64_t offset = 0;
        std::from_chars(line.data(), line.data() + gap, offset, 16);
        EXPECT_GE(gap, 8u);
        EXPECT_EQ(int64_t(offset), expectedOffset);
        const std::string hex = line.substr(gap + 2, 47);
        // The hex column is 47 wide, 16 pairs and 15 spaces between them, so the separator starts
        // at gap + 2 + 47.
        EXPECT_EQ(line.substr(gap + 49, 3), "  |");
        EXPECT_EQ(line.back(), '|');
        // Drops the gap + 52 characters up to and including the opening bar, plus the closing bar.
        // A full line without its newline has 77 characters and gap 8, which leaves 77 - 8 - 53 =
        // 16.
        const std::string chars = line.substr(gap + 52, line.size() - gap - 53);
        for (size_t i = 0; i < chars.size(); ++i) {
            uint8_t b = 0;
            std::from_chars(hex.data() + 3 * i, hex.data() + 3 * i + 2, b, 16);
            EXPECT_TRUE(std::isxdigit(hex[3 * i]) && !std::islower(hex[3 * i]));
            const char shown = (b >= 0x20 && b <= 0x7E) ? char(b) : '.';
            EXPECT_EQ(chars[i], shown);
            bytes.push_back(b);
        }
        // For a full line the search starts at 48, past the 47 characters, and so finds nothing; a
        // one-byte line is checked from index 3 on.
        EXPECT_EQ(hex.find_first_not_of(' ', chars.size() * 3), std::string::npos) << "hex column not filled with spaces";
        expectedOffset += int64_t(chars.size());
    }
    return bytes;
}

} // namespace

TEST(HexDumpExporter, FullPartialAndWideOffsetLines)
{
    std::vector<uint8_t> sixteen(16);
    std::iota(sixteen.begin(), sixteen.end(), uint8_t(0x41));
    EXPECT_EQ(textOf(sixteen), "00000000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  |ABCDEFGHIJKLMNOP|\n");
    // 8 offset digits, 2 spaces, 47 for hex, 2 spaces, 16 characters between two bars and the
    // newline make 78.
    EXPECT_EQ(textOf(sixteen).size(), HexDumpExporter::fullLineLength);

    std::vector<uint8_t> seventeen = sixteen;
    seventeen.push_back(0x51);
    const std::string two = textOf(seventeen);
    const std::string second = two.substr(78);
    // One pair fills 2 of the 47 hex positions, hence 45 spaces before the separator.
    EXPECT_EQ(second, "00000010  51" + std::string(45, ' ') + "  |Q|\n");
    EXPECT_EQ(second.find('|'), 59u); // column 60, as on every line
    EXPECT_EQ(second.rfind('|'), 61u);

    EXPECT_EQ(HexDumpExporter::line(std::vector<uint8_t>{0x41}, 16), "00000010  41" + std::string(45, ' ') + "  |A|\n");
    // Offsets grow past eight digits from 2^32 on and are never cut.
    EXPECT_EQ(HexDumpExporter::line(std::vector<uint8_t>{0x20}, int64_t(1) << 32),
        "100000000  20" + std::string(45, ' ') + "  | |\n");
    // The 51 spaces are the 2 after the offset, the empty 47-wide hex column and the 2 before the
    // bar. An empty line exists only when asked for directly: format gives no text for no bytes.
    EXPECT_EQ(HexDumpExporter::line({}, 0), "00000000" + std::string(51, ' ') + "||\n");

    // The character column: only 0x20-0x7E show as themselves.
    std::vector<uint8_t> all(256);
    std::iota(all.begin(), all.end(), uint8_t(0));
    const std::string text = textOf(all);
    for (int b = 0; b < 256; ++b) {
        // Row b / 16 starts at a multiple of 78 and its characters at column 60, so 0x41 is found
        // at 4 * 78 + 60 + 1 = 373.
        const char shown = text[size_t(b / 16) * 78 + 60 + size_t(b % 16)];
        EXPECT_EQ(shown, (b >= 0x20 && b <= 0x7E) ? char(b) : '.') << b;
    }
    EXPECT_EQ(textOf({}), "");
}

TEST(HexDumpExporter, RoundTripAroundLineAndBufferBoundaries)
{
    // Rounded down: this many full lines do not exceed the flush threshold, and one line more
    // does.
    const size_t flushLines = ExportTextBuffer::flushThreshold / HexDumpExporter::fullLineLength;
    for (size_t length : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(32), size_t(33), size_t(4095),
             size_t(65535), size_t(65536), size_t(65537), flushLines * 16, flushLines * 16 + 16, flushLines * 16 + 17,
             // Several pieces formatted side by side, the last one cut short.
             (flushLines + 1) * 16 * 9 + 7, (flushLines + 1) * 16 * 9}) {
        const auto bytes = randomBytes(length, uint32_t(length));
        const Collected out = dump(bytes);
        EXPECT_EQ(parseDump(out.text), bytes) << length;
        // A last line with n bytes takes 60 + n + 2 characters, the 2 being the bar and newline.
        // 17 bytes give 78 + 63 = 141.
        EXPECT_EQ(out.text.size(), (length / 16) * 78 + (length % 16 ? 60 + length % 16 + 2 : 0)) << length;
    }
}

TEST(HexDumpExporter, WritesPiecesOfAboutOneMebibyteEndingAtLineEnds)
{
    // 40,000 full lines and one of 5 bytes make 3,120,067 characters of text.
    const auto bytes = randomBytes(40'000 * 16 + 5, 7);
    const Collected out = dump(bytes);
    ASSERT_GE(out.pieces.size(), 3u);
    size_t at = 0;
    for (size_t i = 0; i < out.pieces.size(); ++i) {
        // The last piece is exempt from both bounds because it holds whatever is left.
        if (i + 1 < out.pieces.size()) {
            EXPECT_GE(out.pieces[i], ExportTextBuffer::flushThreshold);
            EXPECT_LT(out.pieces[i], ExportTextBuffer::flushThreshold + HexDumpExporter::fullLineLength);
        }
        at += out.pieces[i];
        EXPECT_EQ(out.text[at - 1], '\n');
    }
}

TEST(HexDumpExporter, SinkFailureStopsTheDump)
{
    const auto bytes = randomBytes(100'000, 3);
    int calls = 0;
    try {
        HexDumpExporter::format(bytes, [&calls](std::string_view) {
            ++calls;
            throw QuorvaneError::posix(ENOSPC, QStringLiteral("Could not write the output data."));
        });
        FAIL() << "no error";
    } catch (const QuorvaneError& error) {
        // The sink's exception comes out of format with its code intact.
        EXPECT_EQ(error.code(), ENOSPC);
    }
    EXPECT_EQ(calls, 1);
}

TEST(HexDumpExporter, WriteInstallsTheCompleteDumpOrNothing)
{
    TempDir dir;
    const auto bytes = randomBytes(70'000, 11);
    const auto destination = dir.file("HexDump.txt");
    // 0x1234 is 4 bytes past a multiple of 16, so lines counted from the start of the whole buffer
    // would break at other bytes.
    HexDumpExporter::write(std::span(bytes).subspan(0x1234), destination, {});
    const auto written = TempDir::read(destination);
    EXPECT_EQ(std::string(written.begin(), written.end()), textOf(std::span(bytes).subspan(0x1234)));
    EXPECT_EQ(std::string(written.begin(), written.begin() + 8), "00000000"); // a slice counts from 0

    const auto empty = dir.file("Empty.txt");
    // No bytes still count as a complete dump: the destination is created with length 0.
    HexDumpExporter::write({}, empty, {});
    EXPECT_TRUE(std::filesystem::exists(empty));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);

    // An open document as destination: refused before any text, left as it was.
    const auto document = dir.write("document.bin", std::string("keep"));
    try {
        HexDumpExporter::write(bytes, document, {document});
        FAIL() << "no error";
    } catch (const QuorvaneError& error) {
        EXPECT_TRUE(error.is(QuorvaneError::appDomain, 1206));
    }
    EXPECT_EQ(TempDir::read(document), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // The names stand in byte order, capitals before small letters. An extra entry, such as a
    // leftover temporary file, would make the lists differ.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Empty.txt", "HexDump.txt", "document.bin"}));
}
