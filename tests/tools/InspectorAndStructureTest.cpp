// The data inspector's lines and float text, the file structure detector and the
// ACPI header parsers.
#include "tools/AcpiTables.h"
#include "tools/DataInspector.h"
#include "tools/FileInformation.h"
#include "tools/FileStructureReport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <bit>
#include <cmath>
#include <limits>

TEST(DataInspector, LinesByRemainingBytes)
{
    // Nine bytes, so that offset 0 has room for each width and offset 8 for a single byte. Read
    // little-endian, the first four are 0x3F800000, which is 1.0f. The first eight have a full
    // exponent, a nonzero fraction and the sign bit set, hence "-nan".
    const std::vector<uint8_t> bytes{0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(DataInspector::dataInspectorReport(bytes, 0),
              "Offset: 0x00000000\nUInt8: 0\nInt8: 0\nHex: 0x00\n"
              "UInt16 LE: 0x0000 / 0\nUInt16 BE: 0x0000 / 0\n"
              "UInt32 LE: 0x3F800000 / 1065353216\nUInt32 BE: 0x0000803F / 32831\n"
              "UInt64 LE: 0xFFFFFFFF3F800000 / 18446744070479937536\nUInt64 BE: 0x0000803FFFFFFFFF / 141012366262271\n"
              "Float32 LE: 1.0\nFloat64 LE: -nan");
    // One byte before the end: no multi-byte line.
    EXPECT_EQ(DataInspector::dataInspectorReport(bytes, 8), "Offset: 0x00000008\nUInt8: 255\nInt8: -1\nHex: 0xFF");
    // Five bytes left: 16 and 32 bits and Float32, no 64-bit line.
    const QStringList five = DataInspector::dataInspectorReport(bytes, 4).split('\n');
    // Offset, UInt8, Int8 and Hex, then two 16-bit lines, two 32-bit lines and Float32 make nine.
    // The indexes 6 and 8 below rely on that order.
    ASSERT_EQ(five.size(), 9);
    EXPECT_EQ(five[6], "UInt32 LE: 0xFFFFFFFF / 4294967295");
    EXPECT_EQ(five[8], "Float32 LE: -nan");
    const std::vector<uint8_t> zeros(8, 0);
    const QString zero = DataInspector::dataInspectorReport(zeros, 0);
    EXPECT_TRUE(zero.contains("UInt64 LE: 0x0000000000000000 / 0\n"));
    EXPECT_TRUE(zero.endsWith("Float32 LE: 0.0\nFloat64 LE: 0.0"));
    // An offset equal to the size has no byte to show and gives empty text, not an error.
    EXPECT_EQ(DataInspector::dataInspectorReport(zeros, 8), "");
}

TEST(DataInspector, FloatText)
{
    // The rows sit on both sides of each change of notation. 16777215 is written plainly while
    // 16777216, which is 2 to the 24th, takes an exponent; 0.0001 is plain while 0.00001 is not.
    // Whole numbers in plain form keep a ".0", and negative zero keeps its sign.
    const struct {
        float value;
        const char* text;
    } floats[] = {
        {0.0f, "0.0"}, {-0.0f, "-0.0"}, {1.0f, "1.0"}, {0.3f, "0.3"}, {-2.5f, "-2.5"}, {16777215.0f, "16777215.0"},
        {16777216.0f, "1.6777216e+07"}, {1e-4f, "0.0001"}, {1e-5f, "1e-05"}, {1e16f, "1e+16"},
        {std::numeric_limits<float>::infinity(), "inf"}, {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"}, {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const auto& row : floats)
        EXPECT_EQ(DataInspector::floatText(row.value), row.text) << row.text;
    // For double the upper change comes at 2 to the 53rd: 9007199254740991 is plain and
    // 9007199254740992 is not. Negating the NaN sets its sign bit, which the text must show.
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {0.0, "0.0"}, {-0.0, "-0.0"}, {0.1, "0.1"}, {123456789.0, "123456789.0"},
        {9007199254740991.0, "9007199254740991.0"}, {9007199254740992.0, "9.007199254740992e+15"},
        {1e16, "1e+16"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
        {-std::numeric_limits<double>::infinity(), "-inf"}, {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const auto& row : doubles)
        EXPECT_EQ(DataInspector::floatText(row.value), row.text) << row.text;
}

namespace {

// A table of `length` bytes with `signature`, its length field and a checksum
// byte that makes the sum `sum`.
std::vector<uint8_t> table(const char* signature, uint32_t length, size_t size, uint8_t sum = 0)
{
    // The length field and the real size are separate arguments, so a caller can build truncated
    // tables or ones with trailing bytes. The size must be at least 10, because byte 9 is written
    // whatever the length says.
    std::vector<uint8_t> bytes(size, 0x11);
    std::memcpy(bytes.data(), signature, 4);
    // The length is stored little-endian in bytes 4 to 7, so 40 becomes 28 00 00 00 in hex.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(length >> (8 * i));
    // The checksum byte has to be zero while the others are added up, or its filler value would be
    // counted in the total.
    bytes[9] = 0;
    uint8_t total = 0;
    // The sum covers the declared length only, but stops at the end of the buffer when the
    // declared length is larger, as with 0xFFFFFFFF in 64 bytes.
    for (size_t i = 0; i < std::min<size_t>(length, size); ++i)
        total = uint8_t(total + bytes[i]);
    // The subtraction wraps modulo 256. If the other bytes add up to 0xF0, a wanted sum of 0
    // stores 0x10 and a wanted sum of 5 stores 0x15.
    bytes[9] = uint8_t(sum - total);
    return bytes;
}

} // namespace

TEST(AcpiTables, TableHeaders)
{
    // Eight bytes follow the declared 40. They must not enter the sum or the reported length.
    const auto dsdt = table("DSDT", 40, 48);
    const auto info = AcpiTables::acpiInfo(dsdt);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->signature, "DSDT");
    EXPECT_EQ(info->length, 40);
    EXPECT_TRUE(info->isValid);
    EXPECT_EQ(info->checksum, dsdt[9]);
    EXPECT_EQ(info->report, QString::asprintf("Signature: DSDT\nLength: 40 bytes\nChecksum byte: 0x%02X\nSum: 0x00", dsdt[9]));
    // A wrong sum does not make the parser refuse the table: it still returns a result, marked
    // invalid, with the sum in its report.
    const auto bad = AcpiTables::acpiInfo(table("APIC", 36, 36, 0x05));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->isValid);
    EXPECT_TRUE(bad->report.endsWith("Sum: 0x05"));
    // FACP is an ordinary table; FACS is not one.
    EXPECT_TRUE(AcpiTables::acpiInfo(table("FACP", 36, 36)));
    EXPECT_FALSE(AcpiTables::acpiInfo(table("FACS", 64, 64)));
    // Besides input that is too short, these cover a declared length one past the buffer, a length
    // of 35, which is below the 36-byte header, a length that would be negative as a signed 32-bit
    // number, and signatures with punctuation or a non-ASCII byte.
    const std::vector<uint8_t> refused[] = {
        {}, {'D', 'S', 'D'}, table("DSDT", 36, 35), table("DS-T", 36, 36), table("DSDT", 35, 64),
        table("DSDT", 65, 64), table("DSDT", 0xFFFFFFFF, 64), table("DS\xC4T", 36, 36),
    };
    for (const auto& bytes : refused)
        EXPECT_FALSE(AcpiTables::acpiInfo(bytes)) << bytes.size();
    // 64 MiB is the largest accepted length and one byte more is refused. Both buffers are fully
    // present, so the refusal comes from the limit and not from truncation. Lower-case letters and
    // digits are accepted in a signature.
    EXPECT_TRUE(AcpiTables::acpiInfo(table("ab12", 67'108'864, 67'108'864)));
    EXPECT_FALSE(AcpiTables::acpiInfo(table("ab12", 67'108'865, 67'108'865)));
}

TEST(AcpiTables, Facs)
{
    auto facs = table("FACS", 64, 64);
    // Little-endian bytes of 0x12345678. This overwrites the checksum that the helper put in byte
    // 9, which does no harm because the FACS has no checksum field.
    facs[8] = 0x78, facs[9] = 0x56, facs[10] = 0x34, facs[11] = 0x12;
    const auto info = AcpiTables::facsInfo(facs);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->length, 64);
    EXPECT_EQ(info->hardwareSignature, 0x12345678u);
    // A declared length of 63 is below the minimum and 65 runs past the buffer. The last row
    // declares 64 but ends after 11 bytes, one short of a complete hardware signature.
    const std::vector<uint8_t> refused[] = {
        {}, {'F', 'A', 'C'}, table("FACP", 64, 64), table("FACS", 63, 64), table("FACS", 65, 64),
        std::vector<uint8_t>{'F', 'A', 'C', 'S', 64, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& bytes : refused)
        EXPECT_FALSE(AcpiTables::facsInfo(bytes)) << bytes.size();
}

TEST(FileStructure, Lines)
{
    // Takes ints so that character literals and values above 0x7F can share one list without
    // narrowing errors.
    const auto bytesOf = [](std::initializer_list<int> values) {
        std::vector<uint8_t> out;
        for (const int v : values)
            out.push_back(uint8_t(v));
        return out;
    };
    const auto facs = table("FACS", 64, 64);
    // Signatures must be complete: seven of the eight PNG bytes stay unknown. FACS differs, since
    // its four letters alone already give a line, which calls the structure malformed when the
    // parser refuses it.
    const struct {
        std::vector<uint8_t> bytes;
        const char* lines;
    } cases[] = {
        {{}, "- Unknown / raw binary"},
        {bytesOf({0x55}), "- Unknown / raw binary"},
        {bytesOf({0x55, 0xAA, 0}), "- PCI Option ROM / VBIOS"},
        {bytesOf({0x7F, 'E', 'L', 'F'}), "- ELF executable"},
        {bytesOf({'M', 'Z'}), "- PE/MZ executable"},
        {bytesOf({0xCF, 0xFA, 0xED, 0xFE}), "- Mach-O / Universal Mach-O"},
        {bytesOf({0xBF, 0xBA, 0xFE, 0xCA, 1}), "- Mach-O / Universal Mach-O"},
        {bytesOf({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), "- PNG image"},
        {bytesOf({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}), "- Unknown / raw binary"},
        {bytesOf({0xFF, 0xD8, 0xFF}), "- JPEG image"},
        {bytesOf({'B', 'M'}), "- BMP image"},
        {bytesOf({'P', 'K', 3, 4}), "- ZIP archive"},
        {bytesOf({'b', 'p', 'l', 'i', 's', 't', '0', '0'}), "- Binary plist"},
        {facs, "- ACPI FACS, length 64 bytes (no SDT checksum field)"},
        {std::vector<uint8_t>(facs.begin(), facs.begin() + 63),
         "- ACPI FACS signature with a malformed or truncated structure (no SDT checksum field)"},
        {bytesOf({'F', 'A', 'C', 'S'}),
         "- ACPI FACS signature with a malformed or truncated structure (no SDT checksum field)"},
        {table("SSDT", 40, 40), "- ACPI table: SSDT, length 40, checksum valid"},
        {table("SSDT", 40, 40, 1), "- ACPI table: SSDT, length 40, checksum invalid"},
        // Not a chain: a table whose signature starts like a bitmap gets both lines.
        {table("BMxx", 36, 36), "- BMP image\n- ACPI table: BMxx, length 36, checksum valid"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(FileStructureReport::fileStructureReport(row.bytes), QStringLiteral("Detected structures:\n") + row.lines)
            << row.lines;
}

TEST(FileInformation, Lines)
{
    // 0x41 makes up half of the bytes and the other two values a quarter each, so the entropy is
    // 0.5 * 1 + 2 * 0.25 * 2 = 1.5 bits.
    const std::vector<uint8_t> bytes{0x41, 0x00, 0xFF, 0x41};
    FileInformation::Input input;
    // The markup must reach the report unchanged, since the report is plain text.
    input.name = "<b>x</b>.bin";
    input.path = "/home/user/<b>x</b>.bin";
    input.caret = 4;
    input.bytesPerRow = 32;
    input.insertMode = true;
    // Start and length, while the report prints an inclusive end: 1 + 2 - 1 = 2. The two selected
    // bytes differ, which gives exactly 1 bit of entropy.
    input.selection = {1, 2};
    input.count = 4;
    EXPECT_EQ(FileInformation::fileInformationReport(input, bytes),
              "Name: <b>x</b>.bin\nPath: /home/user/<b>x</b>.bin\nSize: 4 bytes\nOffset: 0x00000004\nBytes per row: 32\n"
              "Edit mode: Insert\nSelection: 0x00000001 - 0x00000002 (2 bytes)\nSelection entropy: 1.0000 bits/byte\n"
              "File entropy: 1.5000 bits/byte");
    // The document changed size since the selection was read: no selection entropy.
    input.count = 5;
    EXPECT_FALSE(FileInformation::fileInformationReport(input, bytes).contains("Selection entropy"));
    // With no path set the Path line is left out, and an empty document reports an entropy of 0
    // instead of a NaN.
    FileInformation::Input untitled;
    untitled.name = "Untitled 2";
    EXPECT_EQ(FileInformation::fileInformationReport(untitled, {}),
              "Name: Untitled 2\nSize: 0 bytes\nOffset: 0x00000000\nBytes per row: 16\nEdit mode: Overwrite\n"
              "Selection: none\nFile entropy: 0.0000 bits/byte");
}
