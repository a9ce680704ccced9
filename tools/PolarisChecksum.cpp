/*
 * Validates the first image of a legacy option ROM and works out the byte at 0x21 that brings the
 * image sum to zero modulo 256. Validation has to come first: the image size it returns feeds
 * validationReport and planFix, which index the checksum byte without a test of their own. Nothing
 * here writes to the bytes; planFix only computes the new value, and fixReport formats a result
 * filled in by the caller.
 */
#include "tools/PolarisChecksum.h"

#include "core/HexText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PolarisChecksum {
namespace {

int64_t u16At(std::span<const uint8_t> b, int64_t o) { return int64_t(b[size_t(o)]) | int64_t(b[size_t(o) + 1]) << 8; }

QString hex2(int64_t v) { return uppercaseHex(v, 2); }

} // namespace

std::variant<PCIRomValidation, QString> validatePCIRomForPolarisPreset(std::span<const uint8_t> bytes)
{
    const int64_t count = int64_t(bytes.size());
    // 34 bytes is just enough to include the checksum byte at 0x21.
    if (count < minimumByteCount)
        return u"The file is too small to contain a valid PCI option ROM header."_s;
    if (bytes[0] != 0x55 || bytes[1] != 0xAA)
        return u"This file does not start with the PCI option ROM signature 55 AA. The preset was not applied."_s;
    const int64_t sizeUnits = bytes[2];
    if (sizeUnits == 0)
        return u"Invalid ROM size at offset 0x02. The size field is zero."_s;
    // One size byte allows 512 to 130560 bytes, so an accepted image always contains offset 0x21.
    const int64_t imageSize = sizeUnits * unitBytes;
    if (imageSize > count)
        return u"Invalid ROM size at offset 0x02. The header reports "_s + QString::number(imageSize)
            + u" bytes, but the file has only "_s + QString::number(count) + u" bytes."_s;
    // From here the structure is bounded by the first image, not by the file.
    const int64_t p = u16At(bytes, 0x18);
    // The bounds test runs first and short-circuits, which keeps the four signature reads inside
    // the image.
    if (p + 24 > imageSize || bytes[size_t(p)] != 'P' || bytes[size_t(p) + 1] != 'C' || bytes[size_t(p) + 2] != 'I'
        || bytes[size_t(p) + 3] != 'R')
        return u"The first PCI ROM image does not contain a complete PCIR structure at its declared offset. The Polaris preset was not applied."_s;
    const int64_t length = u16At(bytes, p + 0x0A);
    if (length < 24 || length > imageSize - p)
        return u"The PCIR structure length is invalid or extends beyond the first legacy ROM image. The Polaris preset was not applied."_s;
    // The size is stored twice, in the header and in PCIR. Both must agree, because the sum covers
    // exactly this many bytes.
    if (u16At(bytes, p + 0x10) != sizeUnits)
        return u"The legacy ROM size at offset 0x02 does not match the image length declared by PCIR. The Polaris preset was not applied."_s;
    const int64_t codeType = bytes[size_t(p) + 0x14];
    if (codeType != 0)
        return u"The first PCI ROM image has PCIR code type 0x"_s + hex2(codeType)
            + u" instead of the required legacy PC-AT type 0x00. The Polaris preset was not applied."_s;
    // Changing a byte inside PCIR would alter one of its fields. The range is half-open: with
    // length 24, p = 9 ends at 33 and passes, while p = 10 covers 0x21 and is refused.
    if (p <= checksumOffset && p + length > checksumOffset)
        return u"The Polaris checksum byte at offset 0x21 overlaps the declared PCIR structure. The ROM is not safe for this preset and was not modified."_s;
    const int64_t vendor = u16At(bytes, p + 0x04);
    if (vendor != amdVendorID)
        return u"The first PCI ROM image belongs to vendor 0x"_s + uppercaseHex(vendor, 4)
            + u", not AMD (0x1002). The Polaris preset was not applied."_s;
    return PCIRomValidation{imageSize};
}

uint8_t imageSum(std::span<const uint8_t> bytes, int64_t imageSize) noexcept
{
    // A negative size sums nothing and an oversized one stops at the end of the data.
    const auto n = size_t(std::clamp<int64_t>(imageSize, 0, int64_t(bytes.size())));
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    // Keeping the low eight bits gives the sum modulo 256; wrapping of the 32-bit total would not
    // change them, since 2^32 is a multiple of 256.
    return uint8_t(sum);
}

QString validationReport(std::span<const uint8_t> bytes, const PCIRomValidation& validation)
{
    const uint8_t sum = imageSum(bytes, validation.imageSize);
    return (sum == 0 ? u"Checksum is valid."_s
                     : u"Checksum is invalid. Use Presets > Fix Polaris Checksum to correct it."_s)
        + u"\nROM image size: "_s + QString::number(validation.imageSize) + u" bytes\nChecksum byte at 0x21: 0x"_s
        + hex2(bytes[size_t(checksumOffset)]) + u"\nImage checksum sum: 0x"_s + hex2(sum);
}

ChecksumPlan planFix(std::span<const uint8_t> bytes, const PCIRomValidation& validation) noexcept
{
    ChecksumPlan plan;
    plan.oldChecksum = bytes[size_t(checksumOffset)];
    plan.sumBefore = imageSum(bytes, validation.imageSize);
    // Removes the current excess from the old byte, modulo 256. With old 0x10 and sum 0x30 the
    // other bytes contribute 0x20, and the new byte 0xE0 brings the total to 0x100, which is 0. A
    // sum already 0 leaves the byte as it was.
    plan.newChecksum = uint8_t(plan.oldChecksum - plan.sumBefore);
    return plan;
}

QString fixReport(const PolarisChecksumResult& result)
{
    // Prints the fields as given and recomputes nothing, so sumAfter and checksumChanged must be
    // set by the caller before this runs.
    return u"Polaris checksum: "_s
        + (result.checksumChanged ? u"Checksum fixed."_s : u"Checksum already valid; no byte change was needed."_s)
        + u"\nROM image size: "_s + QString::number(result.imageSize) + u" bytes\nChecksum offset: 0x"_s
        + uppercaseHex(result.checksumOffset, 8) + u"\nOld checksum byte: 0x"_s + hex2(result.oldChecksum)
        + u"\nNew checksum byte: 0x"_s + hex2(result.newChecksum) + u"\nSum before: 0x"_s + hex2(result.sumBefore)
        + u"\nSum after: 0x"_s + hex2(result.sumAfter);
}

} // namespace PolarisChecksum
