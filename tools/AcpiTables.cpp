/*
 * Recognizes two kinds of ACPI structure at the start of a byte run and reads their headers. The
 * signature decides which function answers: acpiInfo declines a FACS and facsInfo declines
 * everything else. Each returns nothing, without raising an error, when the signature, the length
 * field or the available bytes do not fit.
 */
#include "tools/AcpiTables.h"

#include <QStringList>

namespace AcpiTables {

namespace {

// Reads a little-endian value whatever the host's byte order, so 24 00 00 00 gives 36. It checks
// no bounds: the caller must make sure four bytes exist at offset.
uint32_t uint32At(std::span<const uint8_t> bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16
        | uint32_t(bytes[offset + 3]) << 24;
}

// Explicit ranges: the locale must not decide what a signature is.
bool isSignatureByte(uint8_t b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

bool startsWithFac(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 'F' && bytes[1] == 'A' && bytes[2] == 'C';
}

} // namespace

std::optional<AcpiInfo> acpiInfo(std::span<const uint8_t> bytes)
{
    const auto n = qint64(bytes.size());
    if (n < 4)
        return std::nullopt;
    // "FACS" has no header checksum; "FACP" (and any other FAC?) is an ordinary table.
    if (startsWithFac(bytes) && bytes[3] == 'S')
        return std::nullopt;
    if (n < headerBytes)
        return std::nullopt;
    for (size_t i = 0; i < 4; ++i)
        if (!isSignatureByte(bytes[i]))
            return std::nullopt;
    const qint64 length = uint32At(bytes, 4);
    // A table cut short is refused here, which is what keeps the first(length) below within the
    // bytes.
    if (length < headerBytes || length > maximumTableBytes || length > n)
        return std::nullopt;
    uint8_t sum = 0;
    // The checksum byte is part of the sum, so a correct table comes to 0 without being compared
    // with a stored value.
    for (const uint8_t b : bytes.first(size_t(length)))
        sum = uint8_t(sum + b);
    AcpiInfo info;
    info.signature = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), 4);
    info.length = length;
    info.checksum = bytes[9];
    info.isValid = sum == 0;
    info.report = QStringList{QStringLiteral("Signature: ") + info.signature,
                              QStringLiteral("Length: ") + QString::number(length) + QStringLiteral(" bytes"),
                              QString::asprintf("Checksum byte: 0x%02X", unsigned(info.checksum)),
                              QString::asprintf("Sum: 0x%02X", unsigned(sum))}
                      .join(QLatin1Char('\n'));
    return info;
}

std::optional<FacsInfo> facsInfo(std::span<const uint8_t> bytes)
{
    const auto n = qint64(bytes.size());
    if (n < 4 || !startsWithFac(bytes))
        return std::nullopt;
    // Twelve bytes cover both fields read below, the length at 4 and the hardware signature at 8.
    if (n < 12 || bytes[3] != 'S')
        return std::nullopt;
    const qint64 length = uint32At(bytes, 4);
    if (length < minimumFacsBytes || length > maximumTableBytes || length > n)
        return std::nullopt;
    return FacsInfo{length, uint32At(bytes, 8)};
}

} // namespace AcpiTables
