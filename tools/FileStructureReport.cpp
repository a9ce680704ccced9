/*
 * Names the formats a document may have, judged by the bytes it begins with. A series of
 * independent prefix tests adds lines to one list, and the ACPI readers then supply details for a
 * table or FACS found at the start. If nothing was added after the heading, the document is
 * reported as unknown. A match on a signature says nothing about whether the rest of the file is
 * well formed.
 */
#include "tools/FileStructureReport.h"

#include "tools/AcpiTables.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace FileStructureReport {

namespace {

// The size is compared first, because std::equal reads as many bytes as the signature has; a
// document shorter than the signature simply does not match.
bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> signature)
{
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// Lets callers write the signature as a braced list. The list's storage lasts for the whole call,
// so a span over it is valid here but must not be kept.
bool startsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> signature)
{
    return startsWith(bytes, std::span<const uint8_t>(signature.begin(), signature.size()));
}

// Thin Mach-O in both byte orders and widths, and universal (fat) headers.
constexpr uint8_t machOSignatures[8][4] = {
    {0xCE, 0xFA, 0xED, 0xFE}, {0xFE, 0xED, 0xFA, 0xCE}, {0xCF, 0xFA, 0xED, 0xFE}, {0xFE, 0xED, 0xFA, 0xCF},
    {0xCA, 0xFE, 0xBA, 0xBE}, {0xBE, 0xBA, 0xFE, 0xCA}, {0xCA, 0xFE, 0xBA, 0xBF}, {0xBF, 0xBA, 0xFE, 0xCA},
};

} // namespace

QString fileStructureReport(std::span<const uint8_t> bytes)
{
    QStringList lines{QStringLiteral("Detected structures:")};
    if (startsWith(bytes, {0x55, 0xAA}))
        lines << QStringLiteral("- PCI Option ROM / VBIOS");
    if (startsWith(bytes, {0x7F, 0x45, 0x4C, 0x46}))
        lines << QStringLiteral("- ELF executable");
    if (startsWith(bytes, {0x4D, 0x5A}))
        lines << QStringLiteral("- PE/MZ executable");
    // any_of gives one line whichever variant matches. The lambda takes the row as a reference to
    // an array, so the span gets its length of 4 from the type.
    if (std::any_of(std::begin(machOSignatures), std::end(machOSignatures),
                    [&](const uint8_t(&signature)[4]) { return startsWith(bytes, std::span<const uint8_t>(signature)); }))
        lines << QStringLiteral("- Mach-O / Universal Mach-O");
    if (startsWith(bytes, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}))
        lines << QStringLiteral("- PNG image");
    if (startsWith(bytes, {0xFF, 0xD8, 0xFF}))
        lines << QStringLiteral("- JPEG image");
    if (startsWith(bytes, {0x42, 0x4D}))
        lines << QStringLiteral("- BMP image");
    if (startsWith(bytes, {0x50, 0x4B, 0x03, 0x04}))
        lines << QStringLiteral("- ZIP archive");
    if (startsWith(bytes, {'b', 'p', 'l', 'i', 's', 't', '0', '0'}))
        lines << QStringLiteral("- Binary plist");

    // FACS is told apart by its signature before the general table reader is tried, since it has
    // no checksum for that reader's verdict. A FACS that cannot be read still gets a line and does
    // not fall through to acpiInfo.
    if (startsWith(bytes, {'F', 'A', 'C', 'S'})) {
        if (const auto facs = AcpiTables::facsInfo(bytes))
            lines << QStringLiteral("- ACPI FACS, length ") + QString::number(facs->length)
                    + QStringLiteral(" bytes (no SDT checksum field)");
        else
            lines << QStringLiteral("- ACPI FACS signature with a malformed or truncated structure (no SDT checksum field)");
    } else if (const auto table = AcpiTables::acpiInfo(bytes)) {
        // A wrong checksum changes only the wording; the table is still listed.
        lines << QStringLiteral("- ACPI table: ") + table->signature + QStringLiteral(", length ")
                + QString::number(table->length) + QStringLiteral(", checksum ")
                + (table->isValid ? QStringLiteral("valid") : QStringLiteral("invalid"));
    }
    // The heading is the one line present from the start, so a size of 1 means no test matched.
    // Another fixed line would need this number raised.
    if (lines.size() == 1)
        lines << QStringLiteral("- Unknown / raw binary");
    return lines.join(QLatin1Char('\n'));
}

} // namespace FileStructureReport
