#include "core/HexDumpExporter.h"

#include "core/AtomicTextFileWriter.h"
#include "core/HexBlock.h"
#include "core/HexText.h"
#include "core/ParallelExportText.h"

#include <algorithm>
#include <cstring>

namespace HexDumpExporter {
namespace {

constexpr size_t hexColumnWidth = 47;
// A line with an offset of up to 16 digits.
constexpr size_t maximumLineLength = fullLineLength + 8;

// Writes one line of 1 to 16 bytes at `out` and returns its end. The full
// line has its own instantiation, so that the common case is a straight run
// of table copies with no fill and no loop counter.
template <bool Full>
char* putLine(char* out, const uint8_t* bytes, int64_t count, int64_t offset)
{
    if constexpr (Full)
        count = bytesPerLine;
    out = ExportTextBuffer::putHexOffset(out, offset);
    out[0] = ' ';
    out[1] = ' ';
    char* hex = out + 2;
    if constexpr (Full) {
        HexBlock::putSpacedHex16(hex, bytes);
    } else {
        std::memset(hex, ' ', hexColumnWidth + 1);
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(hex + 3 * i, uppercaseHexByteStrings.data(bytes[i]), 2);
    }
    // The hex column ends at 47 characters; two spaces and the bar follow.
    hex[hexColumnWidth] = ' ';
    hex[hexColumnWidth + 1] = ' ';
    hex[hexColumnWidth + 2] = '|';
    char* text = hex + hexColumnWidth + 3;
    if constexpr (Full) {
        HexBlock::putPrintable16(text, bytes);
    } else {
        for (int64_t i = 0; i < count; ++i)
            text[i] = printableASCIIByteStrings.character(bytes[i]);
    }
    text += count;
    text[0] = '|';
    text[1] = '\n';
    return text + 2;
}

char* putLine(char* out, const uint8_t* bytes, int64_t count, int64_t offset)
{
    return count == bytesPerLine ? putLine<true>(out, bytes, count, offset) : putLine<false>(out, bytes, count, offset);
}

} // namespace

std::string line(std::span<const uint8_t> bytes, int64_t logicalOffset)
{
    const auto count = std::min<int64_t>(int64_t(bytes.size()), bytesPerLine);
    char buffer[128];
    char* end;
    if (count == 0) {
        end = ExportTextBuffer::putHexOffset(buffer, logicalOffset);
        std::memset(end, ' ', 2 + hexColumnWidth + 2);
        end += 2 + hexColumnWidth + 2;
        *end++ = '|';
        *end++ = '|';
        *end++ = '\n';
    } else {
        end = putLine(buffer, bytes.data(), count, logicalOffset);
    }
    return std::string(buffer, end);
}

void format(std::span<const uint8_t> bytes, const ExportTextSink& sink)
{
    // Parts of as many lines as today's pieces: the first line that brings a
    // piece to flushThreshold ends it.
    constexpr int64_t linesPerPart = int64_t((ExportTextBuffer::flushThreshold + fullLineLength - 1) / fullLineLength);
    constexpr int64_t bytesPerPart = linesPerPart * bytesPerLine;
    const auto total = int64_t(bytes.size());
    const uint8_t* data = bytes.data();
    ParallelExportText::formatParts(
        (total + bytesPerPart - 1) / bytesPerPart, size_t(linesPerPart) * maximumLineLength,
        [data, total](char* out, int64_t part) {
            const int64_t end = std::min(total, (part + 1) * bytesPerPart);
            int64_t offset = part * bytesPerPart;
            for (; offset + bytesPerLine <= end; offset += bytesPerLine)
                out = putLine<true>(out, data + offset, bytesPerLine, offset);
            if (offset < end)
                out = putLine<false>(out, data + offset, end - offset, offset);
            return out;
        },
        sink);
}

void write(std::span<const uint8_t> bytes, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths)
{
    AtomicTextFileWriter writer(destination, protectedPaths);
    format(bytes, [&writer](std::string_view piece) { writer.writeText(piece); });
    writer.finish();
}

} // namespace HexDumpExporter
