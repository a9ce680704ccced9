/*
 * Writes a byte span as Intel HEX text: address records, data records and one closing end-of-file
 * record. format cuts the input into parts that are formatted independently into buffers and
 * handed to a sink, and write puts a file writer behind that sink. The functions that return a
 * single record share the same two record builders, so their text matches the export.
 */
#include "core/IntelHexExporter.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "core/AtomicTextFileWriter.h"
#include "core/HexBlock.h"
#include "core/HexText.h"
#include "core/ParallelExportText.h"

#include <algorithm>
#include <cstring>

namespace IntelHexExporter {
namespace {

inline char* putByte(char* out, uint8_t value) noexcept
{
    std::memcpy(out, uppercaseHexByteStrings.data(value), 2);
    return out + 2;
}

// ":02000004" + the upper 16 address bits + checksum + LF.
char* putAddressRecord(char* out, int64_t offset) noexcept
{
    const auto hi = uint8_t((offset >> 24) & 0xFF);
    const auto lo = uint8_t((offset >> 16) & 0xFF);
    std::memcpy(out, ":02000004", 9);
    out = putByte(out + 9, hi);
    out = putByte(out, lo);
    // The checksum makes all record bytes add up to 0 modulo 256; 6 is the length 02 plus the type
    // 04. Offset 0x10000 gives hi 0, lo 1, sum 7 and checksum F9.
    out = putByte(out, uint8_t(256 - ((6 + hi + lo) & 0xFF)));
    *out = '\n';
    return out + 1;
}

// ":" + count + address + "00" + data + checksum + LF, for 1 to 16 bytes.
char* putDataRecord(char* out, const uint8_t* data, int64_t count, int64_t address) noexcept
{
    // Only the low 16 address bits fit here; the preceding address record supplies the upper ones.
    const auto addressHi = uint8_t((address >> 8) & 0xFF);
    const auto addressLo = uint8_t(address & 0xFF);
    *out++ = ':';
    out = putByte(out, uint8_t(count));
    out = putByte(out, addressHi);
    out = putByte(out, addressLo);
    out[0] = '0';
    out[1] = '0';
    out += 2;
    // The record type is 00 and adds nothing to the sum.
    unsigned sum = unsigned(count) + addressHi + addressLo;
    if (count == bytesPerRecord) {
        sum += HexBlock::sum16(data);
        HexBlock::putHex16(out, data);
    } else {
        for (int64_t i = 0; i < count; ++i) {
            sum += data[i];
            std::memcpy(out + 2 * i, uppercaseHexByteStrings.data(data[i]), 2);
        }
    }
    out += 2 * count;
    // A sum with low byte 0 gives 256, which the cast wraps to 00.
    out = putByte(out, uint8_t(256 - (sum & 0xFF)));
    *out = '\n';
    return out + 1;
}

} // namespace

void validateByteCount(int64_t count)
{
    if (count > maximumByteCount)
        throw QuorvaneError::app(ErrorCode::intelHexTooLarge,
                                 QStringLiteral("Intel HEX export supports at most 4 GiB of addressable data."));
}

std::string dataLine(std::span<const uint8_t> bytes, int64_t address)
{
    // An address at or past the end gives count 0 and a record without data, for which no data
    // pointer is formed.
    const int64_t count = std::clamp<int64_t>(int64_t(bytes.size()) - address, 0, bytesPerRecord);
    char buffer[64];
    char* end = putDataRecord(buffer, count > 0 ? bytes.data() + address : nullptr, count, address);
    return std::string(buffer, end);
}

std::string extendedLinearAddressRecord(int64_t offset)
{
    char buffer[32];
    char* end = putAddressRecord(buffer, offset);
    return std::string(buffer, end);
}

void format(std::span<const uint8_t> bytes, const ExportTextSink& sink)
{
    const auto total = int64_t(bytes.size());
    validateByteCount(total);
    // Parts of whole 64 KiB segments, each opened by its address record, about 1 MiB of text.
    constexpr int64_t segmentsPerPart = 6;
    constexpr int64_t bytesPerPart = segmentsPerPart * segmentSize;
    // 9 fixed chars, 4 address digits, 2 checksum digits and LF.
    constexpr size_t addressRecordLength = 16;
    // A full record: colon, 8 header digits, 32 data digits, 2 checksum digits and LF. Shorter
    // records need less, so the part size below is an upper bound.
    constexpr size_t dataRecordLength = 44;
    constexpr size_t maximumPartText = size_t(segmentsPerPart)
            * (addressRecordLength + size_t(segmentSize / bytesPerRecord) * dataRecordLength)
        + endOfFileRecord.size();
    // Rounded up, and at least 1 so that empty input still yields the end-of-file record. With
    // 393,216 bytes per part, 400,000 bytes make 2 parts.
    const int64_t partCount = std::max<int64_t>(1, (total + bytesPerPart - 1) / bytesPerPart);
    const uint8_t* data = bytes.data();
    ParallelExportText::formatParts(
        partCount, maximumPartText,
        [data, total, partCount](char* out, int64_t part) {
            const int64_t end = std::min(total, (part + 1) * bytesPerPart);
            for (int64_t offset = part * bytesPerPart; offset < end;) {
                // Each part starts on a segment boundary, so it opens with its own address record
                // and needs no state from the part before.
                if (offset % segmentSize == 0)
                    out = putAddressRecord(out, offset);
                // Offsets advance in full records until the end of the input, so no record crosses
                // a segment boundary, where its 16-bit address would wrap.
                const int64_t count = std::min(bytesPerRecord, end - offset);
                out = putDataRecord(out, data + offset, count, offset);
                offset += count;
            }
            if (part + 1 == partCount) {
                std::memcpy(out, endOfFileRecord.data(), endOfFileRecord.size());
                out += endOfFileRecord.size();
            }
            return out;
        },
        sink);
}

void write(std::span<const uint8_t> bytes, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths)
{
    // Refused before the writer exists, so nothing at the destination is touched.
    validateByteCount(int64_t(bytes.size()));
    AtomicTextFileWriter writer(destination, protectedPaths);
    format(bytes, [&writer](std::string_view piece) { writer.writeText(piece); });
    // An exception while formatting or writing leaves this function before finish is called.
    writer.finish();
}

} // namespace IntelHexExporter
