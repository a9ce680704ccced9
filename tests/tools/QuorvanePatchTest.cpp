/*
 * Tests a small text format that stores one run of bytes and the offset it belongs to, in both
 * directions. The writer hands its text to a callback in pieces or writes it to a file; the reader
 * takes text or a path, together with limits on the file and on the decoded data. Writing and
 * reading back joins the two halves, and literal texts then pin down what the reader accepts and
 * which error it gives. Error codes separate encoding (2000), format (2001) and file size (2002).
 */
#include "tools/QuorvanePatch.h"

#include "support/ExpectError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int64_t fileLimit = QuorvanePatch::maxPatchImportBytes;
constexpr int64_t dataLimit = 16'777'216;

// Joins the pieces the writer passes to its callback, so the tests see the text as a whole and not
// how it was divided.
std::string formatted(std::span<const uint8_t> bytes, qint64 offset)
{
    std::string text;
    formatHexPatch(bytes, offset, [&](std::string_view piece) { text += piece; });
    return text;
}

QuorvanePatch parse(const std::string& text)
{
    return parseQuorvanePatch(QByteArray::fromStdString(text), fileLimit, dataLimit);
}

TEST(QuorvanePatchWriter, WritesTheThreeLines)
{
    const std::vector<uint8_t> bytes{0xDE, 0xAD, 0xBE, 0xEF};
    const std::string text = formatted(bytes, 0x1F0);
    EXPECT_EQ(text, "QuorvanePatch 1\nOFFSET 0x000001F0\nDATA DE AD BE EF\n");
    EXPECT_EQ(text.size(), 51u);
    // Eight hex digits are a minimum width. The offset 2^32 needs nine and must not be cut to 32
    // bits.
    EXPECT_EQ(formatted(std::vector<uint8_t>{0x0A}, int64_t(1) << 32), "QuorvanePatch 1\nOFFSET 0x100000000\nDATA 0A\n");
}

TEST(QuorvanePatchWriter, ChunksJoinWithOneSpaceAndReadBack)
{
    // The sizes lie on and around multiples of 4096, where a separator between two pieces could be
    // lost or doubled.
    for (const size_t n : {size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(8192), size_t(3 * 4096 + 5)}) {
        const std::vector<uint8_t> bytes = randomBytes(n, uint32_t(n));
        const std::string text = formatted(bytes, 7);
        // The fixed text takes 31 characters and the offset 8. Each byte takes 3: two digits and
        // either a space or, after the last one, the line feed. Four bytes give 31 + 8 + 12 = 51,
        // as in the test above.
        ASSERT_EQ(text.size(), 31 + 8 + 3 * n) << n;
        EXPECT_EQ(text.find("  "), std::string::npos) << n;
        const QuorvanePatch patch = parse(text);
        EXPECT_EQ(patch.offset, 7);
        EXPECT_EQ(patch.data, bytes) << n;
    }
}

TEST(QuorvanePatchWriter, WritesAtomicallyAndRefusesProtectedDestinations)
{
    TempDir dir;
    const std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(writeHexPatch(bytes, 16, dir.file("p.hexpatch"), {}), 3);
    const QuorvanePatch patch = readQuorvanePatch(dir.file("p.hexpatch"), fileLimit, dataLimit);
    EXPECT_EQ(patch.offset, 16);
    EXPECT_EQ(patch.data, bytes);
    const auto open = dir.write("open.bin", std::string("keep"));
    // The destination is itself in the list of protected paths, so the call must fail before the
    // file is touched. The checks after it confirm the old content and that no temporary file
    // remains beside the two known ones.
    EXPECT_TRUE(errorFrom([&] { writeHexPatch(bytes, 0, open, {open}); }).is(QuorvaneError::appDomain, 1206));
    EXPECT_EQ(TempDir::read(open), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(dir.entries().size(), 2u);
}

TEST(QuorvanePatchReader, AcceptsTheFormatsVariations)
{
    struct Case {
        std::string text;
        qint64 offset;
        std::vector<uint8_t> data;
    };
    // Keys match in either case and the two fields may come in either order. 0x10, 10h and 16 all
    // mean 16, and digits without separators are read in pairs. Some literals are split in two
    // because a hex escape takes in every hex digit after it, so a 0 or D directly behind it would
    // become part of the escape.
    const Case cases[] = {
        {"QuorvanePatch 1\r\nOFFSET 0x10\r\nDATA 01 02\r\n", 16, {1, 2}},
        {"\n  QuorvanePatch 1  \noffset 10h\n\tData 0xAABB", 16, {0xAA, 0xBB}},
        {"QuorvanePatch 1\nDATA 01\nOFFSET 10H", 16, {1}},
        {"QuorvanePatch 1\nOFFSET 16\nDATA  01", 16, {1}},
        // U+2028 breaks the line; U+00A0 ends the key and separates bytes.
        {"QuorvanePatch 1\xE2\x80\xA8OFFSET\xC2\xA0" "0\xE2\x80\xA9" "DATA 01\xC2\xA0" "02", 0, {1, 2}},
        // A space followed by a combining mark is one whitespace character.
        {"QuorvanePatch 1 \xCC\x81\nOFFSET \xCC\x81 0\nDATA 01", 0, {1}},
    };
    for (const Case& c : cases) {
        const QuorvanePatch patch = parse(c.text);
        EXPECT_EQ(patch.offset, c.offset) << c.text;
        EXPECT_EQ(patch.data, c.data) << c.text;
    }
    // The mark goes with the space that ends the key, leaving no value; after a
    // letter it belongs to the key.
    EXPECT_APP_ERROR(parse("QuorvanePatch 1\nOFFSET 0\nDATA \xCC\x81"), 2001,
        "Patch must contain exactly one non-empty DATA field.");
    // Here the mark follows the letter T and makes it a different character, so the key is no
    // longer OFFSET.
    EXPECT_APP_ERROR(parse("QuorvanePatch 1\nOFFSET\xCC\x81 0\nDATA 01"), 2001, "Patch contains an unsupported field.");
}

TEST(QuorvanePatchReader, RefusesEachFaultInLineOrder)
{
    const std::string header = "Invalid or unsupported Quorvane patch header.";
    const std::string offset = "Patch must contain exactly one valid OFFSET field.";
    const std::string data = "Patch must contain exactly one non-empty DATA field.";
    const std::string field = "Patch contains an unsupported field.";
    const std::string invalid = "Invalid Quorvane patch file.";
    const std::string lines = "Patch contains more lines than the supported format.";
    struct Case {
        std::string text;
        std::string error;
    };
    // Blank lines count towards the line limit: the extra break in the two cases for it gives five
    // pieces, whereas four are accepted elsewhere. A second DATA field is reported before the
    // first one's digits are judged, and an offset that is no number gets another message than one
    // that is negative.
    const Case cases[] = {
        {"", header},
        {" \n\t\n", header},
        {"QuorvanePatch 2\nOFFSET 0\nDATA 01", header},
        {"quorvanepatch 1\nOFFSET 0\nDATA 01", header},
        {"QuorvanePatch  1\nOFFSET 0\nDATA 01", header},
        {"\xEF\xBB\xBFQuorvanePatch 1\nOFFSET 0\nDATA 01", header},
        {"QuorvanePatch 1\nOFFSET 0\nDATA 01\n\n", lines},
        {"QuorvanePatch 1\r\rOFFSET 0\r\nDATA 01\n", lines},
        {"QuorvanePatch 1\nOFFSET 0\nOFFSET 0", offset},
        {"QuorvanePatch 1\nOFFSET\nDATA 01", offset},
        {"QuorvanePatch 1\nOFFSET \nDATA 01", offset},
        {"QuorvanePatch 1\nOFFSET    \nDATA 01", offset},
        {"QuorvanePatch 1\nOFFSET zz\nDATA 01", offset},
        {"QuorvanePatch 1\nDATA\nOFFSET 0", data},
        {"QuorvanePatch 1\nDATA zz\nDATA 01", data},
        {"QuorvanePatch 1\nOFFSET=0x10\nDATA 01", field},
        {"QuorvanePatch 1\nOFFSET 0\nDATA 01 02\nEXTRA 1", field},
        {"QuorvanePatch 1\nOFF\xC3\x9F" "ET 0", field},
        {"QuorvanePatch 1\nOFFSET -1\nDATA 01", invalid},
        {"QuorvanePatch 1\nOFFSET 0x-1\nDATA 01", invalid},
        {"QuorvanePatch 1\nDATA 01", invalid},
        {"QuorvanePatch 1\nOFFSET 0", invalid},
        {"QuorvanePatch 1\nOFFSET 0\nDATA zz", invalid},
        {"QuorvanePatch 1\nOFFSET 0\nDATA   ", invalid},
    };
    // All these cases share code 2001, so only the message shows which rule refused the text.
    for (const Case& c : cases)
        EXPECT_APP_ERROR(parse(c.text), 2001, c.error);
}

TEST(QuorvanePatchReader, StrictUTF8)
{
    const std::string notText = "Patch file is not valid UTF-8 text.";
    // In the last three cases the stray bytes would also spoil the header line. Getting 2000 and
    // not 2001 shows that the encoding is checked before the format.
    for (const std::string bad : {std::string("QuorvanePatch 1\nOFFSET 0\nDATA 01\xFF"),
             std::string("QuorvanePatch 1\nOFFSET 0\nDATA 01\xE2\x82"), // cut off at the end
             std::string("QuorvanePatch 1\xC0\x80"),                       // overlong
             std::string("QuorvanePatch 1\xED\xA0\x80"),                   // a surrogate
             std::string("QuorvanePatch 1\xF4\x90\x80\x80")})               // above U+10FFFF
        EXPECT_APP_ERROR(parse(bad), 2000, notText);
    // Noncharacters are valid text (and not hex).
    EXPECT_APP_ERROR(parse("QuorvanePatch 1\nOFFSET 0\nDATA \xEF\xBF\xBE"), 2001, "Invalid Quorvane patch file.");
}

TEST(QuorvanePatchReader, DataLimitsAndLargeFiles)
{
    // The data limit counts decoded bytes, not characters, and is inclusive: two bytes pass with a
    // limit of 2 and three do not.
    EXPECT_EQ(parseQuorvanePatch("QuorvanePatch 1\nOFFSET 0\nDATA 01 02", fileLimit, 2).data.size(), 2u);
    EXPECT_APP_ERROR(parseQuorvanePatch("QuorvanePatch 1\nOFFSET 0\nDATA 01 02 03", fileLimit, 2), 2001,
        "Invalid Quorvane patch file.");
    TempDir dir;
    const auto path = dir.write("big.hexpatch", std::string("QuorvanePatch 1\nOFFSET 0\nDATA 01 02 03\n"));
    // The file has 39 bytes against a limit of 10. Its content is well formed, so the size alone
    // causes the error.
    EXPECT_APP_ERROR(readQuorvanePatch(path, 10, dataLimit), 2002, "Patch file is too large to import safely.");
    // A missing file is reported as the system's own error and not as one of the patch format's
    // codes.
    EXPECT_TRUE(errorFrom([&] { readQuorvanePatch(dir.file("absent"), fileLimit, dataLimit); }).isPosix());
}

} // namespace
