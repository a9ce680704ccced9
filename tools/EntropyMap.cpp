#include "tools/EntropyMap.h"

#include "core/HexText.h"
#include "core/NumberText.h"
#include "window/ChecksumReport.h"

#include <algorithm>

namespace EntropyMap {

QString entropyMapReport(std::span<const uint8_t> bytes)
{
    QString text = QStringLiteral("Offset      Length  Entropy\n") + QString(30, QLatin1Char('-')) + QLatin1Char('\n');
    const auto n = int64_t(bytes.size());
    if (n == 0)
        return text + QStringLiteral("Empty file.\n");
    const int64_t chunks = (n - 1) / chunkBytes + 1;
    const int64_t lines = std::min(chunks, maximumLines);
    text.reserve(text.size() + lines * 27 + 128);
    for (int64_t i = 0; i < lines; ++i) {
        const int64_t offset = i * chunkBytes;
        const int64_t length = std::min(n - offset, chunkBytes);
        const double entropy = ChecksumReport::entropyValue(bytes.subspan(size_t(offset), size_t(length)));
        text += QStringLiteral("0x") + uppercaseHex(offset, 8) + QStringLiteral("  ")
            + QString::number(length).rightJustified(6, QLatin1Char(' ')) + QStringLiteral("  ")
            + NumberText::fixed(entropy, 4) + QLatin1Char('\n');
    }
    if (chunks > maximumLines) {
        // The total counts every chunk of the document, also those never read.
        text += QStringLiteral("\nOutput truncated to first ") + QString::number(maximumLines)
            + QStringLiteral(" chunk(s) to avoid excessive UI memory use.\nTotal chunks scanned: ")
            + QString::number(chunks) + QLatin1Char('\n');
    }
    return text;
}

} // namespace EntropyMap
