/*
 * Builds a plain text report of checksums, digests and entropy for a run of bytes. scope and
 * scopeLine apply the same rule, that a selection empty after normalization means the whole
 * document, so the bytes and the heading agree when both get the same arguments. report takes the
 * heading and bytes ready-made and does not check that they belong together.
 */
#include "window/ChecksumReport.h"

#include "core/NumberText.h"

#include "core/Checksum.h"
#include "core/HexText.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace ChecksumReport {

HexSelection scope(HexSelection selection, int64_t byteCount)
{
    const HexSelection normalized = selection.normalized(byteCount);
    return normalized.length > 0 ? normalized : HexSelection{0, std::max<int64_t>(byteCount, 0)};
}

QString scopeLine(HexSelection selection, int64_t byteCount)
{
    const HexSelection normalized = selection.normalized(byteCount);
    if (normalized.length < 1)
        return QStringLiteral("Full document");
    // The end shown is the last selected byte, hence the minus 1: start 16 with length 16 ends at
    // 31, hex 1F.
    return QStringLiteral("Selection 0x") + uppercaseHex(normalized.start, 8) + QStringLiteral(" - 0x")
        + uppercaseHex(normalized.start + normalized.length - 1, 8);
}

double entropyValue(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return 0.0;
    std::array<int64_t, 256> counts{};
    for (const uint8_t b : bytes)
        ++counts[b];
    const double n = double(bytes.size());
    double entropy = 0.0;
    for (const int64_t count : counts) {
        // Absent byte values must be skipped: log2(0) is minus infinity, and multiplying it by 0
        // would turn the sum into NaN.
        if (count > 0) {
            const double p = double(count) / n;
            // The logarithm of a share is at most 0, so subtracting adds up a result from 0 to 8.
            // Two values of equal frequency give 0.5 + 0.5 = 1 bit per byte.
            entropy -= std::log2(p) * p;
        }
    }
    return entropy;
}

QString report(const QString& scopeLine, std::span<const uint8_t> bytes)
{
    const double entropy = entropyValue(bytes);
    const Checksum::BasicValues values = Checksum::basicValues(bytes);
    QStringList lines;
    lines << scopeLine << QStringLiteral("Size: ") + QString::number(qulonglong(bytes.size())) + QStringLiteral(" bytes")
          << QString::asprintf("CRC32: %08X", unsigned(values.crc32))
          << QString::asprintf("Adler32: %08X", unsigned(values.adler32))
          << QString::asprintf("SUM8: %02X", unsigned(values.sum8))
          << QString::asprintf("SUM16: %04X", unsigned(values.sum16))
          << QString::asprintf("SUM32: %08X", unsigned(values.sum32));
    lines << QStringLiteral("MD5: ") + Checksum::md5(bytes) << QStringLiteral("SHA-1: ") + Checksum::sha1(bytes)
          << QStringLiteral("SHA-256: ") + Checksum::sha256(bytes)
          << QStringLiteral("Entropy: ") + NumberText::fixed(entropy, 4) + QStringLiteral(" bits/byte");
    // join puts line feeds only between lines, so the report ends without one.
    return lines.join(QLatin1Char('\n'));
}

} // namespace ChecksumReport
