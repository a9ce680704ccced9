#include "tools/SelectionStatistics.h"

#include "core/NumberText.h"
#include "tools/ByteCounts.h"
#include "tools/ChecksumReport.h"

#include <QStringList>

namespace SelectionStatistics {

QString selectionStatisticsReport(std::span<const uint8_t> bytes, const QString& scopeName)
{
    if (bytes.empty())
        return QStringLiteral("There are no bytes to analyze.");
    const auto n = int64_t(bytes.size());
    const ByteCounts::Counts counts = ByteCounts::count(bytes);
    int unique = 0, minimum = 0xFF, maximum = 0x00;
    int64_t printable = 0;
    for (int v = 0; v < 256; ++v) {
        if (counts[size_t(v)] == 0)
            continue;
        ++unique;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        if (v >= 0x20 && v <= 0x7E)
            printable += counts[size_t(v)];
    }
    QStringList lines;
    lines << QStringLiteral("Scope: ") + scopeName << QStringLiteral("Length: ") + QString::number(n) + QStringLiteral(" bytes")
          << QStringLiteral("Entropy: ") + NumberText::fixed(ChecksumReport::entropyFromCounts(counts, n), 4)
                 + QStringLiteral(" bits/byte")
          << QStringLiteral("Unique byte values: ") + QString::number(unique)
          << QString::asprintf("Minimum byte: 0x%02X", unsigned(minimum))
          << QString::asprintf("Maximum byte: 0x%02X", unsigned(maximum))
          << QStringLiteral("00 bytes: ") + QString::number(counts[0x00])
          << QStringLiteral("FF bytes: ") + QString::number(counts[0xFF])
          << QStringLiteral("Printable ASCII bytes: ") + QString::number(printable);
    return lines.join(QLatin1Char('\n'));
}

} // namespace SelectionStatistics
