/*
 * Suggests, clamps and reports a byte range for checksumming. The report trusts that its bytes
 * already are the clamped range and uses start only for the printed addresses.
 */
#include "tools/ChecksumRangeReport.h"

#include "core/HexText.h"
#include "core/NumberText.h"
#include "tools/ChecksumReport.h"

#include <QStringList>

#include <algorithm>

namespace ChecksumRangeReport {

int64_t defaultLength(int64_t caret, int64_t count)
{
    const int64_t left = caret >= 0 && caret <= count ? count - caret : 0;
    // With 1000 bytes, caret 10 offers 256. At the end nothing is left, and the offer is 1.
    return std::min(std::max<int64_t>(left, 1), maximumDefaultLength);
}

HexSelection clampedRange(int64_t start, int64_t length, int64_t count)
{
    count = std::max<int64_t>(count, 0);
    const int64_t clampedStart = std::clamp<int64_t>(start, 0, count);
    // Comparing with the room left avoids adding start and length, which could overflow. For 100
    // bytes, start 90 and length 50 give 10; a negative length gives 0.
    const int64_t clampedLength = std::max<int64_t>(std::min(length, count - clampedStart), 0);
    return {clampedStart, clampedLength};
}

QString report(int64_t start, std::span<const uint8_t> bytes)
{
    const auto length = int64_t(bytes.size());
    const ChecksumReport::Values values = ChecksumReport::values(bytes);
    QStringList lines;
    // The printed end is the last byte itself, so an empty range needs its own wording.
    if (length > 0)
        lines << QStringLiteral("Range: 0x") + uppercaseHex(start, 8) + QStringLiteral(" - 0x")
                + uppercaseHex(start + length - 1, 8);
    else
        lines << QStringLiteral("Range: empty at 0x") + uppercaseHex(start, 8);
    lines << QStringLiteral("Length: ") + QString::number(length) + QStringLiteral(" bytes");
    lines << ChecksumReport::valueLines(values);
    lines << QStringLiteral("Entropy: ") + NumberText::fixed(values.entropy, 4);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace ChecksumRangeReport
