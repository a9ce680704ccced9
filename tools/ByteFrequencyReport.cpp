/*
 * Turns byte counts into a fixed table of 256 rows, so values that never occur are listed too. The
 * overload taking bytes counts them and hands over to the one taking counts, which does all the
 * formatting.
 */
#include "tools/ByteFrequencyReport.h"

#include "core/NumberText.h"

#include <algorithm>

namespace ByteFrequencyReport {

QString report(std::span<const uint8_t> bytes)
{
    return report(ByteCounts::count(bytes), static_cast<int64_t>(bytes.size()));
}

QString report(const ByteCounts::Counts& counts, int64_t total)
{
    QString report = QStringLiteral("Byte  Count      Percent\n---------------------------\n");
    // Room for 32 characters a row, so that the text need not be regrown while rows are appended.
    report.reserve(report.size() + 256 * 32);
    for (int value = 0; value < 256; ++value) {
        const int64_t count = counts[size_t(value)];
        QString countText = QString::number(count);
        // Left-justified in 11 columns, and never touching the percent.
        countText = countText.leftJustified(std::max<qsizetype>(11, countText.size() + 1), QLatin1Char(' '));
        // An empty input shows 0 percent in each row instead of dividing zero by zero.
        const double percent = total > 0 ? 100.0 * double(count) / double(total) : 0.0;
        report += QString::asprintf("0x%02X  ", value) + countText + NumberText::fixed(percent, 3, 6)
                  + QStringLiteral("%\n");
    }
    return report;
}

} // namespace ByteFrequencyReport
