/*
 * Writes a plain-text list of every offset at which an in-memory document and a file on disk
 * differ. The write function opens the destination, then streams the compared file through a
 * Report, whose text leaves by a sink that feeds the writer. The calls have a fixed order: begin
 * stores the compared size and prints the heading, processChunk adds rows for the bytes the file
 * has, and end adds rows for the document's surplus bytes and the total. The row count they share
 * decides whether the files are declared identical.
 */
#include "core/DifferenceReportExporter.h"

#include "core/AtomicTextFileWriter.h"
#include "core/HexText.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/SecureFileAccess.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DifferenceReportExporter {
namespace {

// Lies outside 0 to 255, so an int can carry either a byte or this marker without confusion.
constexpr int endOfFile = -1;

void appendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at `s`, or 0 when it is not
// one; `consumed` then tells how many bytes form the maximal invalid prefix
// (at least 1), which becomes a single U+FFFD.
size_t decodeOne(const unsigned char* s, size_t available, uint32_t& codePoint, size_t& consumed)
{
    const unsigned char lead = s[0];
    consumed = 1;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // Only the second byte can have a narrowed range; it rules out overlong forms, surrogates and
    // values beyond Unicode while the lead is still the only byte consumed.
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        // Stray continuation bytes (0x80 to 0xBF), 0xC0, 0xC1 and 0xF5 upwards cannot start a
        // sequence, so one byte is consumed.
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= available)
            return 0;
        const unsigned char c = s[i];
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (c < lo || c > hi)
            return 0;
        codePoint = (codePoint << 6) | (c & 0x3F);
        // Grows only after a byte is accepted. For E2 82 41 it stops at 2, so E2 82 becomes one
        // replacement character and 41 is decoded afresh as "A".
        consumed = i + 1;
    }
    return length;
}

} // namespace

// Control characters become visible escapes, so a line break in a file name cannot split the
// report's heading line.
std::string escapedName(std::string_view nameBytes)
{
    std::string out;
    out.reserve(nameBytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(nameBytes.data());
    size_t i = 0;
    while (i < nameBytes.size()) {
        uint32_t codePoint = 0;
        size_t consumed = 0;
        const size_t length = decodeOne(s + i, nameBytes.size() - i, codePoint, consumed);
        if (length == 0) {
            appendUtf8(out, 0xFFFD);
            i += consumed;
            continue;
        }
        if (codePoint == '\n') {
            out += "\\n";
        } else if (codePoint == '\r') {
            out += "\\r";
        } else if (codePoint == '\t') {
            out += "\\t";
        } else if (codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint <= 0x9F)) {
            // The code point is printed, not its encoded bytes: U+0085, stored as C2 85, becomes
            // \x85. All values reaching this branch fit in one byte.
            out += "\\x";
            out.append(uppercaseHexByteStrings.data(uint8_t(codePoint)), 2);
        } else {
            out.append(nameBytes.substr(i, length));
        }
        i += length;
    }
    return out;
}

Report::Report(std::span<const uint8_t> current, std::string_view comparedName, ExportTextSink sink)
    : current_(current), comparedName_(escapedName(comparedName)), buffer_(std::move(sink))
{
}

void Report::appendLine(std::string_view line)
{
    buffer_.append(line);
    buffer_.append('\n');
    buffer_.endPiece();
}

void Report::begin(int64_t comparedSize)
{
    // Kept for end, which starts its surplus rows at this offset.
    comparedSize_ = comparedSize;
    differences_ = 0;
    char number[24];
    appendLine(title);
    appendLine("Compared file: " + comparedName_);
    appendLine("Current size: " + std::string(number, ExportTextBuffer::putDecimal(number, int64_t(current_.size())))
        + " bytes");
    appendLine("Compared size: " + std::string(number, ExportTextBuffer::putDecimal(number, comparedSize)) + " bytes");
    appendLine("");
    appendLine(columnHeading);
    appendLine(std::string(columnHeading.size(), '-'));
}

// "0x" + offset + two spaces + the document's byte or "<EOF>" + five spaces +
// the compared byte or "<EOF>".
void Report::putRow(int64_t offset, int current, int compared)
{
    // The row is built in place in the buffer; nothing counts as written until advance receives
    // the final position.
    char* out = buffer_.tail();
    out[0] = '0';
    out[1] = 'x';
    out = ExportTextBuffer::putHexOffset(out + 2, offset);
    auto putField = [&out](int value) {
        if (value == endOfFile) {
            std::memcpy(out, "<EOF>", 5);
            out += 5;
        } else {
            out[0] = '0';
            out[1] = 'x';
            std::memcpy(out + 2, uppercaseHexByteStrings.data(uint8_t(value)), 2);
            out += 4;
        }
    };
    std::memcpy(out, "  ", 2);
    out += 2;
    putField(current);
    std::memcpy(out, "     ", 5);
    out += 5;
    putField(compared);
    *out++ = '\n';
    buffer_.advance(out);
    buffer_.endPiece();
    ++differences_;
}

void Report::processChunk(std::span<const uint8_t> chunk, int64_t offset)
{
    const auto currentCount = int64_t(current_.size());
    const auto chunkCount = int64_t(chunk.size());
    const uint8_t* other = chunk.data();
    // Offsets both have: skip equal blocks quickly, report each differing byte.
    const int64_t shared = std::clamp<int64_t>(currentCount - offset, 0, chunkCount);
    // Stays null when the chunk starts at or past the document's end, so no out-of-range pointer
    // is formed. With 100 document bytes and a 64-byte chunk at offset 64, shared is 36 and the
    // other 28 rows show <EOF> for the document.
    const uint8_t* mine = shared > 0 ? current_.data() + offset : nullptr;
    int64_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= shared; i += 64) {
        uint64_t differing = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mine + i + 16 * k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + i + 16 * k));
            // Inverting the equality mask also sets the bits above 16, and the cast drops them so
            // they cannot spill into the next group. A difference at byte 21 of the block is bit 5
            // of group 1, hence bit 21.
            differing |= uint64_t(uint16_t(~_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))) << (16 * k);
        }
        // Taking the lowest set bit first keeps the rows in ascending offset order.
        while (differing != 0) {
            const int j = __builtin_ctzll(differing);
            differing &= differing - 1;
            putRow(offset + i + j, mine[i + j], other[i + j]);
        }
    }
#endif
    // Finishes the last shared bytes, fewer than 64 after the SSE2 loop, or handles all of them
    // without SSE2.
    for (; i < shared; ++i) {
        if (mine[i] != other[i])
            putRow(offset + i, mine[i], other[i]);
    }
    // Offsets only the compared file has.
    for (; i < chunkCount; ++i)
        putRow(offset + i, endOfFile, other[i]);
}

void Report::end()
{
    const auto currentCount = int64_t(current_.size());
    // Runs only if the document is longer: sizes 12 and 10 give rows for offsets 10 and 11.
    for (int64_t o = std::max<int64_t>(comparedSize_, 0); o < currentCount; ++o)
        putRow(o, current_[size_t(o)], endOfFile);
    char number[24];
    appendLine("");
    appendLine("Total differences: " + std::string(number, ExportTextBuffer::putDecimal(number, differences_)));
    // Surplus bytes on either side count as rows too, so zero also means equal sizes.
    if (differences_ == 0)
        appendLine("Result: files are identical.");
    buffer_.flush();
}

void write(std::span<const uint8_t> current, const std::filesystem::path& comparedFile,
    std::string_view comparedName, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths)
{
    // The writer comes first: a destination that is the compared file (the
    // caller protects it) is refused before anything is read.
    AtomicTextFileWriter writer(destination, protectedPaths);
    // The sink holds a reference to the writer, which is declared first and therefore outlives the
    // report.
    Report report(current, comparedName, [&writer](std::string_view piece) { writer.writeText(piece); });
    SecureFileAccess::processStableFile(
        comparedFile, QuorvaneResourceLimits::maximumDocumentByteCount(),
        [&report](int64_t comparedSize) {
            report.begin(comparedSize);
            return &report;
        },
        [](Report* state, std::span<const uint8_t> chunk, int64_t offset) { state->processChunk(chunk, offset); });
    report.end();
    // Must follow end, whose flush hands over the last buffered text. An exception before this
    // point skips the call.
    writer.finish();
}

} // namespace DifferenceReportExporter
