#include "core/ReportViewerText.h"

#include <QChar>

namespace ReportViewerText {

QString viewerText(const QString& report, int64_t limit)
{
    const QChar* units = report.constData();
    const qsizetype size = report.size();
    int64_t scalars = 0;
    qsizetype i = 0;
    while (i < size) {
        if (scalars == limit) {
            return report.first(i)
                + QStringLiteral("\n\n[Report truncated in viewer to avoid excessive UI memory use. Export a report "
                                 "file for complete output when available.]\n");
        }
        // A valid pair is one scalar; a lone surrogate counts as one as well.
        const bool pair = units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
        ++scalars;
    }
    return report;
}

} // namespace ReportViewerText
