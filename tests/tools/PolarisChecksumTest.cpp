/*
 * Covers two preset helpers for ROM images: PolarisChecksum, which validates the first image and
 * works out the byte at 0x21 that makes its sum 0 modulo 256, and Rx580Preset, which lists byte
 * pattern replacements. For the checksum, validation comes first and its image size then bounds
 * the sum, the plan and the report. The checksum tests start from one accepted image and alter it;
 * the preset test places the patterns of the rules in a small zeroed buffer. Message texts are
 * compared literally.
 */
#include "tools/PolarisChecksum.h"
#include "tools/Rx580Preset.h"

#include "RomFixtures.h"
#include "core/HexText.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace PolarisChecksum;

namespace {

// A 1,024-byte AMD legacy image: size byte 2, PCIR at 0x40, and a byte at 0x21
// that makes the image sum 0; 512 bytes of a second image follow.
RomImage polaris()
{
    RomImage rom = RomImage::legacy(1536, 0x40, 2, 0);
    // The legacy header's own size field, in units of 512 bytes. It must agree with the two units
    // declared in PCIR, or validation stops at the size comparison.
    rom.u8(2, 2);
    for (size_t i = 0x100; i < 1536; ++i)
        rom.u8(i, uint8_t(i * 7));
    // The byte at 0x21 is included in this sum, so the next line gives a total of 0 only if that
    // byte was 0 before. For a sum of 0x1234 it stores 0xCC, and 0x34 + 0xCC is 0x100, whose low
    // byte is 0.
    const unsigned sum = std::accumulate(rom.bytes.begin(), rom.bytes.begin() + 1024, 0u);
    rom.u8(0x21, uint8_t(0 - sum));
    return rom;
}

std::string uppercaseHexOf(uint8_t b) { return uppercaseHex(b, 2).toStdString(); }

// Turns either outcome into one string: the refusal text, or the word valid when the variant holds
// a PCIRomValidation.
std::string failure(const RomImage& rom)
{
    const auto outcome = validatePCIRomForPolarisPreset(rom.bytes);
    const QString* text = std::get_if<QString>(&outcome);
    return text ? text->toStdString() : std::string("valid");
}

TEST(PolarisChecksum, EachCheckInOrder)
{
    struct Case {
        std::function<void(RomImage&)> change;
        std::string text;
    };
    // Each change breaks an otherwise accepted image, with limits missed by one where there is
    // one. A file of 33 bytes ends just before offset 0x21; a structure at 1024 - 23 needs 24
    // bytes and would end at 1025, still inside the 1536-byte file; and from 0x40 the first image
    // has 960 bytes left, so a length of 961 is refused.
    const Case cases[] = {
        {[](RomImage& r) { r.bytes.resize(33); }, "The file is too small to contain a valid PCI option ROM header."},
        {[](RomImage& r) { r.u8(1, 0xAB); },
            "This file does not start with the PCI option ROM signature 55 AA. The preset was not applied."},
        {[](RomImage& r) { r.u8(2, 0); }, "Invalid ROM size at offset 0x02. The size field is zero."},
        {[](RomImage& r) { r.u8(2, 4); },
            "Invalid ROM size at offset 0x02. The header reports 2048 bytes, but the file has only 1536 bytes."},
        // Checks 5 and 6 are bounded by the first image, not by the file.
        {[](RomImage& r) { r.u16(0x18, 1024 - 23).text(1024 - 23, "PCIR"); },
            "The first PCI ROM image does not contain a complete PCIR structure at its declared offset. The Polaris "
            "preset was not applied."},
        {[](RomImage& r) { r.text(0x40, "PCIX"); },
            "The first PCI ROM image does not contain a complete PCIR structure at its declared offset. The Polaris "
            "preset was not applied."},
        {[](RomImage& r) { r.u16(0x40 + 0x0A, 23); },
            "The PCIR structure length is invalid or extends beyond the first legacy ROM image. The Polaris preset was "
            "not applied."},
        {[](RomImage& r) { r.u16(0x40 + 0x0A, 1024 - 0x40 + 1); },
            "The PCIR structure length is invalid or extends beyond the first legacy ROM image. The Polaris preset was "
            "not applied."},
        {[](RomImage& r) { r.u16(0x40 + 0x10, 3); },
            "The legacy ROM size at offset 0x02 does not match the image length declared by PCIR. The Polaris preset "
            "was not applied."},
        {[](RomImage& r) { r.u8(0x40 + 0x14, 3); },
            "The first PCI ROM image has PCIR code type 0x03 instead of the required legacy PC-AT type 0x00. The "
            "Polaris preset was not applied."},
        // 0x1C + 0x18 covers 0x1C...0x33, which holds 0x21.
        {[](RomImage& r) {
             RomImage moved = RomImage::legacy(1536, 0x1C, 2, 0, 3, 0x18);
             // Without a matching size byte the image would be refused for its size before the
             // overlap check is reached.
             moved.u8(2, 2);
             r = moved;
         },
            "The Polaris checksum byte at offset 0x21 overlaps the declared PCIR structure. The ROM is not safe for "
            "this preset and was not modified."},
        {[](RomImage& r) { r.u16(0x40 + 0x04, 0x10DE); },
            "The first PCI ROM image belongs to vendor 0x10DE, not AMD (0x1002). The Polaris preset was not applied."},
    };
    for (const Case& c : cases) {
        RomImage rom = polaris();
        c.change(rom);
        EXPECT_EQ(failure(rom), c.text);
    }
    EXPECT_EQ(failure(polaris()), "valid");
    // A structure starting at 0x21 covers it; one starting right after leaves it free.
    for (const unsigned p : {0x21u, 0x22u}) {
        RomImage rom = RomImage::legacy(1024, p, 2, 0, 2, 0x18);
        rom.u8(2, 2);
        // Compares two truth values, so 0x21 must be refused and 0x22 accepted. Neither is a
        // multiple of 4, which shows that this validation does not demand an aligned structure.
        EXPECT_EQ(failure(rom) == "valid", p == 0x22) << p;
    }
}

TEST(PolarisChecksum, SumCountsOnlyTheFirstImage)
{
    RomImage rom = polaris();
    // If validation refused the image, std::get would throw and the test would fail here rather
    // than continue with a meaningless size.
    const auto validation = std::get<PCIRomValidation>(validatePCIRomForPolarisPreset(rom.bytes));
    EXPECT_EQ(validation.imageSize, 1024);
    EXPECT_EQ(imageSum(rom.bytes, 1024), 0);
    // The fill pattern in the last 512 bytes adds up to 0 modulo 256 by itself, so the sum above
    // could not reveal that they were counted. Raising the last byte by 1 would turn a sum over
    // the whole file into 1.
    rom.u8(1535, rom.bytes[1535] + 1);
    EXPECT_EQ(imageSum(rom.bytes, 1024), 0);
    EXPECT_EQ(validationReport(rom.bytes, validation).toStdString(),
        "Checksum is valid.\nROM image size: 1024 bytes\nChecksum byte at 0x21: 0x" + uppercaseHexOf(rom.bytes[0x21])
            + "\nImage checksum sum: 0x00");
}

TEST(PolarisChecksum, FixPlanAndReport)
{
    RomImage rom = polaris();
    const uint8_t good = rom.bytes[0x21];
    // Offset 0x300 lies inside the first 1024 bytes, so the sum rises from 0 to 5 and the checksum
    // byte has to drop by 5, wrapping if needed: 0x03 would become 0xFE.
    rom.u8(0x300, rom.bytes[0x300] + 5);
    const PCIRomValidation validation{1024};
    EXPECT_TRUE(validationReport(rom.bytes, validation)
                    .startsWith(QStringLiteral("Checksum is invalid. Use Presets > Fix Polaris Checksum to correct it.\n")));
    const ChecksumPlan plan = planFix(rom.bytes, validation);
    EXPECT_EQ(plan.sumBefore, 5);
    EXPECT_EQ(plan.oldChecksum, good);
    EXPECT_EQ(plan.newChecksum, uint8_t(good - 5));
    EXPECT_TRUE(plan.changes());
    // Filled in by hand, because the report only prints what it is given. The numbers agree with
    // each other: 0xAB - 0x9F is 0x0C.
    PolarisChecksumResult result{1024, 0x21, 0xAB, 0x0C, 0x9F, 0x00, true};
    EXPECT_EQ(fixReport(result).toStdString(),
        "Polaris checksum: Checksum fixed.\nROM image size: 1024 bytes\nChecksum offset: 0x00000021\n"
        "Old checksum byte: 0xAB\nNew checksum byte: 0x0C\nSum before: 0x9F\nSum after: 0x00");
    // Only the flag changes; the old and new bytes still differ. The first line therefore depends
    // on the flag and not on a comparison of the bytes.
    result.checksumChanged = false;
    EXPECT_TRUE(fixReport(result).startsWith(
        QStringLiteral("Polaris checksum: Checksum already valid; no byte change was needed.\n")));
}

TEST(Rx580Preset, RulesRunInOrderOverAWorkingCopyOfTheImage)
{
    std::vector<uint8_t> image(64, 0);
    const auto put = [&](size_t at, std::array<uint8_t, 4> bytes) { std::copy(bytes.begin(), bytes.end(), image.begin() + at); };
    const auto& rules = Rx580Preset::rules;
    put(4, rules[1].find);  // rule 2 earlier in the image
    put(20, rules[0].find);
    put(24, rules[0].find); // adjacent, not overlapping
    put(60, rules[1].find); // ends exactly at the image's end
    // The order is by rule and then by offset: 20 and 24 for the first rule, then 4 and 60 for the
    // second. The image itself must stay unchanged, since a later call searches it again and still
    // expects matches.
    const auto made = Rx580Preset::replacements(image);
    ASSERT_EQ(made.size(), 4u);
    // The first replacement made is rule 1's.
    EXPECT_EQ(made[0].offset, 20);
    EXPECT_EQ(made[0].rule, 0);
    EXPECT_EQ(made[1].offset, 24);
    EXPECT_EQ(made[2].offset, 4);
    EXPECT_EQ(made[2].rule, 1);
    EXPECT_EQ(made[3].offset, 60);
    EXPECT_EQ(Rx580Preset::passText(made, true).toStdString(),
        "RX580 2048SP signature to RX580: 2 replacement(s)\nDevice ID 0x6FDF to 0x67DF: 2 replacement(s)\n\n"
        "Total: 4 replacement(s)");
    // A pattern straddling the image's end does not match.
    EXPECT_TRUE(Rx580Preset::replacements(std::span(image).first(62)).size() == 3);
    // The flag decides the text when the list is empty. False gives the failure sentence in place
    // of the lines for each rule, while true lists both rules with a count of 0.
    EXPECT_EQ(Rx580Preset::passText({}, false).toStdString(), "Preset validation failed.\n\nTotal: 0 replacement(s)");
    EXPECT_EQ(Rx580Preset::passText({}, true).toStdString(),
        "RX580 2048SP signature to RX580: 0 replacement(s)\nDevice ID 0x6FDF to 0x67DF: 0 replacement(s)\n\n"
        "Total: 0 replacement(s)");
}

} // namespace
