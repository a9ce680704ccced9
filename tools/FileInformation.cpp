/*
 * Lists the document's name, size, editor state and entropy as lines of text. The editor state
 * comes from an Input captured earlier, while size and entropy are taken from the bytes passed in,
 * so the two can disagree. The selection's offsets are therefore checked against the bytes before
 * they are used to cut out a range.
 */
#include "tools/FileInformation.h"

#include "core/HexText.h"
#include "core/NumberText.h"
#include "tools/ChecksumReport.h"

#include <QStringList>

namespace FileInformation {

QString fileInformationReport(const Input& input, std::span<const uint8_t> bytes)
{
    const auto n = int64_t(bytes.size());
    QStringList lines;
    lines << QStringLiteral("Name: ") + input.name;
    if (!input.path.isEmpty())
        lines << QStringLiteral("Path: ") + input.path;
    lines << QStringLiteral("Size: ") + QString::number(n) + QStringLiteral(" bytes")
          << QStringLiteral("Offset: 0x") + uppercaseHex(input.caret, 8)
          << QStringLiteral("Bytes per row: ") + QString::number(input.bytesPerRow)
          << QStringLiteral("Edit mode: ") + (input.insertMode ? QStringLiteral("Insert") : QStringLiteral("Overwrite"));
    const HexSelection& s = input.selection;
    const bool hasSelection = s.length > 0;
    // The end shown is inclusive: start 0x10 with length 16 ends at 0x1F.
    if (hasSelection)
        lines << QStringLiteral("Selection: 0x") + uppercaseHex(s.start, 8) + QStringLiteral(" - 0x")
                + uppercaseHex(s.start + s.length - 1, 8) + QStringLiteral(" (") + QString::number(s.length)
                + QStringLiteral(" bytes)");
    else
        lines << QStringLiteral("Selection: none");
    // The order matters: s.start <= n keeps n - s.start from going negative, and subtracting
    // avoids the overflow that s.start + s.length could cause.
    if (hasSelection && n == input.count && s.start >= 0 && s.start <= n && s.length <= n - s.start) {
        const double entropy = ChecksumReport::entropyValue(bytes.subspan(size_t(s.start), size_t(s.length)));
        lines << QStringLiteral("Selection entropy: ") + NumberText::fixed(entropy, 4) + QStringLiteral(" bits/byte");
    }
    lines << QStringLiteral("File entropy: ") + NumberText::fixed(ChecksumReport::entropyValue(bytes), 4)
            + QStringLiteral(" bits/byte");
    return lines.join(QLatin1Char('\n'));
}

} // namespace FileInformation
