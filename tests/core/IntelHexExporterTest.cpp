/*
 * Tests Intel HEX output against literal records and through parseIntelHex, a reader that checks
 * syntax, checksums and address order on its own. format hands text to a sink and write puts it in
 * a file; both go through the same reader here. Lengths are chosen around the 16-byte record and
 * the 64 KiB segment, where an address record has to appear. The size limit is tested with
 * reserved but unreadable memory, so the refusal must come from the count alone.
 */
#include "core/IntelHexExporter.h"

#include "base/QuorvaneError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cctype>
#include <charconv>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::string textOf(std::span<const uint8_t> bytes)
{
    std::string text;
    IntelHexExporter::format(bytes, [&text](std::string_view piece) { text += piece; });
    return text;
}

uint8_t hexByte(const std::string& s, size_t at)
{
    uint8_t b = 0;
    const auto result = std::from_chars(s.data() + at, s.data() + at + 2, b, 16);
    // Both digits must be consumed. from_chars would accept "1G" as 1 and stop early, which this
    // pointer check reveals.
    EXPECT_EQ(result.ptr, s.data() + at + 2) << s;
    EXPECT_FALSE(std::islower(s[at]) || std::islower(s[at + 1])) << s;
    return b;
}

struct Parsed {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> segments; // the upper address bits of each address record, in order
};

// An independent reader: checks every record's syntax and checksum, applies
// the extended linear address records and gives the data back in address order.
Parsed parseIntelHex(const std::string& text)
{
    Parsed parsed;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    uint32_t upper = 0;
    bool ended = false;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        EXPECT_NE(end, std::string::npos);
        // As EXPECT_NE carries on after a failure, this break is what keeps npos + 1 from wrapping
        // to 0 and restarting the text.
        if (end == std::string::npos)
            break;
        const std::string record = text.substr(pos, end - pos);
        pos = end + 1;
        EXPECT_FALSE(ended) << "record after the end";
        EXPECT_EQ(record[0], ':');
        const uint8_t count = hexByte(record, 1);
        // Colon, two digits each for count, type and checksum, and four for the address make 11;
        // every data byte adds two.
        EXPECT_EQ(record.size(), 11u + 2u * count);
        unsigned sum = 0;
        // Starts behind the colon and includes the checksum, which is the two's complement of the
        // other bytes, so a valid record sums to 0 modulo 256. In ":0100000000FF" that is 0x01 +
        // 0xFF = 0x100.
        for (size_t i = 1; i + 1 < record.size(); i += 2)
            sum += hexByte(record, i);
        EXPECT_EQ(sum & 0xFF, 0u) << record;
        const uint16_t address = uint16_t(hexByte(record, 3) << 8 | hexByte(record, 5));
        const uint8_t type = hexByte(record, 7);
        if (type == 0x04) {
            EXPECT_EQ(count, 2);
            // Stays in force for the data records that follow until another address record
            // replaces it.
            upper = uint32_t(hexByte(record, 9) << 8 | hexByte(record, 11));
            parsed.segments.push_back(upper);
        } else if (type == 0x00) {
            EXPECT_GE(count, 1);
            EXPECT_LE(count, 16);
            // The full address must equal the number of bytes read so far, which rules out gaps
            // and overlaps as well as wrong order.
            EXPECT_EQ((uint64_t(upper) << 16) + address, parsed.bytes.size()) << "records out of order";
            for (size_t i = 0; i < count; ++i)
                parsed.bytes.push_back(hexByte(record, 9 + 2 * i));
        } else {
            // Whatever is neither data nor an address record has to be exactly the end record.
            EXPECT_EQ(record, ":00000001FF");
            ended = true;
        }
    }
    EXPECT_TRUE(ended);
    return parsed;
}

} // namespace

TEST(IntelHexExporter, DataSegmentAndEndRecords)
{
    // Without data there is no address record, just the end record.
    EXPECT_EQ(textOf({}), ":00000001FF\n");
    // Even the segment at address 0 is announced by an address record.
    EXPECT_EQ(textOf(std::vector<uint8_t>{0x00}), ":020000040000FA\n:0100000000FF\n:00000001FF\n");

    std::vector<uint8_t> ramp(16);
    std::iota(ramp.begin(), ramp.end(), uint8_t(0));
    const std::string record = IntelHexExporter::dataLine(ramp, 0);
    // The count 0x10 and the data sum 0x78 give 0x88, and 0x100 - 0x88 is 0x78, the checksum.
    EXPECT_EQ(record, ":10000000000102030405060708090A0B0C0D0E0F78\n");
    EXPECT_EQ(record.size(), 44u);

    // One byte more than a segment holds, so the last byte needs a second address record.
    const std::string big = textOf(std::vector<uint8_t>(65'537, 0xAB));
    const size_t boundary = big.find(":020000040001F9\n");
    ASSERT_NE(boundary, std::string::npos);
    // The address record is 16 characters long with its newline. The data address restarts at
    // 0000, because the upper half now comes from that record.
    EXPECT_EQ(big.substr(boundary + 16), ":01000000AB54\n:00000001FF\n");

    // The last segment of a full 4 GiB.
    EXPECT_EQ(IntelHexExporter::extendedLinearAddressRecord(0xFFFF0000), ":02000004FFFFFC\n");
    // Only the upper 16 bits, 0x1234, go into the record; the low 0x0010 has no effect on it.
    EXPECT_EQ(IntelHexExporter::extendedLinearAddressRecord(0x12340010), ":020000041234B4\n");
}

TEST(IntelHexExporter, RoundTripAroundRecordAndSegmentBoundaries)
{
    for (size_t length : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(65'520), size_t(65'535), size_t(65'536),
             size_t(65'537), size_t(65'552), size_t(131'072), size_t(131'073), size_t(200'003),
             // Texts of about 1 MiB formatted side by side, the last one cut short.
             size_t(8 * 6 * 65'536 + 65'536 + 17), size_t(8 * 6 * 65'536)}) {
        const auto bytes = randomBytes(length, uint32_t(length) * 3);
        const Parsed parsed = parseIntelHex(textOf(bytes));
        EXPECT_EQ(parsed.bytes, bytes) << length;
        // One address record per 64 KiB segment that holds data, the first at 0.
        std::vector<uint32_t> expected((length + 65'535) / 65'536);
        // Segment numbers run from 0 without gaps. 65,537 bytes round up to two segments, so 0 and
        // 1 are expected.
        std::iota(expected.begin(), expected.end(), 0u);
        EXPECT_EQ(parsed.segments, expected) << length;
    }
}

TEST(IntelHexExporter, RefusesMoreThanFourGibibytesBeforeCreatingAnything)
{
    // The limit itself is still allowed; refusal begins at one byte more.
    EXPECT_NO_THROW(IntelHexExporter::validateByteCount(IntelHexExporter::maximumByteCount));
    // The check looks only at the count: an inaccessible reservation stands in
    // for the bytes, so any read of them would crash the test.
    const size_t length = size_t(IntelHexExporter::maximumByteCount) + 1;
    // PROT_NONE makes any access fault, and MAP_NORESERVE asks for no swap space, so over 4 GiB
    // can be mapped without using that much memory.
    void* reserved = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    const std::span<const uint8_t> tooMany(static_cast<const uint8_t*>(reserved), length);

    TempDir dir;
    // Runs the call and requires both the code and the wording, so format and write are held to
    // the same error.
    auto expect1300 = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const QuorvaneError& error) {
            EXPECT_TRUE(error.is(QuorvaneError::appDomain, 1300));
            EXPECT_EQ(error.description(), QStringLiteral("Intel HEX export supports at most 4 GiB of addressable data."));
        }
    };
    bool sinkCalled = false;
    expect1300([&] { IntelHexExporter::format(tooMany, [&](std::string_view) { sinkCalled = true; }); });
    expect1300([&] { IntelHexExporter::write(tooMany, dir.file("Export.hex"), {}); });
    EXPECT_FALSE(sinkCalled);
    EXPECT_TRUE(dir.entries().empty()); // no file, no temporary file
    // tooMany points into this mapping and must not be passed on after this line.
    munmap(reserved, length);
}

TEST(IntelHexExporter, WriteInstallsTheFile)
{
    TempDir dir;
    // More than 65,536 bytes, so the written file also contains a second segment.
    const auto bytes = randomBytes(70'000, 5);
    // The destination already exists, which makes this a test of replacing a file; old text left
    // behind would break the parse or the comparison.
    const auto destination = dir.write("Export.hex", std::string("old content"));
    IntelHexExporter::write(bytes, destination, {});
    const auto written = TempDir::read(destination);
    EXPECT_EQ(parseIntelHex(std::string(written.begin(), written.end())).bytes, bytes);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Export.hex"});
}
