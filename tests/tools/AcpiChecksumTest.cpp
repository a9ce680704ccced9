/*
 * Tests the checksum check and repair on a small table built in memory. The table() helper makes a
 * valid SSDT, and the tests alter copies of it one field at a time to see which bytes count, which
 * headers are refused and which error code comes back. Validation and repair share their refusal
 * text for a bad header but not the code: 2202 for the first, 2200 for the second.
 */
#include "tools/AcpiChecksum.h"

#include "RomFixtures.h"
#include "core/HexText.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

std::string uppercaseHexOf(uint8_t b) { return uppercaseHex(b, 2).toStdString(); }

// A 40-byte "SSDT" of 38 bytes with two trailing bytes outside the table.
RomImage table()
{
    RomImage t(40);
    t.text(0, "SSDT").u32(4, 38).u8(8, 2).text(10, "VENDOR").u8(36, 0x11).u8(37, 0x22).u8(38, 0x77).u8(39, 0x88);
    unsigned sum = 0;
    for (size_t i = 0; i < 38; ++i)
        sum += t.bytes[i];
    // Brings the sum to zero modulo 256: a sum of 0x2F3 gives 0x0D, and 0xF3 + 0x0D = 0x100.
    t.u8(9, uint8_t(0 - sum));
    return t;
}

TEST(AcpiChecksum, ValidatesTheTableOnly)
{
    RomImage t = table();
    const uint8_t good = t.bytes[9];
    EXPECT_EQ(AcpiChecksum::validationText(t.bytes).toStdString(),
        "Checksum is valid.\n\nSignature: SSDT\nLength: 38 bytes\nChecksum byte: 0x" + uppercaseHexOf(good)
            + "\nSum: 0x00");
    // Byte 39 lies past the table's length of 38, so changing it must not affect the result.
    t.u8(39, 0);
    EXPECT_TRUE(AcpiChecksum::validationText(t.bytes).startsWith(QStringLiteral("Checksum is valid.")));
    t.u8(20, t.bytes[20] + 3);
    EXPECT_TRUE(AcpiChecksum::validationText(t.bytes).startsWith(QStringLiteral("Checksum is invalid.\n\n")));
    const AcpiChecksum::Fix fix = AcpiChecksum::fix(t.bytes);
    EXPECT_EQ(fix.oldChecksum, good);
    // Byte 20 rose by 3, so the checksum must fall by 3, wrapping modulo 256.
    EXPECT_EQ(fix.newChecksum, uint8_t(good - 3));
    t.u8(9, fix.newChecksum);
    EXPECT_TRUE(AcpiChecksum::validationText(t.bytes).startsWith(QStringLiteral("Checksum is valid.")));
    // Repairing a table that is already valid gives the same byte again.
    EXPECT_EQ(AcpiChecksum::fix(t.bytes).newChecksum, fix.newChecksum);
}

TEST(AcpiChecksum, RefusesFACSAndMissingHeaders)
{
    const std::string noHeader = "This does not look like a valid ACPI System Description Table header.";
    // The FACS refusal is by signature alone, even when too short for a FACS.
    for (const size_t size : {size_t(4), size_t(20), size_t(64)}) {
        RomImage facs(size);
        facs.text(0, "FACS");
        // Four bytes hold the signature alone, with no room for the length field at offset 4.
        if (size >= 8)
            facs.u32(4, 64);
        EXPECT_APP_ERROR(AcpiChecksum::validationText(facs.bytes), 2203,
            "FACS uses the Firmware ACPI Control Structure layout and does not define the standard ACPI System "
            "Description Table checksum byte.");
        EXPECT_APP_ERROR(AcpiChecksum::fix(facs.bytes), 2203,
            "FACS does not have the standard ACPI System Description Table checksum byte. No data was modified.");
    }
    RomImage shortTable = table();
    // One byte short of the 36-byte standard header.
    shortTable.bytes.resize(35);
    RomImage longLength = table();
    // One more than the 40 bytes present.
    longLength.u32(4, 41);
    RomImage badSignature = table();
    badSignature.u8(3, '-');
    RomImage hugeLength = table();
    // This length would turn negative if it were held in a signed 32-bit value.
    hugeLength.u32(4, 0xFFFFFFFF);
    for (const RomImage* t : {&shortTable, &longLength, &badSignature, &hugeLength}) {
        EXPECT_APP_ERROR(AcpiChecksum::validationText(t->bytes), 2202, noHeader);
        EXPECT_APP_ERROR(AcpiChecksum::fix(t->bytes), 2200, noHeader);
    }
    // FACP is an ordinary table.
    RomImage facp = table();
    // Changing the signature without a new checksum lowers the sum by 0x13E - 0x11A = 0x24, so the
    // table is recognised but invalid.
    facp.text(0, "FACP");
    EXPECT_TRUE(AcpiChecksum::validationText(facp.bytes).startsWith(QStringLiteral("Checksum is invalid.")));
}

} // namespace
