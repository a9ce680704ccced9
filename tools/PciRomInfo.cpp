/*
 * Builds the PCI ROM report as one growing string, following a chain of offsets in which each
 * structure locates the next: the ROM header gives the PCIR offset, PCIR gives the image size and
 * code type, and an EFI header gives the offset of an embedded PE/COFF image. Checks come before
 * the reads that depend on them, first against the file size and later against the declared image
 * size. A warning adds a line and continues; a problem that leaves the next structure unreachable
 * returns the text gathered so far plus a closing sentence.
 */
#include "tools/PciRomInfo.h"

#include "core/HexText.h"

#include <optional>

using namespace Qt::StringLiterals;

using namespace PciRomInfo;

namespace PciRomInfo {
namespace {

// Little-endian fields; the caller has proved the bytes are there.
int64_t u8At(std::span<const uint8_t> b, int64_t o) { return b[size_t(o)]; }
int64_t u16At(std::span<const uint8_t> b, int64_t o) { return int64_t(b[size_t(o)]) | int64_t(b[size_t(o) + 1]) << 8; }
// The halves are combined as 64-bit values, so a high half of 0x8000 or more stays positive after
// the shift: bytes F1 0E 00 00 give 0x0EF1.
int64_t u32At(std::span<const uint8_t> b, int64_t o)
{
    return u16At(b, o) | u16At(b, o + 2) << 16;
}

// Reads without a bounds test, so the caller must first prove that the expected number of bytes
// exists at o.
bool matches(std::span<const uint8_t> b, int64_t o, std::initializer_list<uint8_t> expected)
{
    for (const uint8_t e : expected)
        if (b[size_t(o++)] != e)
            return false;
    return true;
}

QString hex2(int64_t v) { return uppercaseHex(v, 2); }
QString hex4(int64_t v) { return uppercaseHex(v, 4); }

// An exact list of accepted values; an unlisted one only causes a warning and does not stop the
// inspection.
bool isUefiMachineType(int64_t m)
{
    switch (m) {
    case 0x014C: case 0x01C2: case 0x0200: case 0x0EBC: case 0x5032: case 0x5064:
    case 0x5128: case 0x6232: case 0x6264: case 0x8664: case 0xAA64:
        return true;
    default:
        return false;
    }
}

} // namespace
} // namespace PciRomInfo

QString pciRomInfo(std::span<const uint8_t> bytes)
{
    const int64_t count = int64_t(bytes.size());
    if (count < minimumByteCount || bytes[0] != 0x55 || bytes[1] != 0xAA)
        return u"Not a PCI Option ROM: missing 55 AA signature."_s;

    // From here on every return hands back r, so findings made before an early end stay in the
    // report.
    QString r = u"PCI Option ROM\nFile size: "_s + QString::number(count) + u" bytes\n"_s;
    if (count > uefiMaximumRomBytes)
        r += u"Warning: file size exceeds the UEFI PCI Option ROM maximum of 16 MiB.\n"_s;

    // The minimum of 28 bytes covers this field at 0x18 and 0x19. Being 16 bits wide, p is at most
    // 65535.
    const int64_t p = u16At(bytes, 0x18);
    r += u"PCIR offset: 0x"_s + hex4(p) + u"\n"_s;
    // The room test must come first, because matches reads unchecked. 24 bytes is the shortest
    // PCIR accepted, so the fields up to p + 0x17 become readable here.
    if (p + 24 > count || !matches(bytes, p, {'P', 'C', 'I', 'R'}))
        return r + u"PCIR structure was not found at the declared offset. A reliable image size cannot be derived from the generic legacy header.\n"_s;

    // The upper bound is written as a subtraction from the file size; p + 24 <= count already
    // holds, so the difference is at least 24.
    const int64_t length = u16At(bytes, p + 0x0A);
    if (length < 24 || length > count - p)
        return r + u"The PCIR structure length is invalid or exceeds the available file data.\n"_s;
    const int64_t revision = u8At(bytes, p + 0x0C);
    if (revision == 3 && length < 28)
        return r + u"PCI Data Structure revision 3 requires a PCIR length of at least 0x001C bytes.\n"_s;
    if (p % 4 != 0)
        r += u"Warning: PCIR is not aligned to the required 4-byte boundary.\n"_s;
    // An offset below 64 KiB can still end beyond it: p = 65520 with length 24 ends at 65544 and
    // draws the warning.
    if (p + length > pcirWithinBytes)
        r += u"Warning: PCIR does not fit entirely within the first 64 KiB of the image.\n"_s;

    r += u"PCIR revision: 0x"_s + hex2(revision) + u"\n"_s;
    // A newer revision is not rejected. The fields below that do not depend on the revision are
    // still reported, while both revision branches further down are skipped.
    if (revision >= 4)
        r += u"Warning: PCIR revision 0x"_s + hex2(revision)
            + u" is newer than the PCI Firmware 3.0 layout understood by this inspector; revision-dependent fields are left uninterpreted.\n"_s;

    // The size is stored in 512-byte units: 0x0080 means 128 units, or 65536 bytes.
    const int64_t units = u16At(bytes, p + 0x10);
    const int64_t imageSize = units * unitBytes;
    r += u"PCIR length: "_s + QString::number(length) + u" bytes\nImage size from PCIR: "_s + QString::number(imageSize)
        + u" bytes\n"_s;
    // 32768 units are exactly 16 MiB, so 32769 is the first count over the limit.
    if (units >= 32'769)
        r += u"Warning: PCIR declares an image larger than the UEFI PCI Option ROM maximum of 16 MiB.\n"_s;
    // Past this test the image is at least 512 bytes and lies wholly inside the file, which the
    // fixed EFI header offsets and the readers below rely on.
    if (imageSize == 0 || imageSize > count)
        return r + u"The image size declared by PCIR is invalid or exceeds the available file data.\n"_s;
    // The length was checked against the file only; the image may be smaller than the file, so it
    // is checked again here.
    if (p + length > imageSize)
        return r + u"The PCIR structure extends beyond the first declared ROM image.\n"_s;

    const int64_t codeType = u8At(bytes, p + 0x14);
    const int64_t indicator = u8At(bytes, p + 0x15);
    r += u"Vendor ID: 0x"_s + hex4(u16At(bytes, p + 0x04)) + u"\nDevice ID: 0x"_s + hex4(u16At(bytes, p + 0x06))
        + u"\nCode type: 0x"_s + hex2(codeType) + u"\nIndicator: 0x"_s + hex2(indicator) + u"\n"_s;
    // Bit 7, the last-image flag, is masked out: 0x80 passes, 0x81 draws the warning.
    if ((indicator & 0x7F) != 0)
        r += u"Warning: PCIR Indicator bits 0...6 are reserved and must be zero.\n"_s;

    // Revision 3 has a length of at least 28 here, so p + 0x1C lies inside the file.
    if (revision == 3) {
        r += u"PCI 3.0 Device List offset: 0x"_s + hex4(u16At(bytes, p + 0x08)) + u"\nMaximum runtime image length: "_s
            + QString::number(u16At(bytes, p + 0x16) * unitBytes) + u" bytes\nConfiguration utility offset: 0x"_s
            + hex4(u16At(bytes, p + 0x18)) + u"\nDMTF CLP entry-point offset: 0x"_s + hex4(u16At(bytes, p + 0x1A))
            + u"\n"_s;
    } else if (revision < 3) {
        if (u16At(bytes, p + 0x08) != 0)
            r += u"Warning: pre-PCI-3.0 PCIR reserved field at +0x08...+0x09 must be zero.\n"_s;
        if (u16At(bytes, p + 0x16) != 0)
            r += u"Warning: pre-PCI-3.0 PCIR reserved field at +0x16...+0x17 must be zero.\n"_s;
    }

    if (codeType >= 4)
        return r + u"Warning: PCIR code type 0x"_s + hex2(codeType) + u" is reserved.\n"_s;
    // Only code type 3 carries the EFI header read below; types 0 to 2 end here without a warning.
    if (codeType != 3)
        return r;

    // The EFI expansion ROM header lies in 0x00...0x17, inside the image (S >= 512).
    const int64_t initializationSize = u16At(bytes, 0x02) * unitBytes;
    const int64_t subsystem = u16At(bytes, 0x08);
    const int64_t machineType = u16At(bytes, 0x0A);
    const int64_t compression = u16At(bytes, 0x0C);
    const int64_t e = u16At(bytes, 0x16);
    r += u"EFI initialization size: "_s + QString::number(initializationSize) + u" bytes\nEFI subsystem: 0x"_s
        + hex4(subsystem) + u"\nEFI machine type: 0x"_s + hex4(machineType) + u"\nEFI image offset: 0x"_s + hex4(e)
        + u"\n"_s;
    if (u32At(bytes, 0x04) != 0x0EF1)
        r += u"Warning: EFI code type is declared but the EFI expansion ROM header signature 0x00000EF1 is missing.\n"_s;
    if (subsystem == 0x000A)
        r += u"Warning: EFI applications in PCI Option ROMs are ignored by the PCI Bus Driver; a loadable PCI device driver uses subsystem 0x000B or 0x000C.\n"_s;
    else if (subsystem != 0x000B && subsystem != 0x000C)
        r += u"Warning: EFI subsystem 0x"_s + hex4(subsystem)
            + u" is not a PCI device-driver subsystem (expected 0x000B or 0x000C).\n"_s;
    if (!isUefiMachineType(machineType))
        r += u"Warning: EFI machine type 0x"_s + hex4(machineType) + u" is not defined by UEFI 2.11.\n"_s;
    // At most one of these two warnings appears, since a size already found invalid is not
    // compared with PCIR as well.
    if (initializationSize == 0 || initializationSize > count)
        r += u"Warning: the EFI initialization size is invalid or exceeds the available file data.\n"_s;
    else if (initializationSize != imageSize)
        r += u"Warning: EFI initialization size does not match the PCIR image length.\n"_s;
    if (compression >= 2)
        r += u"Warning: EFI compression type is reserved/invalid.\n"_s;
    // Stops at the first nonzero byte so that the warning appears once.
    for (int64_t o = 0x0E; o <= 0x15; ++o) {
        if (bytes[size_t(o)] != 0) {
            r += u"Warning: EFI expansion ROM reserved bytes at 0x0E...0x15 must be zero.\n"_s;
            break;
        }
    }
    if (e >= imageSize)
        return r + u"Warning: EFI image offset is outside the first declared ROM image or the first 64 KiB.\n"_s;
    // Compressed data cannot be read as PE/COFF. Type 1 ends here silently, while 2 and above have
    // already been warned about.
    if (compression != 0)
        return r;

    // From here every field is read through the image-bounded readers.
    const auto read16 = [&](int64_t o) -> std::optional<int64_t> {
        // Subtracting the field width from the image size keeps the test free of overflow; the
        // image has at least 512 bytes, so the limit is never negative.
        if (o < 0 || o > imageSize - 2)
            return std::nullopt;
        return u16At(bytes, o);
    };
    const auto read32 = [&](int64_t o) -> std::optional<int64_t> {
        if (o < 0 || o > imageSize - 4)
            return std::nullopt;
        return u32At(bytes, o);
    };
    // 64 bytes is the whole DOS header, whose last field at 0x3C is read next. An empty optional
    // compares unequal, so a refused read also counts as a missing MZ.
    if (imageSize - e < 64 || read16(e) != int64_t('M' | 'Z' << 8))
        return r + u"Warning: uncompressed EFI image data does not begin with a bounded PE/COFF MZ image at the declared EFI image offset.\n"_s;
    const std::optional<int64_t> n = read32(e + 0x3C);
    // n is tested against the room left before h is formed.
    if (!n || *n > imageSize - e || imageSize - (e + *n) < 24)
        return r + u"Warning: the embedded PE/COFF header offset is outside the declared EFI ROM image.\n"_s;
    // With e = 0x200 and an offset of 0x80, h is 0x280. At least 24 bytes remain from h: the
    // 4-byte signature and the 20-byte COFF header.
    const int64_t h = e + *n;
    if (read32(h) != int64_t(0x00004550)) {
        // The signature's two NUL characters are part of the text.
        r += u"Warning: the embedded EFI image is missing the PE"_s;
        r += QChar(u'\0');
        r += QChar(u'\0');
        return r + u" signature at its declared PE header offset.\n"_s;
    }
    const std::optional<int64_t> machine = read16(h + 4);
    const std::optional<int64_t> optionalHeaderSize = read16(h + 20);
    // The optional header starts at h + 24 and its Subsystem field sits 68 bytes in, so 70 bytes
    // are needed to include it.
    if (!machine || !optionalHeaderSize || *optionalHeaderSize < 70 || *optionalHeaderSize > imageSize - (h + 24))
        return r + u"Warning: the embedded PE/COFF optional header is truncated or too small to contain the UEFI Subsystem field.\n"_s;
    // The size test above puts both reads inside the image, so the zero fallbacks are not reached.
    // Subsystem has the same offset in PE32 and PE32+.
    const int64_t magic = read16(h + 24).value_or(0);
    const int64_t peSubsystem = read16(h + 92).value_or(0);
    r += u"Embedded PE/COFF machine type: 0x"_s + hex4(*machine) + u"\nEmbedded PE/COFF subsystem: 0x"_s
        + hex4(peSubsystem) + u"\n"_s;
    if (magic != 0x10B && magic != 0x20B)
        r += u"Warning: embedded PE/COFF optional-header magic 0x"_s + hex4(magic) + u" is not PE32 or PE32+.\n"_s;
    // The ROM header and the PE/COFF header each state machine and subsystem; disagreement is
    // reported without choosing between them.
    if (machineType != *machine)
        r += u"Warning: EFI expansion-ROM Machine Type 0x"_s + hex4(machineType)
            + u" does not match embedded PE/COFF Machine 0x"_s + hex4(*machine) + u".\n"_s;
    if (subsystem != peSubsystem)
        r += u"Warning: EFI expansion-ROM Subsystem 0x"_s + hex4(subsystem)
            + u" does not match embedded PE/COFF Subsystem 0x"_s + hex4(peSubsystem) + u".\n"_s;
    return r;
}
