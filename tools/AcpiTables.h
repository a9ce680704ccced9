#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <span>

// The headers of ACPI tables found at the start of a byte run: a system
// description table (36-byte header with a checksum over the whole table) and
// the firmware ACPI control structure (FACS, which has no checksum). Outside
// input: every length is checked against the bytes before it is used. Pure; any thread.
namespace AcpiTables {

inline constexpr qint64 headerBytes = 36;
inline constexpr qint64 minimumFacsBytes = 64;
inline constexpr qint64 maximumTableBytes = 67'108'864;

struct AcpiInfo {
    QString signature;
    qint64 length = 0;
    // The header's checksum byte (offset 9).
    quint8 checksum = 0;
    // The bytes of the table sum to 0 modulo 256.
    bool isValid = false;
    // "Signature: …", "Length: N bytes", "Checksum byte: 0xHH", "Sum: 0xHH"; no final line feed.
    QString report;
};

struct FacsInfo {
    qint64 length = 0;
    quint32 hardwareSignature = 0;
};

// A table header: four letters or digits, a length of 36 ... 64 MiB within the
// bytes. A FACS signature is not a table header (it has no checksum).
std::optional<AcpiInfo> acpiInfo(std::span<const uint8_t> bytes);
// A FACS: its signature, a length of 64 ... 64 MiB within the bytes, and its
// hardware signature (offset 8).
std::optional<FacsInfo> facsInfo(std::span<const uint8_t> bytes);

} // namespace AcpiTables
