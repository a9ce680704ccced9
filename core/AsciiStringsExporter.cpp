#include "core/AsciiStringsExporter.h"

#include "core/AtomicTextFileWriter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ASCIIStringsExporter {
namespace {

constexpr bool isPrintable(uint8_t b) noexcept { return b >= 0x20 && b <= 0x7E; }

// Bit i is set when data[i] is printable, for 64 bytes.
inline uint64_t printableMask64(const uint8_t* data) noexcept
{
#if defined(__SSE2__)
    // As signed bytes, 0x80 and up are negative, so "above 0x1F and below 0x7F"
    // is exactly the printable range.
    const __m128i low = _mm_set1_epi8(0x1F);
    const __m128i high = _mm_set1_epi8(0x7F);
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, high));
        mask |= uint64_t(uint16_t(_mm_movemask_epi8(printable))) << (16 * i);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= uint64_t(isPrintable(data[i])) << i;
    return mask;
#endif
}

// Calls report(offset, length) for every maximal printable run of at least
// `minimum` bytes, in offset order. Runs are found 64 bytes at a time from
// bit masks, so the cost follows the number of reported runs, not of bytes.
template <typename Report>
void forEachString(std::span<const uint8_t> bytes, int64_t minimum, Report&& report)
{
    const auto total = int64_t(bytes.size());
    if (minimum <= 0 || total == 0)
        return;
    const uint8_t* data = bytes.data();
    // Bit i of the result is set when bytes i to i + minimum - 1 of the block
    // are all printable (computed with doubling shifts). Runs crossing the
    // block's end are handled apart, so bits shifted in as zero do no harm.
    auto longEnough = [minimum](uint64_t mask) {
        if (minimum > 64)
            return uint64_t(0);
        uint64_t r = mask;
        for (int64_t covered = 1; covered < minimum;) {
            const int64_t shift = std::min(covered, minimum - covered);
            r &= r >> shift;
            covered += shift;
        }
        return r;
    };
    int64_t openStart = -1; // start of a run still open at the end of the last block
    uint64_t previousLast = 0; // 1 when the byte before the block is printable

    auto block = [&](int64_t base, uint64_t mask, bool full) {
        if (openStart < 0 ? mask == 0 : mask == ~uint64_t(0))
            return; // nothing starts or ends here
        uint64_t starts = mask & ~((mask << 1) | previousLast);
        uint64_t ends = mask & ~(mask >> 1); // last printable byte of each run
        const bool openAtEnd = full && (mask >> 63) != 0;
        if (openAtEnd)
            ends &= ~(uint64_t(1) << 63); // that run may go on in the next block
        if (openStart >= 0) {
            if ((mask & 1) == 0) {
                if (base - openStart >= minimum)
                    report(openStart, base - openStart);
                openStart = -1;
            } else if (ends != 0) {
                const int64_t end = base + __builtin_ctzll(ends) + 1;
                if (end - openStart >= minimum)
                    report(openStart, end - openStart);
                openStart = -1;
            } else {
                return; // the open run covers the block and goes on
            }
        }
        if (openAtEnd && starts != 0) {
            // The last run reaches the block's end: it stays open.
            const int last = 63 - __builtin_clzll(starts);
            openStart = base + last;
            starts &= ~(uint64_t(1) << last);
        }
        // The other runs end inside the block; only those of at least the
        // minimum length are visited.
        starts &= longEnough(mask);
        while (starts != 0) {
            const int s = __builtin_ctzll(starts);
            starts &= starts - 1;
            const int e = __builtin_ctzll(ends & (~uint64_t(0) << s));
            report(base + s, int64_t(e - s + 1));
        }
    };

    int64_t base = 0;
    for (; base + 64 <= total; base += 64) {
        const uint64_t mask = printableMask64(data + base);
        block(base, mask, true);
        previousLast = mask >> 63;
    }
    if (base < total) {
        uint64_t mask = 0;
        for (int64_t i = 0; base + i < total; ++i)
            mask |= uint64_t(isPrintable(data[base + i])) << i;
        // The bits past the end are clear, so every run closes inside this block.
        block(base, mask, false);
    } else if (openStart >= 0) {
        if (total - openStart >= minimum)
            report(openStart, total - openStart);
    }
}

// "0x" + offset + two spaces + length + two spaces, at `out`.
char* putPrefix(char* out, int64_t offset, int64_t length)
{
    out[0] = '0';
    out[1] = 'x';
    out = ExportTextBuffer::putHexOffset(out + 2, offset);
    out[0] = ' ';
    out[1] = ' ';
    out = ExportTextBuffer::putDecimal(out + 2, length);
    out[0] = ' ';
    out[1] = ' ';
    return out + 2;
}

constexpr size_t longestPrefix = 2 + 16 + 2 + 20 + 2;

} // namespace

std::string noStringsLine(int64_t minimumLength)
{
    char number[24];
    char* end = ExportTextBuffer::putDecimal(number, minimumLength);
    std::string text = "No printable ASCII strings with minimum length ";
    text.append(number, end);
    text += " were found.\n";
    return text;
}

void format(std::span<const uint8_t> bytes, int64_t minimumLength, const ExportTextSink& sink)
{
    ExportTextBuffer buffer(sink);
    bool any = false;
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    forEachString(bytes, minimumLength, [&](int64_t offset, int64_t length) {
        if (!any) {
            any = true;
            buffer.append(header);
            buffer.endPiece();
        }
        buffer.advance(putPrefix(buffer.tail(), offset, length));
        buffer.endPiece();
        for (int64_t done = 0; done < length;) {
            const int64_t piece = std::min(maximumPieceBytes, length - done);
            std::memcpy(buffer.tail(), data + offset + done, size_t(piece));
            buffer.advance(buffer.tail() + piece);
            buffer.endPiece();
            done += piece;
        }
        buffer.append('\n');
        buffer.endPiece();
    });
    if (!any) {
        buffer.append(noStringsLine(minimumLength));
        buffer.endPiece();
    }
    buffer.flush();
}

std::string extract(std::span<const uint8_t> bytes, int64_t minimumLength, int64_t maxReportCharacters,
    int64_t maxEntries)
{
    const auto headerLength = int64_t(header.size());
    if (maxReportCharacters <= 0)
        return {};
    if (maxReportCharacters < headerLength)
        return std::string(header.substr(0, size_t(maxReportCharacters)));
    const int64_t reserve = std::min(footerReserve, maxReportCharacters);
    const int64_t limit = std::max(maxReportCharacters - reserve, headerLength);

    std::string text;
    text.reserve(size_t(std::min<int64_t>(maxReportCharacters, int64_t(bytes.size()))));
    text += header;
    int64_t used = headerLength;
    int64_t shown = 0;
    int64_t found = 0;
    bool cut = false;
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    forEachString(bytes, minimumLength, [&](int64_t offset, int64_t length) {
        ++found;
        if (shown >= maxEntries || used >= limit) {
            cut = true;
            return;
        }
        char prefix[longestPrefix];
        const auto prefixLength = int64_t(putPrefix(prefix, offset, length) - prefix);
        // An entry is written only when at least one of its characters fits.
        if (prefixLength + 1 >= limit - used) {
            cut = true;
            return;
        }
        const int64_t room = limit - used - (prefixLength + 1);
        const int64_t taken = std::min(length, room);
        text.append(prefix, size_t(prefixLength));
        text.append(data + offset, size_t(taken));
        text += '\n';
        used += prefixLength + 1 + taken;
        ++shown;
        if (room < length)
            cut = true;
    });
    if (found == 0)
        return noStringsLine(minimumLength);
    if (shown < found || cut) {
        char number[24];
        text += "\nOutput truncated to fit the viewer limit. Export ASCII Strings to write the complete report.\n";
        text += "Displayed strings: ";
        text.append(number, ExportTextBuffer::putDecimal(number, shown));
        text += "\nTotal strings found: ";
        text.append(number, ExportTextBuffer::putDecimal(number, found));
        text += '\n';
    }
    return text;
}

void write(std::span<const uint8_t> bytes, int64_t minimumLength, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths)
{
    AtomicTextFileWriter writer(destination, protectedPaths);
    format(bytes, minimumLength, [&writer](std::string_view piece) { writer.writeText(piece); });
    writer.finish();
}

} // namespace ASCIIStringsExporter
