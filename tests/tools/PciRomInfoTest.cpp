/*
 * Checks the text that pciRomInfo builds for ROM images made in memory. An image comes from a
 * RomImage builder and single fields are then overwritten, so a changed line can be traced to the
 * field behind it. The order of the lines is checked as well as their wording: PCIR fields first,
 * then revision-dependent fields, then the EFI header and the embedded PE image, with warnings at
 * fixed places between them. Some problems end the report early, which is why many checks look at
 * its ending. Tests share only constant text.
 */
#include "tools/PciRomInfo.h"

#include "RomFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::string info(const RomImage& rom) { return pciRomInfo(rom.bytes).toStdString(); }

// The complete report for RomImage::efi(), which later tests use as their reference. Its numbers
// explain the addresses written below: the PCIR structure takes 28 bytes from 0x20 to 0x3B, and
// the embedded image begins at 0x40.
const std::string efiReport = "PCI Option ROM\nFile size: 1024 bytes\nPCIR offset: 0x0020\nPCIR revision: 0x03\n"
                              "PCIR length: 28 bytes\nImage size from PCIR: 1024 bytes\nVendor ID: 0x1002\n"
                              "Device ID: 0x67DF\nCode type: 0x03\nIndicator: 0x80\n"
                              "PCI 3.0 Device List offset: 0x0000\nMaximum runtime image length: 1024 bytes\n"
                              "Configuration utility offset: 0x0000\nDMTF CLP entry-point offset: 0x0000\n"
                              "EFI initialization size: 1024 bytes\nEFI subsystem: 0x000B\nEFI machine type: 0x8664\n"
                              "EFI image offset: 0x0040\nEmbedded PE/COFF machine type: 0x8664\n"
                              "Embedded PE/COFF subsystem: 0x000B\n";

TEST(PciRomInfo, NotAROMHasOneSentenceWithoutLineFeed)
{
    const std::string sentence = "Not a PCI Option ROM: missing 55 AA signature.";
    EXPECT_EQ(info(RomImage(0)), sentence);
    // The signature is present here, since u16 stores the low byte first and 0xAA55 becomes 55 AA.
    // The image is still refused with the same sentence because 27 bytes are too few. On the next
    // line the size is sufficient but the two bytes are swapped.
    EXPECT_EQ(info(RomImage(27).u16(0, 0xAA55)), sentence);
    EXPECT_EQ(info(RomImage(64).u16(0, 0x55AA)), sentence);
}

TEST(PciRomInfo, CleanEFIDriverReportsEveryField)
{
    EXPECT_EQ(info(RomImage::efi()), efiReport);
}

TEST(PciRomInfo, LegacyImagesEndAfterTheRevisionFields)
{
    // The value 1 at +0x16 counts 512-byte units, hence the 512 bytes of maximum runtime image
    // length. Comparing the whole text also proves that code type 0x00 adds no EFI lines at the
    // end.
    EXPECT_EQ(info(RomImage::legacy(512, 0x1C, 1, 0).u16(0x1C + 0x08, 0x30).u16(0x1C + 0x16, 1)),
        "PCI Option ROM\nFile size: 512 bytes\nPCIR offset: 0x001C\nPCIR revision: 0x03\nPCIR length: 28 bytes\n"
        "Image size from PCIR: 512 bytes\nVendor ID: 0x1002\nDevice ID: 0x67DF\nCode type: 0x00\nIndicator: 0x80\n"
        "PCI 3.0 Device List offset: 0x0030\nMaximum runtime image length: 512 bytes\n"
        "Configuration utility offset: 0x0000\nDMTF CLP entry-point offset: 0x0000\n");
    // Before revision 3 the two fields are reserved, tested in order.
    const std::string both = info(RomImage::legacy(512, 0x1C, 1, 1, 2, 24).u16(0x1C + 0x08, 1).u16(0x1C + 0x16, 1));
    // Revision 2 with a length of 24 has none of the revision 3 lines, so the two warnings
    // directly follow the indicator. Both fields are set, and the one at the lower offset must be
    // named first.
    EXPECT_TRUE(both.ends_with("Indicator: 0x80\n"
                               "Warning: pre-PCI-3.0 PCIR reserved field at +0x08...+0x09 must be zero.\n"
                               "Warning: pre-PCI-3.0 PCIR reserved field at +0x16...+0x17 must be zero.\n"))
        << both;
    // Only the second field is set, so a clear first field must not stop the second check. The
    // field occupies +0x16 and +0x17, the last two bytes of a 24-byte structure.
    EXPECT_TRUE(info(RomImage::legacy(512, 0x1C, 1, 2, 0, 24).u16(0x1C + 0x16, 1))
                    .ends_with("Indicator: 0x80\nWarning: pre-PCI-3.0 PCIR reserved field at +0x16...+0x17 must be zero.\n"));
    // A newer revision is warned about once and its fields are left alone.
    const std::string newer = info(RomImage::legacy(512, 0x1C, 1, 0, 4).u16(0x1C + 0x08, 1));
    // The search text runs on into the PCIR length line to show that the warning does not end the
    // report.
    EXPECT_NE(newer.find("PCIR revision: 0x04\nWarning: PCIR revision 0x04 is newer than the PCI Firmware 3.0 layout "
                         "understood by this inspector; revision-dependent fields are left uninterpreted.\nPCIR length"),
        std::string::npos);
    // The nonzero value at +0x08 would give a reserved-field warning under revision 2 and a Device
    // List line under revision 3. Ending at the indicator shows that neither happened.
    EXPECT_TRUE(newer.ends_with("Indicator: 0x80\n"));
}

// Problems that end the report: each ends with its own sentence.
TEST(PciRomInfo, StopsWithTheSentenceOfTheFirstFatalProblem)
{
    struct Case {
        const char* name;
        RomImage rom;
        std::string ending;
    };
    const std::string notFound = "PCIR structure was not found at the declared offset. A reliable image size cannot be "
                                 "derived from the generic legacy header.\n";
    const std::string badLength = "The PCIR structure length is invalid or exceeds the available file data.\n";
    const std::string badImage = "The image size declared by PCIR is invalid or exceeds the available file data.\n";
    // Limits are tested one step beyond what is allowed. From 0x1C a 512-byte file has 484 bytes
    // left, so a length of 485 fails; 0x8001 units of 512 bytes are 16777728, one unit over 16
    // MiB; a structure at 0x1F0 of 0x1C bytes ends at 0x20C, past the first 512-byte image though
    // inside the file. In the 32-byte image the letters PCIR fit exactly, but the structure they
    // open does not.
    const Case cases[] = {
        {"PCIR past the end", RomImage(32).u16(0, 0xAA55).u16(0x18, 0x1C).text(0x1C, "PCIR"),
            "File size: 32 bytes\nPCIR offset: 0x001C\n" + notFound},
        {"no PCIR signature", RomImage::legacy(512, 0x1C, 1, 0).text(0x1C, "PCIX"), notFound},
        {"PCIR offset 0xFFFF", RomImage(512).u16(0, 0xAA55).u16(0x18, 0xFFFF), "PCIR offset: 0xFFFF\n" + notFound},
        {"length below 24", RomImage::legacy(512, 0x1C, 1, 0, 2, 23), "PCIR offset: 0x001C\n" + badLength},
        {"length past the file", RomImage::legacy(512, 0x1C, 1, 0, 2, 512 - 0x1C + 1), badLength},
        {"revision 3 with 24 bytes", RomImage::legacy(512, 0x1C, 1, 0, 3, 24),
            "PCIR offset: 0x001C\nPCI Data Structure revision 3 requires a PCIR length of at least 0x001C bytes.\n"},
        {"no image units", RomImage::legacy(512, 0x1C, 0, 0), "Image size from PCIR: 0 bytes\n" + badImage},
        {"image past the file", RomImage::legacy(512, 0x1C, 2, 0), "Image size from PCIR: 1024 bytes\n" + badImage},
        {"image over 16 MiB", RomImage::legacy(512, 0x1C, 0x8001, 0),
            "Image size from PCIR: 16777728 bytes\nWarning: PCIR declares an image larger than the UEFI PCI Option ROM "
            "maximum of 16 MiB.\n" + badImage},
        {"PCIR past the first image", RomImage::legacy(1024, 0x1F0, 1, 0, 3, 0x1C),
            "Image size from PCIR: 512 bytes\nThe PCIR structure extends beyond the first declared ROM image.\n"},
        {"reserved code type", RomImage::legacy(512, 0x1C, 1, 4),
            "Configuration utility offset: 0x0000\nDMTF CLP entry-point offset: 0x0000\n"
            "Warning: PCIR code type 0x04 is reserved.\n"},
    };
    for (const Case& c : cases) {
        const std::string report = info(c.rom);
        // Several endings include the line printed just before the problem, so an extra line
        // between the two would fail the check.
        EXPECT_TRUE(report.ends_with(c.ending)) << c.name << ":\n" << report;
        // Even a report that stops early must keep its title and file size.
        EXPECT_TRUE(report.starts_with("PCI Option ROM\nFile size: ")) << c.name;
    }
}

TEST(PciRomInfo, PlacementWarningsComeBeforeTheRevisionLine)
{
    const std::string unaligned = info(RomImage::legacy(1024, 0x22, 2, 0));
    // 0x22 is 34, which is not a multiple of 4. The warning has to stand between the offset it
    // concerns and the revision line.
    EXPECT_NE(unaligned.find("PCIR offset: 0x0022\nWarning: PCIR is not aligned to the required 4-byte boundary.\n"
                             "PCIR revision: 0x03\n"),
        std::string::npos)
        << unaligned;
    // A structure at 0xFFF0 of 24 bytes ends past the first 64 KiB.
    const std::string far = info(RomImage::legacy(0x10200, 0xFFF0, 0x81, 0, 2, 24));
    // The image declares 0x81 units, which is 0x10200 bytes and so the entire file. The structure
    // therefore lies inside the image, and only the 64 KiB limit is exceeded: 0xFFF0 + 24 is
    // 0x10008.
    EXPECT_NE(far.find("PCIR offset: 0xFFF0\nWarning: PCIR does not fit entirely within the first 64 KiB of the image.\n"
                       "PCIR revision: 0x02\n"),
        std::string::npos)
        << far;
    // The placement problem is only a warning, so the remaining PCIR fields are still reported.
    EXPECT_TRUE(far.ends_with("Indicator: 0x80\n"));
}

TEST(PciRomInfo, SizeAndIndicatorWarnings)
{
    // One byte over 16 MiB, while PCIR declares a single 512-byte unit. Only the size of the file
    // can cause the warning, not the size of the image.
    RomImage big = RomImage::legacy(16'777'217, 0x1C, 1, 0);
    EXPECT_NE(info(big).find("File size: 16777217 bytes\nWarning: file size exceeds the UEFI PCI Option ROM maximum of "
                             "16 MiB.\nPCIR offset: 0x001C\n"),
        std::string::npos);
    // Exactly 16 MiB is still allowed, so the limit is inclusive and the report has no warning at
    // all.
    EXPECT_EQ(info(RomImage::legacy(16'777'216, 0x1C, 1, 0)).find("Warning"), std::string::npos);
    // Bit 7 marks the last image and may be set, so 0x80 alone is accepted elsewhere in these
    // tests. 0x81 adds bit 0, one of the reserved bits.
    EXPECT_NE(info(RomImage::legacy(512, 0x1C, 1, 0).u8(0x1C + 0x15, 0x81))
                  .find("Indicator: 0x81\nWarning: PCIR Indicator bits 0...6 are reserved and must be zero.\n"),
        std::string::npos);
}

// Each defect of the EFI header or of the embedded image, on the clean EFI image.
TEST(PciRomInfo, EFIHeaderAndPEWarnings)
{
    struct Case {
        const char* name;
        std::function<void(RomImage&)> change;
        std::string expected; // after the EFI header lines, before the PE lines
        bool ends;            // the report ends with `expected` instead
    };
    // Built from pieces because a string literal converted to std::string stops at its first NUL,
    // which would lose the two NULs and the words after them.
    const std::string pe = std::string("Warning: the embedded EFI image is missing the PE") + '\0' + '\0'
        + " signature at its declared PE header offset.\n";
    // Addresses from 0x02 to 0x17 belong to the EFI header. The embedded image is at 0x40, its PE
    // header at 0xC0 and its optional header at 0xD8, so Subsystem, 68 bytes into the latter, is
    // at 0xC0 + 92. Boundary cases miss by one: 63 bytes remain where an MZ header needs 64, 23
    // where the PE signature and file header need 24, an optional header of 69 bytes cannot hold a
    // field ending at 70, and 809 bytes do not fit in the 808 after 0xD8.
    const Case cases[] = {
        {"signature", [](RomImage& r) { r.u32(0x04, 0x0EF0); },
            "Warning: EFI code type is declared but the EFI expansion ROM header signature 0x00000EF1 is missing.\n",
            false},
        {"application", [](RomImage& r) { r.u16(0x08, 0x0A).u16(0xC0 + 92, 0x0A); },
            "Warning: EFI applications in PCI Option ROMs are ignored by the PCI Bus Driver; a loadable PCI device "
            "driver uses subsystem 0x000B or 0x000C.\n",
            false},
        {"other subsystem", [](RomImage& r) { r.u16(0x08, 0x0D).u16(0xC0 + 92, 0x0D); },
            "Warning: EFI subsystem 0x000D is not a PCI device-driver subsystem (expected 0x000B or 0x000C).\n", false},
        {"machine", [](RomImage& r) { r.u16(0x0A, 0x1234); },
            "Warning: EFI machine type 0x1234 is not defined by UEFI 2.11.\n", false},
        {"no initialization size", [](RomImage& r) { r.u16(0x02, 0); },
            "Warning: the EFI initialization size is invalid or exceeds the available file data.\n", false},
        {"initialization size past the file", [](RomImage& r) { r.u16(0x02, 3); },
            "Warning: the EFI initialization size is invalid or exceeds the available file data.\n", false},
        {"initialization size differs", [](RomImage& r) { r.u16(0x02, 1); },
            "Warning: EFI initialization size does not match the PCIR image length.\n", false},
        {"reserved bytes", [](RomImage& r) { r.u8(0x15, 1); },
            "Warning: EFI expansion ROM reserved bytes at 0x0E...0x15 must be zero.\n", false},
        {"compressed", [](RomImage& r) { r.u16(0x0C, 1); }, "EFI image offset: 0x0040\n", true},
        {"reserved compression", [](RomImage& r) { r.u16(0x0C, 2).u8(0x0E, 1); },
            "Warning: EFI compression type is reserved/invalid.\nWarning: EFI expansion ROM reserved bytes at "
            "0x0E...0x15 must be zero.\n",
            true},
        {"image offset outside", [](RomImage& r) { r.u16(0x16, 1024); },
            "Warning: EFI image offset is outside the first declared ROM image or the first 64 KiB.\n", true},
        {"no MZ", [](RomImage& r) { r.text(0x40, "ZM"); },
            "Warning: uncompressed EFI image data does not begin with a bounded PE/COFF MZ image at the declared EFI "
            "image offset.\n",
            true},
        {"MZ too close to the end", [](RomImage& r) { r.u16(0x16, 1024 - 63).text(1024 - 63, "MZ"); },
            "Warning: uncompressed EFI image data does not begin with a bounded PE/COFF MZ image at the declared EFI "
            "image offset.\n",
            true},
        // 0x40 + 0xFFFFFFF0 wraps to 0x30 in 32-bit arithmetic.
        {"PE offset that would wrap", [](RomImage& r) { r.u32(0x40 + 0x3C, 0xFFFFFFF0); },
            "Warning: the embedded PE/COFF header offset is outside the declared EFI ROM image.\n", true},
        {"PE header too close to the end", [](RomImage& r) { r.u32(0x40 + 0x3C, 1024 - 0x40 - 23); },
            "Warning: the embedded PE/COFF header offset is outside the declared EFI ROM image.\n", true},
        {"no PE signature", [](RomImage& r) { r.u8(0xC2, 1); }, pe, true},
        {"optional header too small", [](RomImage& r) { r.u16(0xC0 + 20, 69); },
            "Warning: the embedded PE/COFF optional header is truncated or too small to contain the UEFI Subsystem "
            "field.\n",
            true},
        {"optional header past the image", [](RomImage& r) { r.u16(0xC0 + 20, 1024 - 0xD8 + 1); },
            "Warning: the embedded PE/COFF optional header is truncated or too small to contain the UEFI Subsystem "
            "field.\n",
            true},
    };
    for (const Case& c : cases) {
        // The change edits its argument in place, so every case needs a fresh image; otherwise
        // defects would add up from one case to the next.
        RomImage rom = RomImage::efi();
        c.change(rom);
        const std::string report = info(rom);
        if (c.ends) {
            EXPECT_TRUE(report.ends_with(c.expected)) << c.name << ":\n" << report;
            // A report that ends early must not print PE values taken from an image that was not
            // accepted.
            EXPECT_EQ(report.find("Embedded PE/COFF"), std::string::npos) << c.name;
        } else {
            // Anchoring the expected text on both sides shows that this defect gives exactly these
            // warnings and that the PE header is still read afterwards.
            EXPECT_NE(report.find("EFI image offset: 0x0040\n" + c.expected + "Embedded PE/COFF machine type: "),
                std::string::npos)
                << c.name << ":\n" << report;
        }
    }
}

TEST(PciRomInfo, MismatchesBetweenTheEFIHeaderAndThePEHeader)
{
    RomImage rom = RomImage::efi();
    // Three independent disagreements in one image: 0x10C is neither the PE32 magic 0x10B nor the
    // PE32+ magic 0x20B, the machine differs only in the EFI header, and the subsystem only in the
    // PE header. Subsystem 0x000C is itself a driver type, so just the mismatch is reported. The
    // magic is named first, then machine, then subsystem.
    rom.u16(0x0A, 0xAA64).u16(0xC0 + 24, 0x10C).u16(0xC0 + 92, 0x000C);
    EXPECT_TRUE(info(rom).ends_with(
        "Embedded PE/COFF machine type: 0x8664\nEmbedded PE/COFF subsystem: 0x000C\n"
        "Warning: embedded PE/COFF optional-header magic 0x010C is not PE32 or PE32+.\n"
        "Warning: EFI expansion-ROM Machine Type 0xAA64 does not match embedded PE/COFF Machine 0x8664.\n"
        "Warning: EFI expansion-ROM Subsystem 0x000B does not match embedded PE/COFF Subsystem 0x000C.\n"))
        << info(rom);
}

TEST(PciRomInfo, TheNULsOfThePESignatureStayInTheText)
{
    RomImage rom = RomImage::efi();
    // 0xC3 is the last of the four signature bytes, so P, E and the first NUL still match and the
    // comparison has to cover all four. The check works on the QString itself, without going
    // through std::string.
    rom.u8(0xC3, 'x');
    const QString report = pciRomInfo(rom.bytes);
    const QString expected = QStringLiteral("the PE") + QChar(u'\0') + QChar(u'\0')
        + QStringLiteral(" signature at its declared PE header offset.\n");
    EXPECT_TRUE(report.endsWith(expected));
}

TEST(PciRomInfo, OnlyTheFirstImageIsExamined)
{
    // A chained second image after the first, itself malformed, changes nothing.
    RomImage chained = RomImage::efi();
    // Clearing bit 7 of the indicator says that another image follows, which makes the appended
    // one a proper part of the chain.
    chained.u8(0x20 + 0x15, 0x00);
    // Seven units in 512 bytes, code type 9, revision 7 and a length of 3 would each change the
    // report if this image were read.
    RomImage second = RomImage::legacy(512, 0x1C, 7, 9, 7, 3);
    chained.bytes.insert(chained.bytes.end(), second.bytes.begin(), second.bytes.end());
    std::string expected = efiReport;
    // Both searched texts are 15 characters long, the count that replace removes. Only the file
    // size, 1024 + 512 = 1536, and the indicator may differ from the reference report.
    expected.replace(expected.find("File size: 1024"), 15, "File size: 1536");
    expected.replace(expected.find("Indicator: 0x80"), 15, "Indicator: 0x00");
    // The initialization size still matches the first image, which is what it describes.
    EXPECT_EQ(info(chained), expected);
}

} // namespace
