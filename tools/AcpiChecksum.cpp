/*
 * Tells whether an ACPI table's checksum holds and works out the byte that would make it hold.
 * Both functions turn a FACS away first, then let AcpiTables::acpiInfo vet the header, and index
 * the bytes only by the length it has checked. The caller's bytes are not changed.
 */
#include "tools/AcpiChecksum.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "tools/AcpiTables.h"

using namespace Qt::StringLiterals;

namespace AcpiChecksum {
namespace {

// The commands' own test: the first four bytes, whatever follows them.
bool isFACS(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 4 && bytes[0] == 'F' && bytes[1] == 'A' && bytes[2] == 'C' && bytes[3] == 'S';
}

const QString noHeader = u"This does not look like a valid ACPI System Description Table header."_s;

} // namespace

QString validationText(std::span<const uint8_t> bytes)
{
    // Has to come before acpiInfo, which also returns nothing for a FACS and would lead to the
    // missing-header error instead.
    if (isFACS(bytes))
        throw QuorvaneError::app(ErrorCode::acpiFACSHasNoChecksum,
            u"FACS uses the Firmware ACPI Control Structure layout and does not define the standard ACPI System Description Table checksum byte."_s);
    const auto info = AcpiTables::acpiInfo(bytes);
    if (!info)
        throw QuorvaneError::app(ErrorCode::acpiValidateNoHeader, noHeader);
    return (info->isValid ? u"Checksum is valid."_s : u"Checksum is invalid."_s) + u"\n\n"_s + info->report;
}

Fix fix(std::span<const uint8_t> bytes)
{
    if (isFACS(bytes))
        throw QuorvaneError::app(ErrorCode::acpiFACSHasNoChecksum,
            u"FACS does not have the standard ACPI System Description Table checksum byte. No data was modified."_s);
    const auto info = AcpiTables::acpiInfo(bytes);
    if (!info)
        throw QuorvaneError::app(ErrorCode::acpiFixNoHeader, noHeader);
    uint8_t sum = 0;
    for (int64_t i = 0; i < info->length; ++i)
        if (i != checksumOffset)
            sum = uint8_t(sum + bytes[size_t(i)]);
    // Negation modulo 256 completes the sum: if the other bytes add up to 0xF0 the new byte is
    // 0x10, and if they add up to 0 it is 0.
    return Fix{bytes[size_t(checksumOffset)], uint8_t(0 - sum)};
}

} // namespace AcpiChecksum
